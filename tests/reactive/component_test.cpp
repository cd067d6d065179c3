/*
 * Mounts small components in a headless host and checks which of them render, what state they
 * keep, and when their hooks and tasks end. The components are plain functions, so some report to
 * the test through global pointers, which must be set before the mount. Tests change signals or
 * click, let the host settle or advance, and compare the resulting HTML or the recorded log.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using headless::HeadlessHost;

std::vector<std::string>* g_log = nullptr;

struct ItemProps {
  std::string label;
  Signal<int> shared;
  // Equal props let an item skip when its parent renders, so a field added here has to be compared
  // as well, or items would keep showing its old value.
  bool operator==(const ItemProps& o) const { return label == o.label && shared == o.shared; }
};

// Shows label, clicks and shared count, as in "b:1:0". The handler uses peek because it only needs
// the current value; the reads in the render are what subscribe the item to later changes.
El Item(Cx& cx, const ItemProps& p) {
  auto clicks = cx.signal<int>(0);
  g_log->push_back("render " + p.label);
  cx.on_unmount([label = p.label] { g_log->push_back("unmount " + label); });
  return el("li")
      .on("click", [clicks](Event&) { clicks.set(clicks.peek() + 1); })
      .text(p.label + ":" + std::to_string(clicks.read()) + ":" + std::to_string(p.shared.read()));
}

struct ListProps {
  Signal<std::vector<std::string>> labels;
  Signal<int> shared;
  bool operator==(const ListProps&) const = default;
};

El List(Cx&, const ListProps& p) {
  g_log->push_back("render list");
  std::vector<El> items;
  // The key ties an item's state to its label instead of its position, so reordering the labels
  // moves the items with their click counts.
  for (const auto& l : p.labels.read())
    items.push_back(component(Item, ItemProps{l, p.shared}).key(l));
  return el("ul").children_list(std::move(items));
}

// The log is declared before the host and so outlives it, which keeps g_log valid for unmount
// hooks that run while the host is torn down.
struct ListFixture : ::testing::Test {
  std::vector<std::string> log;
  Signal<std::vector<std::string>> labels{std::vector<std::string>{"a", "b", "c"}};
  Signal<int> shared{0};
  HeadlessHost host;
  void SetUp() override {
    g_log = &log;
    host.mount(component(List, ListProps{labels, shared}));
    // Drops the entries of the first render, so each test sees only what it caused itself.
    log.clear();
  }
};

TEST_F(ListFixture, StateSurvivesParentRendersAndChildrenSkipWhenPropsAreEqual) {
  host.click(host.get_text("b:0:0"));
  EXPECT_EQ(log, std::vector<std::string>{"render b"});
  log.clear();

  labels.set({"c", "a", "b"});  // parent renders; children keep state and skip
  host.settle();
  EXPECT_EQ(log, std::vector<std::string>{"render list"});
  EXPECT_EQ(host.html(), "<ul><li>c:0:0</li><li>a:0:0</li><li>b:1:0</li></ul>");
}

// Both signals change before one settle. The labels are set to the same three strings, yet the
// list is expected to render, and the items, dirty through shared, must not render a second time
// on its account: one list plus three items gives 4 entries.
TEST_F(ListFixture, OneSignalReadByManyRendersEachOnceParentsFirst) {
  shared.set(1);
  labels.set({"a", "b", "c"});
  host.settle();
  // The list renders first; its children were dirty too and render once each.
  ASSERT_EQ(log.size(), 4u);
  EXPECT_EQ(log[0], "render list");
  EXPECT_EQ(host.html(), "<ul><li>a:0:1</li><li>b:0:1</li><li>c:0:1</li></ul>");
}

// Item a keeps its key and equal props, so it neither renders nor unmounts until unmount_all.
TEST_F(ListFixture, RemovedChildrenRunTheirUnmountHooks) {
  labels.set({"a"});
  host.settle();
  EXPECT_EQ(log, (std::vector<std::string>{"render list", "unmount b", "unmount c"}));
  log.clear();
  host.runtime().unmount_all();
  EXPECT_EQ(log, std::vector<std::string>{"unmount a"});
  EXPECT_EQ(host.html(), "");
}

// Tasks belong to the component that spawned them.
struct TaskProbe {
  int progress = 0;
  bool finished = false;
};
TaskProbe* g_task = nullptr;

El Ticker(Cx& cx) {
  // Started through once, so a further render would not spawn a second ticker.
  cx.once([&cx] {
    cx.spawn([]() -> Task<void> {
      for (int i = 0; i < 10; ++i) {
        co_await sleep_ms(500);
        ++g_task->progress;
      }
      g_task->finished = true;
    }());
    return 0;
  });
  return el("p").text("ticking");
}

El TickerHolder(Cx&, const Signal<bool>& show) {
  return el("div").child(show.read() ? component(Ticker) : nothing());
}

// At 1200 ms the ticks at 500 and 1000 have happened. The further 10,000 ms would cover all ten,
// so a count still at 2 shows that the task was cancelled with its component.
TEST(ComponentTasks, ATaskIsCancelledWhenItsComponentUnmounts) {
  TaskProbe probe;
  g_task = &probe;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(TickerHolder, show));
  host.advance(1200);
  EXPECT_EQ(probe.progress, 2);
  show.set(false);
  host.settle();
  host.advance(10'000);
  EXPECT_EQ(probe.progress, 2);
  EXPECT_FALSE(probe.finished);
  EXPECT_EQ(host.html(), "<div></div>");
}

// Context.
struct Theme {
  std::string name;
};

El ThemedLeaf(Cx& cx) {
  // Gives null when no ancestor provides a Theme, which is shown as "none".
  const Theme* t = cx.consume<Theme>();
  return el("i").text(t ? t->name : "none");
}

El Middle(Cx&) {
  return el("b").child(component(ThemedLeaf));
}

El ThemeRoot(Cx& cx) {
  cx.provide(Theme{"dark"});
  return frag(component(Middle), el("u").text("x"));
}

TEST(Context, DescendantsSeeTheNearestProvidedValue) {
  HeadlessHost host;
  // The second leaf is a sibling of ThemeRoot, not a descendant, so it must not see "dark"; the
  // first one finds it through Middle, which passes nothing on itself.
  host.mount(frag(component(ThemeRoot), component(ThemedLeaf)));
  EXPECT_EQ(host.html(), "<b><i>dark</i></b><u>x</u><i>none</i>");
}

// Hooks keep their state by call order.
El HookOrder(Cx& cx) {
  auto a = cx.signal<std::string>("a");
  auto cell = cx.cell<int>(0);
  ++*cell;
  auto& made = cx.once([] { return std::string("made once"); });
  return el("p").text(a.read() + " " + std::to_string(*cell) + " " + made).on("click", [a](Event&) {
    a.set(a.peek() + "!");
  });
}

// The mount and two clicks make three renders: the signal gains a "!" per click, the cell counts
// 3, and the once value is not made again.
TEST(Hooks, StateIsKeptAcrossRendersInCallOrder) {
  HeadlessHost host;
  host.mount(component(HookOrder));
  EXPECT_EQ(host.html(), "<p>a 1 made once</p>");
  host.click(host.get("p"));
  host.click(host.get("p"));
  EXPECT_EQ(host.html(), "<p>a!! 3 made once</p>");
}

}  // namespace
}  // namespace tv::rx
