#pragma once
// A picture of what a real page shows, kept in the build's screenshot folder
// for a person to look at.

#include <string>

#include <gtk/gtk.h>

namespace tv {

// The web view's visible region as PNG at TV_UI_SCREENSHOTS/<name>.
bool save_page_snapshot(GtkWidget* view, const std::string& name);

}  // namespace tv
