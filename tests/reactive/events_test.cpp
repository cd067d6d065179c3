/*
 * Follows events and messages from the page into the program: bubbling between handlers, the data
 * they receive, how malformed messages are dropped, and when the resulting patch leaves. The
 * fixture mounts Nested, whose handlers append to a shared list, so the order and number of calls
 * can be compared. The message tests skip the host's click helpers and hand raw JSON to the
 * runtime, as the page would.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

// Must point at a live vector before an event is dispatched; the fixture sets it ahead of the
// mount.
std::vector<std::string>* g_calls = nullptr;

El Nested(Cx&) {
  // Builds a handler that holds its own copy of the name and records it with the event type, such
  // as "middle:click".
  auto log = [](std::string what) {
    return [what](Event& e) { g_calls->push_back(what + ":" + e.type); };
  };
  return el("div")
      .cls("outer")
      .on("click", log("outer"))
      .children(
          el("div")
              .cls("middle")
              .on("click", log("middle"))
              .children(el("button").cls("plain").on("click", log("button")).text("go"),
                        el("button")
                            .cls("stopper")
                            .on("click",
                                [](Event& e) {
                                  g_calls->push_back("stopper");
                                  // Ends the walk at this button, so neither the middle nor the
                                  // outer div records the click.
                                  e.stop_propagation();
                                })
                            .text("stop")),
          el("a").attr("href", "#x").on("click", log("link"), kPreventDefault).text("link"),
          el("input")
              .attr("type", "checkbox")
              .cls("box")
              .on("change", [](Event& e) { g_calls->push_back("checked=" + e.value); }),
          el("input").cls("field").on(
              "keydown",
              [](Event& e) { g_calls->push_back("key " + e.key + (e.shift ? " shift" : "")); }),
          el("span").cls("deaf").text("no listener"));
}

// calls is declared before host, so it is destroyed after it and outlives the mounted handlers
// that write to it.
struct EventsTest : ::testing::Test {
  std::vector<std::string> calls;
  HeadlessHost host;
  void SetUp() override {
    g_calls = &calls;
    host.mount(component(Nested));
  }
};

TEST_F(EventsTest, BubblingRunsOverTheProgramsTreeUntilStopped) {
  host.click(host.get("button.plain"));
  EXPECT_EQ(calls, (std::vector<std::string>{"button:click", "middle:click", "outer:click"}));
  calls.clear();
  host.click(host.get("button.stopper"));
  EXPECT_EQ(calls, std::vector<std::string>{"stopper"});
}

TEST_F(EventsTest, EventDataReachesTheHandler) {
  // The click on the box can also reach the outer div's click listener, so the list is searched
  // for the entries and not compared as a whole.
  host.click(host.get("input.box"));
  host.key(host.get("input.field"), "Enter", true);
  EXPECT_NE(std::find(calls.begin(), calls.end(), "checked=true"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "key Enter shift"), calls.end());
}

TEST_F(EventsTest, PreventDefaultIsDeclaredWithTheListener) {
  // The flag is stored with the listener on the element, so it is known before any event fires. A
  // plain listener has 0.
  EXPECT_EQ(host.get("a")->listeners.at("click"), kPreventDefault);
  EXPECT_EQ(host.get("button.plain")->listeners.at("click"), 0);
  // An element without listeners on its path sends nothing.
  EXPECT_FALSE(host.dispatch(host.get("input.field"), "mousedown"));
}

TEST_F(EventsTest, UntrustedMessagesAreDroppedWithADiagnostic) {
  testsupport::DiagCapture diag;
  auto& rt = host.runtime();
  const int button = host.get("button.plain")->id;
  // Each case is a raw message and a part of the diagnostic line it must cause. They cover unknown
  // kinds, missing or wrongly typed fields, ids that are not in use, and a text of 3 << 20 =
  // 3,145,728 brackets.
  struct Case {
    std::string raw;
    std::string diag;
  } cases[] = {
      {"{\"kind\":\"no_such_kind\"}", "unknown kind \"no_such_kind\""},
      {"\"go-nowhere\"", "unknown kind \"go-nowhere\""},
      {"{\"no\":\"kind\"}", "without a kind"},
      {"{\"kind\":7}", "without a kind"},
      {"not json at all", "unreadable message"},
      {"{\"kind\":\"__ev\",\"id\":\"5\",\"type\":\"click\"}", "event without an integer id"},
      {"{\"kind\":\"__ev\",\"id\":" + std::to_string(button) + "}", "event without an integer id"},
      {"{\"kind\":\"__ev\",\"id\":999999,\"type\":\"click\"}", "no longer exists"},
      {"{\"kind\":\"__eval\",\"eid\":42,\"data\":1}", "closed script 42"},
      {"{\"kind\":\"__eval\",\"eid\":\"x\"}", "without an integer eid"},
      {std::string(3 << 20, '['), "bytes dropped"},
  };
  for (const auto& c : cases) {
    rt.deliver(c.raw);
    EXPECT_TRUE(diag.contains(c.diag)) << c.raw.substr(0, 80);
  }
  // Wrongly typed event data is ignored field by field; the handler still runs.
  rt.deliver("{\"kind\":\"__ev\",\"id\":" + std::to_string(button) +
             ",\"type\":\"click\",\"data\":{\"key\":5,\"shift\":\"yes\",\"x\":\"far\"}}");
  host.settle();
  // Exactly one click's worth of calls: the last message got through despite its bad data, and
  // none of the refused ones reached a handler.
  EXPECT_EQ(calls, (std::vector<std::string>{"button:click", "middle:click", "outer:click"}));
}

// The page waits for the patch a click causes: it is sent before the loop
// turns again (work already queued there runs after it), drawn once, and a
// handler's several writes still make one patch.
TEST(PageMessages, WhatAHandlerChangedIsSentBeforeTheLoopTurns) {
  HeadlessHost host;
  host.mount(component(+[](Cx& cx) -> El {
    auto count = cx.signal<int>();
    auto label = cx.signal<std::string>([] { return std::string("none"); });
    return el("div").children(
        el("button").cls("more").text("more").on("click",
                                                  [count, label](Event&) {
                                                    // peek() reads without subscribing. The two writes
                                                    // here must end up in a single patch.
                                                    count.set(count.peek() + 1);
                                                    label.set("clicked");
                                                  }),
        el("span").cls("shown").text(std::to_string(count.read()) + " " + label.read()));
  }));
  // Posted before the message is delivered, so a flag that is still false afterwards proves that
  // the loop has not turned yet.
  bool queued_ran = false;
  host.loop().post([&] { queued_ran = true; });
  // Baselines taken after the mount, so the checks below count only what the click caused.
  const std::size_t patches = host.runtime().patches_sent(), renders = host.runtime().renders();
  host.runtime().deliver(
      Json{{"kind", "__ev"}, {"id", host.get("button.more")->id}, {"type", "click"}, {"data", Json::object()}}
          .dump());
  EXPECT_FALSE(queued_ran);
  EXPECT_EQ(headless::text_content(host.get("span.shown")), "1 clicked");
  EXPECT_EQ(host.runtime().patches_sent(), patches + 1);
  host.settle();
  EXPECT_TRUE(queued_ran);
  // Still one render after the loop has run, so settle() did not repeat the work already done
  // during deliver().
  EXPECT_EQ(host.runtime().renders(), renders + 1);
  EXPECT_EQ(host.runtime().patches_sent(), patches + 1);
}

TEST(PageMessages, ReceiversSubscribeByKindForAsLongAsTheyAreMounted) {
  std::vector<std::string> got;
  // The components are passed as plain function pointers and so cannot capture got. A static can
  // be used in a lambda without a capture.
  static std::vector<std::string>* sink;
  sink = &got;
  Signal<bool> show(true);
  HeadlessHost host;
  host.mount(component(
      +[](Cx&, const Signal<bool>& show) -> El {
        return show.read() ? component(+[](Cx& cx) -> El {
          cx.on_message("stage_rect", [](const Json& m) {
            sink->push_back("rect " + m.value("x", Json()).dump());
          });
          cx.on_message("go-library", [](const Json&) { sink->push_back("library"); });
          return el("div");
        })
                           : nothing();
      },
      show));
  host.post_message(Json{{"kind", "stage_rect"}, {"x", 10}});
  // A bare string is a message whose kind is the string itself.
  host.post_message("go-library");
  EXPECT_EQ(got, (std::vector<std::string>{"rect 10", "library"}));
  show.set(false);
  host.settle();
  testsupport::DiagCapture diag;
  // With the component unmounted nobody receives this kind any more, so the message is reported as
  // unknown and got stays at two entries.
  host.post_message(Json{{"kind", "stage_rect"}, {"x", 11}});
  EXPECT_EQ(got.size(), 2u);
  EXPECT_TRUE(diag.contains("unknown kind"));
}

}  // namespace
}  // namespace tv::rx
