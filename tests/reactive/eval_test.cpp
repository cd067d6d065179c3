/*
 * Tests the channel between a component and a script it starts with eval, plus how values are
 * written into script text and that the page runtime is embedded. Asker starts one script and
 * spawns a task that copies every message into the Probe until the channel closes. The tests play
 * the page's side through the host: they send, finish the script or unmount the component, then
 * look at the Probe.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "embedded/reactive_assets.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

struct Probe {
  std::vector<std::string> got;
  bool ended = false;
  EvalHandle handle;
};
// Asker takes no props, so a test must point this at its own Probe before it mounts.
Probe* g_probe = nullptr;

El Asker(Cx& cx) {
  // Runs on the first render only, so rendering again does not start a second script.
  cx.once([&cx] {
    auto ch = cx.eval("send(document.title); const reply = await recv(); send(reply + 1);");
    g_probe->handle = ch;
    // The lambda captures nothing and takes the channel as a parameter, because parameters are
    // copied into the coroutine frame while captures would die with the temporary lambda.
    cx.spawn([](EvalHandle ch) -> Task<void> {
      while (auto m = co_await ch.recv()) g_probe->got.push_back(m->dump());
      // Reached only when recv() comes back empty because the channel closed; a cancelled task
      // never gets here.
      g_probe->ended = true;
    }(ch));
    return 0;
  });
  return el("div");
}

El AskerHolder(Cx&, const Signal<bool>& show) {
  return show.read() ? component(Asker) : nothing();
}

TEST(EvalChannel, RoundTripsAndClosesWhenTheScriptEnds) {
  Probe probe;
  g_probe = &probe;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(AskerHolder, show));
  auto ids = host.eval_ids();
  ASSERT_EQ(ids.size(), 1u);
  EXPECT_NE(host.eval_source(ids[0]).find("await recv()"), std::string::npos);

  host.eval_send(ids[0], "My title");
  EXPECT_EQ(probe.got, std::vector<std::string>{"\"My title\""});
  probe.handle.send(41);
  EXPECT_EQ(host.sent_to_eval(ids[0]), std::vector<Json>{41});
  host.eval_send(ids[0], 42);
  host.eval_finish(ids[0]);
  EXPECT_EQ(probe.got, (std::vector<std::string>{"\"My title\"", "42"}));
  EXPECT_TRUE(probe.ended);
  EXPECT_FALSE(probe.handle.open());

  // Late messages of the finished script, and sends to it, go nowhere.
  host.eval_send(ids[0], 43);
  probe.handle.send(44);
  EXPECT_EQ(probe.got.size(), 2u);
  EXPECT_EQ(host.sent_to_eval(ids[0]).size(), 1u);
}

TEST(EvalChannel, ClosesWhenTheOwningComponentUnmounts) {
  Probe probe;
  g_probe = &probe;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(AskerHolder, show));
  int id = host.eval_ids().at(0);
  auto handle = probe.handle;
  show.set(false);
  host.settle();
  EXPECT_FALSE(handle.open());
  host.eval_send(id, "orphan");
  EXPECT_TRUE(probe.got.empty());
  EXPECT_FALSE(probe.ended);  // its task was cancelled with the component
}

TEST(Scripts, ProgramTextEntersOnlyAsJsonLiterals) {
  EXPECT_EQ(js::call("window.setTitle", std::string("a\"b</script>\n"), 3, true),
            "window.setTitle(\"a\\\"b</script>\\n\",3,true);");
  EXPECT_EQ(js::lit(0.5), "0.5");
  EXPECT_EQ(js::lit(Json{{"k", "'); alert(1); ('"}}), "{\"k\":\"'); alert(1); ('\"}");
}

TEST(Assets, ThePageRuntimeIsEmbedded) {
  auto rt = embedded::reactive_assets::find("page/runtime.js");
  ASSERT_TRUE(rt.has_value());
  EXPECT_NE(rt->find("window.__tv"), std::string_view::npos);
  // The byte just past the view is a terminator, so data() also works as a C string.
  EXPECT_EQ(rt->data()[rt->size()], '\0');
  EXPECT_FALSE(embedded::reactive_assets::find("page/missing.js").has_value());
}

}  // namespace
}  // namespace tv::rx
