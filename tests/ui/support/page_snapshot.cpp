/*
 * Creates the screenshot folder when it is absent, then has the page fixture's helper write the
 * picture there.
 */
#include "ui/support/page_snapshot.h"

#include <filesystem>

#include "page_fixture.h"

namespace tv {

bool save_page_snapshot(GtkWidget* view, const std::string& name) {
  std::filesystem::create_directories(TV_UI_SCREENSHOTS);
  return desktop::testing::save_view_snapshot(view, std::string(TV_UI_SCREENSHOTS) + "/" + name);
}

}  // namespace tv
