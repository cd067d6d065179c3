// The quit question in a real page with the real stylesheet, at the two
// window sizes the program is used at; pictures kept in the build folder.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>

#include "desktop/window.h"
#include "page_fixture.h"
#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/shell/quit_question.h"

namespace tv {
namespace {

class QuitQuestionPage : public desktop::testing::PageTest {};

TEST_F(QuitQuestionPage, DrawsOverTheWindowAtBothSizes) {
  if (IsSkipped()) return;
  desktop::FakeWindow window;
  desktop::set_main_window(&window);
  show_in_a_real_window();
  QuitQuestionProps props{[] { return true; }, [] {}};
  host_->runtime().mount(rx::frag(rx::style_el(global_stylesheet()),
                                  rx::component(QuitQuestion, props, "QuitQuestion")));
  drain();
  EXPECT_TRUE(window.close_refused());
  ASSERT_TRUE(wait_for([&] { return js("!!document.querySelector('.confirm-card')") == base::json::Json(true); }));
  EXPECT_EQ(js("document.querySelector('.confirm-title').textContent"),
            base::json::Json("A render is running. Quit and stop it?"));
  std::filesystem::create_directories(TV_UI_SCREENSHOTS);
  for (auto size : {std::pair{900, 600}, std::pair{1920, 1080}}) {
    const int w = size.first, h = size.second;
    gtk_window_resize(GTK_WINDOW(window_), w, h);
    ASSERT_TRUE(wait_for([&] { return js("window.innerWidth") == base::json::Json(w); }));
    EXPECT_TRUE(save_snapshot(std::string(TV_UI_SCREENSHOTS) + "/quit-question-" + std::to_string(w) + ".png"));
  }
  host_->runtime().unmount_all();
  desktop::set_main_window(nullptr);
}

}  // namespace
}  // namespace tv
