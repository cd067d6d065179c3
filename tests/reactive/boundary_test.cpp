// Faults stay in the component that made them: a render, handler or effect
// that throws leaves an empty slot there, and the rest goes on.
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::rx {
namespace {

using headless::HeadlessHost;

struct PaneProps {
  std::string label;
  Signal<int> n;
  bool operator==(const PaneProps&) const = default;
};

// Throws while its count is odd; shows it otherwise.
El Pane(Cx&, const PaneProps& p) {
  // The signal is read before the throw, so the component stays subscribed even when its render
  // fails, and a later even value can bring it back: 3 throws, 4 shows.
  int n = p.n.read();
  if (n % 2) throw std::runtime_error("odd count " + std::to_string(n));
  return el("p").cls(p.label).text(p.label + " " + std::to_string(n));
}

// Offers three ways to fail outside its render: a message of kind "flaky", a click on boom, and an
// effect. The effect reads armed, which starts false, so its first run passes and it throws only
// when the arm button sets the signal and makes it run again.
El Flaky(Cx& cx) {
  auto armed = cx.signal<bool>(false);
  cx.on_message("flaky", [](const base::json::Json&) { throw std::runtime_error("message gave up"); });
  cx.effect([armed] {
    if (armed.read()) throw std::runtime_error("effect gave up");
  });
  return el("div").cls("flaky").children(
      el("button").cls("boom").text("boom").on("click",
                                               [](Event&) -> void {
                                                 throw std::runtime_error("handler gave up");
                                               }),
      el("button").cls("arm").text("arm").on("click", [armed](Event&) { armed.set(true); }));
}

struct Panes {
  Signal<int> left{0};
  Signal<int> right{0};
};

// Copies the signals into the panes' props without reading them, so a change to left or right
// renders the pane concerned and not this component, which would otherwise take part in every
// update.
El Window(Cx&, const Panes* const& p) {
  return el("main").children(component(Pane, PaneProps{"left", p->left}, "LeftPane"),
                             component(Pane, PaneProps{"right", p->right}, "RightPane"),
                             component(Flaky, "Flaky"));
}

// The host is declared last and so destroyed first, while the signals its components use still
// exist. The diagnostics are captured from before the mount, so a failure in the first render
// would be recorded too.
struct BoundaryTest : ::testing::Test {
  Panes panes;
  testsupport::DiagCapture diag;
  HeadlessHost host;
  void SetUp() override { host.mount(component(Window, static_cast<const Panes*>(&panes), "Window")); }
};

// Follows the left pane through 0, 1, 3 and 4: shown, emptied, still empty, shown again. The right
// pane changes in between to prove that a failed render does not block later flushes.
TEST_F(BoundaryTest, AThrowingRenderLeavesAnEmptySlotAndItsSiblingsUpdating) {
  panes.left.set(1);
  host.settle();
  EXPECT_EQ(host.find("p.left"), nullptr);
  EXPECT_TRUE(diag.contains("component LeftPane: render threw: odd count 1"));

  panes.right.set(2);  // the next flush runs: nothing stayed stuck
  host.settle();
  EXPECT_EQ(host.get("p.right")->children.size(), 1u);
  EXPECT_EQ(headless::text_content(host.get("p.right")), "right 2");

  panes.left.set(3);  // failing again the same way is not logged again
  host.settle();
  auto lines = diag.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("LeftPane") != std::string::npos; }),
            2);  // "odd count 1" and "odd count 3"
  panes.left.set(4);  // and it comes back once its signal lets it render
  host.settle();
  EXPECT_EQ(headless::text_content(host.get("p.left")), "left 4");
}

// The whole component disappears, both buttons included, though only one handler threw. The right
// pane is updated afterwards to show that its sibling still reacts.
TEST_F(BoundaryTest, AThrowingHandlerOrEffectEmptiesOnlyItsComponent) {
  host.click(host.get("button.boom"));
  EXPECT_EQ(host.find(".flaky"), nullptr);
  EXPECT_TRUE(diag.contains("component Flaky: handler of click threw: handler gave up"));
  panes.right.set(2);
  host.settle();
  EXPECT_EQ(headless::text_content(host.get("p.right")), "right 2");
}

TEST_F(BoundaryTest, AThrowingMessageHandlerEmptiesItsComponent) {
  host.post_message(base::json::Json{{"kind", "flaky"}});
  EXPECT_EQ(host.find(".flaky"), nullptr);
  EXPECT_TRUE(diag.contains("component Flaky: handler of message flaky threw: message gave up"));
}

// The click handler itself succeeds; it only sets armed. The throw comes when the effect runs
// again because of that change, so the log must blame the effect and not the handler.
TEST_F(BoundaryTest, AThrowingEffectEmptiesItsComponent) {
  host.click(host.get("button.arm"));
  EXPECT_EQ(host.find(".flaky"), nullptr);
  EXPECT_TRUE(diag.contains("component Flaky: effect threw: effect gave up"));
  EXPECT_NE(host.find("p.left"), nullptr);
}

El Unnamed(Cx&) {
  throw std::runtime_error("no name given");
}

// Without a name the log falls back on the type of the render function pointer, so the text looked
// for is its signature and not the word Unnamed. Both parts must stand on one line, tying the name
// to this failure.
TEST(BoundaryNames, AComponentWithoutANameIsNamedByItsRenderFunction) {
  testsupport::DiagCapture diag;
  HeadlessHost host;
  host.mount(el("div").child(component(Unnamed)));
  EXPECT_EQ(host.html(), "<div></div>");
  bool named = false;
  for (const auto& l : diag.lines())
    if (l.find("no name given") != std::string::npos &&
        l.find("tv::rx::El (*)(tv::rx::Cx&)") != std::string::npos)
      named = true;
  EXPECT_TRUE(named) << ::testing::PrintToString(diag.lines());
}

// A failed task logs and leaves its component showing: screens show their
// own fetch errors.
El Fetcher(Cx& cx) {
  // Run through once so that another render would not start a second fetch. The callback has to
  // return something for once to keep, hence the 0.
  cx.once([&cx] {
    cx.spawn([]() -> Task<void> {
      co_await sleep_ms(10);
      throw std::runtime_error("fetch failed");
    }());
    return 0;
  });
  return el("p").text("fetching");
}

TEST(BoundaryTasks, AFailedTaskIsLoggedAndDoesNotBlankItsComponent) {
  testsupport::DiagCapture diag;
  HeadlessHost host;
  host.mount(component(Fetcher, "Fetcher"));
  // Passes the task's 10 ms sleep, so it has thrown by the time of the checks. Unlike a throw from
  // a render, handler or effect, this leaves the markup in place.
  host.advance(20);
  EXPECT_TRUE(diag.contains("fetch failed"));
  EXPECT_EQ(host.html(), "<p>fetching</p>");
}

}  // namespace
}  // namespace tv::rx
