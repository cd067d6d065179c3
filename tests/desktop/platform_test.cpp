/*
 * Checks file dialogs and window events against fakes, without a display. A task awaits choices
 * that the installed platform answers from a prepared list, and a fake window passes emitted
 * events to its handlers.
 */
#include <gtest/gtest.h>

#include "desktop/platform.h"
#include "desktop/window.h"
#include "reactive/async/task.h"
#include "reactive/async/virtual_loop.h"

namespace tv::desktop {
namespace {

TEST(Platform, ADialogsAnswerReachesTheAwaitingTask) {
  rx::VirtualLoop loop;
  RecordingPlatform recording;
  recording.dialog_answers = {{"/tmp/a.mp4", "/tmp/b.mp4"}};
  set_platform(&recording);
  // The filler entry shows that the cancelled dialog really assigns an empty list.
  std::vector<fs::path> first, second{"unchanged"};
  rx::TaskScope scope;
  // The vectors are parameters, not captures: the coroutine frame keeps parameters, while the
  // temporary closure is gone after this statement.
  scope.spawn([](std::vector<fs::path>& first, std::vector<fs::path>& second) -> rx::Task<void> {
    FileDialogOptions opts;
    opts.title = "Import videos";
    opts.multiple = true;
    first = co_await choose_files(opts);
    second = co_await choose_files(opts);  // no answer left: cancelled
  }(first, second));
  loop.settle();
  set_platform(nullptr);
  EXPECT_EQ(first, (std::vector<fs::path>{"/tmp/a.mp4", "/tmp/b.mp4"}));
  EXPECT_TRUE(second.empty());
  ASSERT_EQ(recording.dialogs.size(), 2u);
  EXPECT_EQ(recording.dialogs[0].title, "Import videos");
}

TEST(WindowEvents, HandlersRunInOrderAndCanRemoveThemselves) {
  FakeWindow w;
  std::vector<std::string> seen;
  // Captured by reference, since the id is known only after the handler is added.
  std::uint64_t once = 0;
  once = w.add_event_handler([&](const WindowEvent& e) {
    seen.push_back("once:" + e.menu_id);
    w.remove_event_handler(once);
  });
  w.add_event_handler([&](const WindowEvent& e) { seen.push_back("always:" + e.menu_id); });
  WindowEvent e(WindowEvent::Kind::MenuActivated);
  e.menu_id = "settings";
  w.emit(e);
  w.emit(e);
  EXPECT_EQ(seen, (std::vector<std::string>{"once:settings", "always:settings", "always:settings"}));
  w.is_minimized = true;
  w.raise();
  EXPECT_EQ(w.raised, 0);  // a minimised window is left as it is
}

}  // namespace
}  // namespace tv::desktop
