// Closing the window while a render runs: the close is held and the question
// shown; Cancel keeps everything, Quit stops the renders and ends the
// program; with no render running the window closes without asking.
#include "ui/shell/quit_question.h"

#include <gtest/gtest.h>

#include "desktop/window.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;

TEST(QuitQuestion, AsksOnlyWhileARenderRuns) {
  desktop::FakeWindow window;
  desktop::set_main_window(&window);
  bool rendering = false;
  int quits = 0;
  QuitQuestionProps props{[&] { return rendering; }, [&] { ++quits; }};
  {
    HeadlessHost host;
    host.mount(rx::component(QuitQuestion, props, "QuitQuestion"));
    host.settle();
    EXPECT_FALSE(window.close_refused());
    host.settle();
    EXPECT_EQ(host.find(".confirm-card"), nullptr);

    rendering = true;
    EXPECT_TRUE(window.close_refused());
    host.settle();
    EXPECT_EQ(text_content(host.get(".confirm-title")), "A render is running. Quit and stop it?");
    host.click(host.get_text("Cancel"));
    host.settle();
    EXPECT_EQ(host.find(".confirm-card"), nullptr);
    EXPECT_EQ(quits, 0);

    EXPECT_TRUE(window.close_refused());
    host.settle();
    host.click(host.get_text("Quit"));
    host.settle();
    EXPECT_EQ(quits, 1);
    EXPECT_EQ(host.find(".confirm-card"), nullptr);
    host.mount(rx::nothing());
  }
  // Unmounted: nothing holds the window any more.
  EXPECT_FALSE(window.close_refused());
  desktop::set_main_window(nullptr);
}

}  // namespace
}  // namespace tv
