// Context values that outlive their provider's renders, and hook order
// changes that are refused instead of leaving duplicates behind.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::rx {
namespace {

using headless::HeadlessHost;

struct FaultTheme {
  std::string name;
  bool operator==(const FaultTheme&) const = default;
};

std::vector<const FaultTheme*>* g_seen = nullptr;

El Leaf(Cx& cx) {
  const FaultTheme* t = cx.consume<FaultTheme>();
  g_seen->push_back(t);
  return el("i").text(t ? t->name : "none");
}

// Children that skip their parent's renders (props equal): only the context
// signal can bring them the new value.
El Provider(Cx& cx, const Signal<std::string>& name) {
  cx.provide(FaultTheme{name.read()});
  return el("b").child(component(Leaf, "Leaf"));
}

TEST(ContextFault, AConsumerSeesItsProviderAfterTheProviderRendersAgain) {
  std::vector<const FaultTheme*> seen;
  g_seen = &seen;
  Signal<std::string> name("dark");
  HeadlessHost host;
  host.mount(component(Provider, name, "Provider"));
  ASSERT_EQ(seen.size(), 1u);
  const FaultTheme* first = seen[0];

  name.set("light");
  host.settle();
  EXPECT_EQ(host.html(), "<b><i>light</i></b>");
  // The value kept its place: what the consumer held is still the context.
  EXPECT_EQ(seen.back(), first);
  EXPECT_EQ(first->name, "light");

  name.set("light");  // an equal value changes nothing below
  host.settle();
  EXPECT_EQ(seen.size(), 2u);
}

// ---------------------------------------------------------------------------

struct HookLog {
  int effect_runs = 0;
  int cleanups = 0;
  int unmounts = 0;
  int messages = 0;
};
HookLog* g_hooks = nullptr;

El Flipper(Cx& cx, const Signal<bool>& flip) {
  if (flip.read()) {
    auto label = cx.signal<std::string>("flipped");
    (void)label;
  }
  cx.effect([] {
    ++g_hooks->effect_runs;
    return [] { ++g_hooks->cleanups; };
  });
  cx.on_unmount([] { ++g_hooks->unmounts; });
  cx.on_message("ping", [](const base::json::Json&) { ++g_hooks->messages; });
  return el("p").text(flip.read() ? "b" : "a");
}

TEST(HookOrderFault, AChangedOrderIsRefusedAndTheHooksRebuiltOnce) {
  HookLog log;
  g_hooks = &log;
  testsupport::DiagCapture diag;
  Signal<bool> flip(false);
  HeadlessHost host;
  host.mount(component(Flipper, flip, "Flipper"));
  EXPECT_EQ(log.effect_runs, 1);

  flip.set(true);
  host.settle();
  EXPECT_TRUE(diag.contains("component Flipper: hook 0 called in a different order"))
      << ::testing::PrintToString(diag.lines());
  EXPECT_EQ(host.html(), "<p>b</p>");
  // The old effect was cleaned up and its unmount hook ran; one of each is
  // registered now.
  EXPECT_EQ(log.cleanups, 1);
  EXPECT_EQ(log.unmounts, 1);
  EXPECT_EQ(log.effect_runs, 2);
  host.post_message(base::json::Json{{"kind", "ping"}});
  EXPECT_EQ(log.messages, 1);

  flip.set(false);  // fewer hooks than last time: refused the same way
  host.settle();
  EXPECT_EQ(host.html(), "<p>a</p>");
  EXPECT_EQ(log.effect_runs, 3);
  host.post_message(base::json::Json{{"kind", "ping"}});
  EXPECT_EQ(log.messages, 2);

  host.runtime().unmount_all();
  EXPECT_EQ(log.cleanups, 3);
  EXPECT_EQ(log.unmounts, 3);
}

}  // namespace
}  // namespace tv::rx
