// The page's web process stops answering or ends (the engine's own deadlock
// while a video plays, a crash, a kill): the window loads the page again and
// mounts what the program holds into it, its scripts running again.

#include <signal.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "page_fixture.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "web_process_stacks.h"

namespace tv::desktop::testing {
namespace {

using rx::Cx;
using rx::El;
using rx::el;
using rx::Signal;

struct Shown {
  Signal<int> rows{10};
  Signal<std::string> title{"before"};
  // Times the page script said hello: once per page it ran in.
  int hellos = 0;
};

rx::Task<void> count_hellos(rx::EvalHandle channel, Shown* shown) {
  while (auto m = co_await channel.recv()) ++shown->hellos;
}

El RecoveredScreen(Cx& cx, Shown* const& shown) {
  cx.once([&cx, shown] {
    cx.spawn(count_hellos(cx.eval("send('hello');\nawait new Promise(() => {});"), shown));
    return 0;
  });
  std::vector<El> rows;
  for (int i = 1; i <= shown->rows.read(); ++i)
    rows.push_back(el("li").key(std::to_string(i)).text("row " + std::to_string(i)));
  static rx::SharedText css = rx::share_text(".recovered h1 { color: rgb(1, 2, 3); }");
  return el("div").cls("recovered").children(rx::style_el(css), el("h1").text(shown->title.read()),
                                             el("ul").children_list(std::move(rows)));
}

int wait_ms(int ms) { return ms * testsupport::time_factor(); }

// Ends every page process of this program from outside, as `kill -9` would.
// The engine gives no view's process id; the views of earlier tests that
// still live come back by themselves too.
void kill_page_processes() {
  const auto pids = web_page_processes();
  ASSERT_FALSE(pids.empty()) << "no web page process to kill";
  for (pid_t pid : pids) ::kill(pid, SIGKILL);
}

class RecoveryTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (HasFatalFailure() || IsSkipped()) return;
    host_->runtime().mount(rx::component(RecoveredScreen, &shown_));
    ASSERT_TRUE(wait_for([&] { return shown_.hellos == 1; }));
    // Rows added after the mount are clones of a template the page holds.
    shown_.rows.set(14);
    before_ = page_html();
    ASSERT_NE(before_.find("row 14"), std::string::npos);
  }

  // The new page shows what the old one did, runs its script again, and
  // takes later patches.
  void expect_mounted_again() {
    ASSERT_TRUE(wait_for([&] { return host_->remounts() == 1; }, wait_ms(60000)));
    EXPECT_TRUE(host_->ready());
    EXPECT_EQ(page_html(), before_);
    EXPECT_EQ(js("getComputedStyle(document.querySelector('.recovered h1')).color"), "rgb(1, 2, 3)");
    EXPECT_TRUE(wait_for([&] { return shown_.hellos == 2; }));
    shown_.rows.set(16);
    shown_.title.set("after");
    EXPECT_EQ(js("document.querySelectorAll('.recovered li').length"), 16);
    EXPECT_EQ(js("document.querySelector('.recovered h1').textContent"), "after");
  }

  Shown shown_;
  std::string before_;
};

class HungPageTest : public RecoveryTest {
 protected:
  WebViewHost::Options host_options() override {
    WebViewHost::Options o;
    o.unanswered_grace_ms = 1000;
    o.ask_every_ms = 100;
    return o;
  }
};

TEST_F(HungPageTest, IsEndedAndMountedAgainWithItsScriptsAndTakesLaterPatches) {
  host_->run_script("while (true) {}");
  // An evaluation the stuck page never answers ends, with an error.
  bool ended = false;
  std::string error;
  host_->evaluate("1", [&](base::Result<std::string> r) {
    ended = true;
    if (!r.ok()) error = r.error().message();
  });
  expect_mounted_again();
  EXPECT_TRUE(wait_for([&] { return ended; }));
  EXPECT_EQ(error, kPageEndedError);
}

class HeldUpProgramTest : public RecoveryTest {
 protected:
  WebViewHost::Options host_options() override {
    WebViewHost::Options o;
    o.unanswered_grace_ms = wait_ms(4000);
    o.ask_every_ms = 100;
    return o;
  }
};

TEST_F(HeldUpProgramTest, APageIsNotEndedForThePausesOfTheProgramItself) {
  // The page is busy for a second (well within the grace), long enough to
  // leave the watch's question open...
  host_->run_script("{ const t = Date.now(); while (Date.now() - t < 1000) {} }");
  const auto asked = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
  wait_for([&] { return std::chrono::steady_clock::now() >= asked; });
  // ...when the program itself stops for longer than the grace (a debugger,
  // an overloaded machine). The page answered meanwhile; the program did
  // not listen, and its late look must not blame the page.
  std::this_thread::sleep_for(std::chrono::milliseconds(wait_ms(5000)));
  // Round trips through the page: the overdue checks have run by their end.
  EXPECT_EQ(js("1"), 1);
  EXPECT_EQ(js("2"), 2);
  EXPECT_EQ(host_->remounts(), 0);
  EXPECT_EQ(shown_.hellos, 1);
}

class KilledPageTest : public RecoveryTest {
 protected:
  WebViewHost::Options host_options() override {
    WebViewHost::Options o;
    // Only the kill ends the process here, however slow the machine.
    o.unanswered_grace_ms = 600000;
    return o;
  }
};

TEST_F(KilledPageTest, IsReplacedAndMountedAgain) {
  kill_page_processes();
  expect_mounted_again();
}

class CrashingPageTest : public KilledPageTest {
 protected:
  WebViewHost::Options host_options() override {
    WebViewHost::Options o = KilledPageTest::host_options();
    o.most_reloads = 1;
    o.reload_window_ms = 3'600'000;
    return o;
  }
};

TEST_F(CrashingPageTest, IsNotLoadedAgainPastTheLimit) {
  kill_page_processes();
  ASSERT_TRUE(wait_for([&] { return host_->remounts() == 1; }, wait_ms(60000)));
  kill_page_processes();
  ASSERT_TRUE(wait_for([&] { return host_->reloads_given_up(); }, wait_ms(60000)));
  EXPECT_FALSE(host_->ready());
  EXPECT_EQ(host_->remounts(), 1);
  // Patches for a page that is not there go nowhere, without a fault.
  shown_.title.set("nobody sees this");
  drain();
}

}  // namespace
}  // namespace tv::desktop::testing
