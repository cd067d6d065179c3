// A page loaded afresh after its web process ended holds nothing: the
// runtime mounts what it holds into it again. The new page must end up with
// what the old one showed (rows cloned from templates the new page never
// had, portal content, typed text the program follows, document listeners),
// its open scripts running again, and later patches applying to it.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

struct ReloadedScreenProps {
  Signal<int> rows;
  Signal<std::string> name;
  Signal<std::string> toast;
  std::vector<std::string>* heard;
  int* kept_eval;
  int* finished_eval;
};

El ReloadedScreen(Cx& cx, const ReloadedScreenProps& p) {
  cx.on_document("keydown", [heard = p.heard](Event&) { heard->push_back("keydown"); });
  cx.once([&cx, &p] {
    EvalHandle kept = cx.eval("while (true) send(await recv());");
    *p.kept_eval = kept.id();
    cx.spawn([](EvalHandle ch, std::vector<std::string>* heard) -> Task<void> {
      while (auto m = co_await ch.recv()) heard->push_back(m->dump());
    }(kept, p.heard));
    *p.finished_eval = cx.eval("send(1);").id();
    return 0;
  });
  std::vector<El> rows;
  for (int i = 1; i <= p.rows.read(); ++i)
    rows.push_back(el("li").key(std::to_string(i)).attr("data-row", std::to_string(i))
                       .children(el("b").text("row " + std::to_string(i))));
  return el("div").cls("screen").children(
      el("input").cls("name").bind_value(p.name), el("ul").children_list(std::move(rows)),
      portal_of(el("div").cls("toast").text(p.toast.read())));
}

std::vector<std::string> scripts_sent_since(const HeadlessHost& host, std::size_t first) {
  return {host.scripts().begin() + static_cast<std::ptrdiff_t>(first), host.scripts().end()};
}

TEST(Remount, AFreshPageShowsWhatTheOldOneDidAndTakesLaterPatches) {
  std::vector<std::string> heard;
  int kept = 0, finished = 0;
  ReloadedScreenProps p{Signal<int>(2), Signal<std::string>(""), Signal<std::string>("saved"), &heard,
                &kept, &finished};
  HeadlessHost host;
  host.mount(component(ReloadedScreen, p));
  // Rows added after the mount are clones of a template the old page holds.
  p.rows.set(12);
  host.settle();
  ASSERT_GT(host.dom().op_counts[static_cast<int>(Op::InsertClone)], 0);
  host.input(host.get("input.name"), "half typed");
  host.eval_finish(finished);
  const std::string html = host.html();
  const std::string layer = host.layer_html();

  for (int reload = 1; reload <= 2; ++reload) {
    SCOPED_TRACE(reload);
    const std::size_t scripts_before = host.scripts().size();
    host.reload_page();
    ASSERT_TRUE(host.faults().empty()) << host.faults().front();
    EXPECT_EQ(host.html(), html);
    EXPECT_EQ(host.layer_html(), layer);
    EXPECT_EQ(host.get("input.name")->value, "half typed");
    EXPECT_EQ(host.dom().document_listeners.count("keydown"), 1u);
    // The script still open starts again under its id; the finished one does not.
    const auto again = scripts_sent_since(host, scripts_before);
    ASSERT_EQ(again.size(), 1u);
    EXPECT_EQ(again[0].rfind("__tv.evalRun(" + std::to_string(kept) + ",", 0), 0u) << again[0];
  }

  // Later patches name nodes and templates the fresh page has.
  p.rows.set(20);
  p.toast.set("published");
  p.name.set("renamed");
  host.settle();
  ASSERT_TRUE(host.faults().empty()) << host.faults().front();
  EXPECT_EQ(host.find_all("li").size(), 20u);
  EXPECT_EQ(headless::text_content(host.get("li[data-row=\"20\"]")), "row 20");
  EXPECT_NE(host.layer_html().find("published"), std::string::npos);
  EXPECT_EQ(host.get("input.name")->value, "renamed");
  // The page's events and the restarted script's messages reach the program.
  EXPECT_TRUE(host.document_event("keydown", Json{{"key", "a"}}));
  host.eval_send(kept, "still open");
  EXPECT_EQ(heard, (std::vector<std::string>{"keydown", "\"still open\""}));
}

}  // namespace
}  // namespace tv::rx
