#pragma once
// A page script as the program embeds it, evaluated (again and again, as a
// component mounting again would) in a real WebKitGTK page over a test's
// markup: what it posts is collected, and the page's window and document
// listeners and live observers are counted, so a second evaluation can be
// seen to replace the first one's.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "page_fixture.h"
#include "reactive/reactive.h"

namespace tv::testing {

using base::json::Json;

struct ScriptModel {
  std::string script;
  rx::Signal<int> evals{0};
  std::vector<rx::EvalHandle> handles;
  std::vector<Json> got;
};
inline ScriptModel* g_script = nullptr;

inline rx::Task<void> collect(rx::EvalHandle h, ScriptModel* m) {
  while (auto message = co_await h.recv()) m->got.push_back(*message);
}

// Evaluates the script once more each time `evals` grows.
inline rx::El ScriptHost(rx::Cx& cx) {
  ScriptModel* m = g_script;
  const rx::Handle self = cx.handle();
  cx.effect([m, self] {
    const int wanted = m->evals.read();
    while (static_cast<int>(m->handles.size()) < wanted) {
      rx::EvalHandle h = self.eval(m->script);
      m->handles.push_back(h);
      self.spawn(collect(h, m));
    }
  });
  return rx::el("div").id("script-host");
}

// Counts the window's and document's listeners and the live observers, so a
// second evaluation can be seen to replace the first one's.
constexpr const char* kCountListeners = R"(
  window.__net = 0; window.__obs = 0;
  const add = EventTarget.prototype.addEventListener;
  const remove = EventTarget.prototype.removeEventListener;
  EventTarget.prototype.addEventListener = function (...a) {
    if (this === window || this === document) window.__net++;
    return add.apply(this, a);
  };
  EventTarget.prototype.removeEventListener = function (...a) {
    if (this === window || this === document) window.__net--;
    return remove.apply(this, a);
  };
  for (const C of [MutationObserver, ResizeObserver]) {
    const observe = C.prototype.observe, disconnect = C.prototype.disconnect;
    C.prototype.observe = function (...a) {
      if (!this.__live) { this.__live = true; window.__obs++; }
      return observe.apply(this, a);
    };
    C.prototype.disconnect = function () {
      if (this.__live) { this.__live = false; window.__obs--; }
      return disconnect.apply(this);
    };
  }
  true)";

class ScriptPageTest : public desktop::testing::PageTest {
 protected:
  // The page starts in start(), with the markup of the test.
  void SetUp() override {}
  void start(const std::string& script, const std::string& markup) {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();  // animation frames run only in a shown window
    model_.script = script;
    ASSERT_FALSE(model_.script.empty());
    g_script = &model_;
    host_->runtime().mount(rx::component(ScriptHost));
    js(kCountListeners);
    js("const box = document.createElement('div'); box.id = 'fixture';"
       "box.innerHTML = " + Json(markup).dump() + "; document.body.appendChild(box); true");
  }
  void TearDown() override {
    PageTest::TearDown();
    g_script = nullptr;
  }
  // Evaluates the script once more and waits until it has installed itself.
  void evaluate() {
    model_.evals.set(model_.evals.peek() + 1);
    drain();
  }
  void wait_messages(std::size_t n) {
    wait_for([&] { return model_.got.size() >= n; }, 5000);
    ASSERT_GE(model_.got.size(), n);
  }
  Json listeners() { return js("[window.__net, window.__obs]"); }
  // Evaluates the script `times` more and expects the listeners and
  // observers to stay those of one copy: `added` listeners and `observers`
  // more than before the first.
  void expect_one_set_after_evaluating(int times, const Json& before, int added, int observers) {
    const Json once = listeners();
    const std::size_t wanted = model_.handles.size() + static_cast<std::size_t>(times);
    for (int i = 0; i < times; ++i) evaluate();
    wait_for([&] { return model_.handles.size() == wanted; }, 5000);
    // The stage's copy installs itself on the next animation frame.
    wait_for([&] { return listeners() == once; }, 5000);
    EXPECT_EQ(listeners(), once);
    EXPECT_EQ(once, (Json{before[0].get<int>() + added, before[1].get<int>() + observers}));
  }
  // Dispatches a pointer event at client (x, y) on the element `selector`.
  void pointer(const char* type, const std::string& selector, double x, double y = 10) {
    js("document.querySelector(" + Json(selector).dump() + ").dispatchEvent(new PointerEvent(" +
       Json(type).dump() + ", {bubbles: true, cancelable: true, clientX: " + std::to_string(x) +
       ", clientY: " + std::to_string(y) + "})); true");
  }
  // A keydown on `selector`; returns whether a handler prevented its default.
  bool key(const std::string& selector, const std::string& k, const std::string& extra = "") {
    return js("const e = new KeyboardEvent('keydown', {key: " + Json(k).dump() +
              ", bubbles: true, cancelable: true" + extra + "});"
              "document.querySelector(" + Json(selector).dump() + ").dispatchEvent(e);"
              "e.defaultPrevented") == Json(true);
  }

  ScriptModel model_;
};


}  // namespace tv::testing
