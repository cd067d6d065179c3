// Events that do not bubble, keyed rows beside unkeyed ones, finished
// scripts, signals off the loop thread, and rows whose props carry callbacks.
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

// Set by the test before it mounts Hover, whose handlers write through it.
std::vector<std::string>* g_fault_calls = nullptr;

// The parent listens for all three events, the child only for mouseleave, and the input for none.
// Any call recorded for the input's focus could therefore only come from wrong bubbling.
El Hover(Cx&) {
  auto log = [](std::string who) {
    return [who](Event& e) { g_fault_calls->push_back(who + ":" + e.type); };
  };
  return el("div")
      .cls("parent")
      .on("mouseleave", log("parent"))
      .on("focus", log("parent"))
      .on("click", log("parent"))
      .children(el("span").cls("child").on("mouseleave", log("child")).text("child"),
                el("input").cls("field"));
}

TEST(NonBubblingEvents, AChildsMouseleaveOrFocusReachesOnlyItsTarget) {
  std::vector<std::string> calls;
  g_fault_calls = &calls;
  HeadlessHost host;
  host.mount(component(Hover, "Hover"));
  // What the page sends for the child's own mouseleave.
  host.dispatch(host.get(".child"), "mouseleave");
  EXPECT_EQ(calls, std::vector<std::string>{"child:mouseleave"});
  // A focus on an element without a listener is not the parent's.
  calls.clear();
  // False means that nothing was sent: the field has no focus listener, and the parent's does not
  // count for an event that does not bubble.
  EXPECT_FALSE(host.dispatch(host.get(".field"), "focus"));
  // The program does not bubble it either when the page sends it anyway.
  host.post_message(Json{{"kind", "__ev"},
                         {"id", host.get(".field")->id},
                         {"type", "focus"},
                         {"data", Json::object()}});
  EXPECT_TRUE(calls.empty());
  host.click(host.get(".child"));  // bubbling ones still bubble
  EXPECT_EQ(calls, std::vector<std::string>{"parent:click"});
}

// ---------------------------------------------------------------------------

El Table(Cx&, const Signal<std::vector<std::string>>& rows) {
  // Keyed rows sit between two unkeyed items, so both ways of matching children are needed in one
  // list.
  std::vector<El> children;
  children.push_back(el("li").cls("header").text("Name"));  // unkeyed
  for (const auto& r : rows.read())
    children.push_back(el("li").key(r).children(el("input").cls("in-" + r)));
  children.push_back(el("li").cls("footer").text("end"));  // unkeyed
  return el("ul").children_list(std::move(children));
}

TEST(MixedKeys, KeyedRowsKeepTheirElementsBesideUnkeyedSiblings) {
  Signal<std::vector<std::string>> rows(std::vector<std::string>{"a", "b", "c"});
  HeadlessHost host;
  host.mount(component(Table, rows, "Table"));
  headless::DomNode* b_input = host.get(".in-b");
  host.type(b_input, "typed");
  // Counted after the mount, so any element made for the reorder would show up as a difference.
  int created = host.dom().created_elements;

  rows.set({"c", "b", "a"});
  host.settle();
  EXPECT_EQ(host.get(".in-b"), b_input);
  EXPECT_EQ(host.get(".in-b")->value, "typed");
  EXPECT_EQ(host.dom().created_elements, created);  // moved, not made again
  auto items = host.find_all("li");
  // Header, three rows and footer. The assert stops the test before the indexing below could go
  // out of range.
  ASSERT_EQ(items.size(), 5u);
  EXPECT_TRUE(items.front()->has_class("header"));
  EXPECT_TRUE(items.back()->has_class("footer"));
  EXPECT_EQ(items[1]->children[0]->attr("class") ? *items[1]->children[0]->attr("class") : "",
            "in-c");
  EXPECT_TRUE(host.faults().empty());

  // Dropping a and c leaves header, b and footer, and b's input must again be the same node.
  rows.set({"b"});
  host.settle();
  EXPECT_EQ(host.get(".in-b"), b_input);
  EXPECT_EQ(host.find_all("li").size(), 3u);
}

// ---------------------------------------------------------------------------

El Scripter(Cx& cx) {
  // The click comes after this render has returned, so the handler keeps its own copy of the
  // handle and not the reference cx.
  auto self = cx.handle();
  return el("button").text("run").on("click", [self](Event&) {
    // The returned handles are thrown away at once, yet the scripts stay open until the page
    // reports them done, which is why 5000 are counted below.
    for (int i = 0; i < 5000; ++i) (void)self.eval("send(1);");
  });
}

TEST(FinishedScripts, FinishedScriptsLeaveNoState) {
  HeadlessHost host;
  host.mount(component(Scripter, "Scripter"));
  host.click(host.get("button"));
  EXPECT_EQ(host.runtime().open_evals(), 5000u);
  // Plays the page's part by reporting the end of each script.
  for (int id : host.eval_ids()) {
    host.runtime().deliver(Json{{"kind", "__eval_done"}, {"eid", id}}.dump());
  }
  host.settle();
  EXPECT_EQ(host.runtime().open_evals(), 0u);
  // The component is still mounted, so its own list must have been emptied by the finished scripts
  // and not by an unmount. The assert guards the dereference that follows.
  const MNode* root = host.runtime().root();
  ASSERT_TRUE(root && root->component);
  EXPECT_TRUE(root->component->evals.empty());
}

