#include <set>
#include <string>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using headless::HeadlessHost;

// A global signal, as the workspace revision is.
Signal<int>& global_revision() {
  static Signal<int> s(0);
  return s;
}

struct EffectProbe {
  Signal<int> a{0};
  Signal<int> b{0};
  Signal<bool> use_b{false};
  Signal<int> written{0};
  int runs = 0;
};
EffectProbe* g_probe = nullptr;

El EffectComponent(Cx& cx) {
  cx.effect([] {
    auto& p = *g_probe;
    ++p.runs;
    int v = p.a.read();
    if (p.use_b.read()) v += p.b.read();
    // A write inside the effect does not subscribe it.
    p.written.set(v);
    (void)p.b.peek();
  });
  return el("div").text("effect");
}

TEST(Effects, RunAfterTheFirstRenderAndOnlyAgainForWhatTheyRead) {
  EffectProbe probe;
  g_probe = &probe;
  HeadlessHost host;
  host.mount(component(EffectComponent));
  EXPECT_EQ(probe.runs, 1);

  probe.b.set(5);  // read only through peek: no re-run
  host.settle();
  EXPECT_EQ(probe.runs, 1);

  probe.written.set(1);  // written, never read
  host.settle();
  EXPECT_EQ(probe.runs, 1);

  probe.a.set(1);
  host.settle();
  EXPECT_EQ(probe.runs, 2);

  probe.use_b.set(true);  // now b is read at run time
  host.settle();
  EXPECT_EQ(probe.runs, 3);
  probe.b.set(6);
  host.settle();
  EXPECT_EQ(probe.runs, 4);
  EXPECT_EQ(probe.written.peek(), 7);

  probe.use_b.set(false);  // b dropped from the dependencies again
  host.settle();
  int runs = probe.runs;
  probe.b.set(8);
  host.settle();
  EXPECT_EQ(probe.runs, runs);
}

struct Counter {
  int renders = 0;
};
Counter* g_counter = nullptr;
Signal<std::set<std::string>>* g_paths = nullptr;

El SetReader(Cx&) {
  ++g_counter->renders;
  return el("span").text(std::to_string(g_paths->read().size()) + "/" +
                         std::to_string(global_revision().read()));
}

TEST(Signals, SetAlwaysNotifiesWriteGuardNotifiesOnceAndWritesAreBatched) {
  Counter counter;
  Signal<std::set<std::string>> paths;
  g_counter = &counter;
  g_paths = &paths;
  HeadlessHost host;
  host.mount(component(SetReader));
  EXPECT_EQ(counter.renders, 1);
  EXPECT_EQ(host.html(), "<span>0/0</span>");

  paths.set(paths.peek());  // equal value, still a change
  host.settle();
  EXPECT_EQ(counter.renders, 2);

  {
    auto w = paths.write();
    w->insert("/a");
    w->insert("/b");
  }
  global_revision().set(global_revision().peek() + 1);
  global_revision().set(global_revision().peek() + 1);
  host.settle();
  EXPECT_EQ(counter.renders, 3);  // four notifications, one render
  EXPECT_EQ(host.html(), "<span>2/2</span>");
  global_revision().set(0);
}

TEST(Signals, PeekOutsideARenderSubscribesNothing) {
  Signal<int> s(1);
  EXPECT_EQ(s.read(), 1);  // no current observer
  EXPECT_EQ(s.subscriber_count(), 0u);
}

}  // namespace
}  // namespace tv::rx