// ---------------------------------------------------------------------------

TEST(SignalThreadDeathTest, AReadOffTheLoopThreadAbortsWithAMessage) {
  // This style runs the test program afresh for the death test instead of going on in a forked
  // copy, which matters because the statement starts a thread.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_DEATH(
      {
        HeadlessHost host;  // installs the loop on this thread; tests abort
        Signal<int> s(1);
        std::thread([&] { (void)s.read(); }).join();
      },
      "signal read off the loop thread");
}

TEST(SignalThread, ReleaseBuildsAnswerReadsWithoutSubscribingAndRefuseWrites) {
  HeadlessHost host;
  set_off_loop_policy(OffLoopPolicy::Refuse);
  testsupport::DiagCapture diag;
  Signal<int> s(1);
  int seen = 0;
  // join() returns only after the thread has finished, so seen can be read below without a lock.
  std::thread([&] {
    seen = s.read() + s.read();
    s.set(5);
    s.set(6);
  }).join();
  // Puts the aborting policy back for tests that run later in the same process.
  set_off_loop_policy(OffLoopPolicy::Abort);
  // Both reads were answered with 1, so the sum is 2, and neither write changed the value.
  EXPECT_EQ(seen, 2);
  EXPECT_EQ(s.peek(), 1);
  EXPECT_EQ(s.subscriber_count(), 0u);
  auto lines = diag.lines();
  // Four calls off the loop, two reads and two writes, leave two lines and not four.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.find("off the loop") != std::string::npos; }),
            2)
      << ::testing::PrintToString(lines);
}

// ---------------------------------------------------------------------------

struct RowProps {
  int id;
  bool selected;
  // Takes part in the comparison below, so a row can be skipped only if the callback from the
  // parent's new render equals the one it already holds.
  Callback<void(int)> on_pick;
  bool operator==(const RowProps&) const = default;
};

// Counts the renders of all rows together; the test sets it to zero after the mount.
int g_row_renders = 0;

El Row(Cx&, const RowProps& p) {
  ++g_row_renders;
  return el("li")
      .cls(classes({{"row", true}, {"selected", p.selected}}))
      .attr("data-id", std::to_string(p.id))
      .text(std::to_string(p.id))
      .on("click", [on_pick = p.on_pick, id = p.id](Event&) { on_pick(id); });
}

struct Picks {
  Signal<int> selected{0};
  Signal<std::string> mode{"select"};
  std::vector<std::string> log;
};

El Rows(Cx& cx, Picks* const& s) {
  // Both reads subscribe the parent, so a new selection or mode renders Rows and builds all 1000
  // props again. Only rows whose props differ are then rendered.
  const int selected = s->selected.read();
  const std::string mode = s->mode.read();
  // Captures this render's mode: a skipped row must call this one.
  auto pick = cx.callback<void(int)>([s, mode](int id) {
    s->log.push_back(mode + " " + std::to_string(id));
    // In any other mode a pick is logged but leaves the selection alone, so 9 is still selected at
    // the end of the test.
    if (mode == "select") s->selected.set(id);
  });
  std::vector<El> rows;
  for (int i = 1; i <= 1000; ++i)
    rows.push_back(component(Row, RowProps{i, i == selected, pick}, "Row").key(std::to_string(i)));
  return el("ul").children_list(std::move(rows));
}

TEST(CallbackProps, SelectingARowRendersTwoRowsAndSkippedRowsCallTheNewestCallback) {
  Picks picks;
  HeadlessHost host;
  host.mount(component(Rows, &picks, "Rows"));
  g_row_renders = 0;
  host.click(host.get("li[data-id=5]"));
  EXPECT_EQ(picks.selected.peek(), 5);
  // The selection starts at 0 and ids start at 1, so the first pick has no old row to clear. The
  // next one changes two rows, 5 and 9, which makes 1 + 2 = 3.
  EXPECT_EQ(g_row_renders, 1);  // only the newly selected row
  host.click(host.get("li[data-id=9]"));
  EXPECT_EQ(g_row_renders, 3);  // row 9 and row 5
  EXPECT_TRUE(host.get("li[data-id=9]")->has_class("selected"));

  picks.mode.set("inspect");  // the parent renders with a new callback
  host.settle();
  EXPECT_EQ(g_row_renders, 3);
  host.click(host.get("li[data-id=700]"));  // a row skipped all along
  // Row 700 was last rendered at the mount, when the mode was "select". Logging "inspect" shows
  // that its old props reach the newest callback.
  EXPECT_EQ(picks.log.back(), "inspect 700");
  EXPECT_EQ(picks.selected.peek(), 9);
}

}  // namespace
}  // namespace tv::rx
