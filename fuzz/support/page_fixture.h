#pragma once
// A small mounted page for the page-message targets: elements with the
// listeners real screens use, a message subscriber and an open script
// channel, so that every kind of message has somewhere to go. A fresh page per
// input keeps one input from changing what the next one meets.

#include <string>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv::fuzz {

inline rx::El fuzz_page(rx::Cx& cx) {
  static std::string sink;
  cx.on_message("stage_rect", [](const base::json::Json& m) { sink = m.dump(); });
  (void)cx.eval("send(1)");
  auto keep = [](rx::Event& e) {
    sink = e.type + e.value + e.key + e.text;
    for (const auto& f : e.files) sink += f.name + (f.bytes ? *f.bytes : std::string());
  };
  cx.on_document("keydown", keep);
  cx.on_document("paste", keep);
  cx.on_document("drop", keep, rx::kPreventDefault);
  return rx::el("div")
      .on("click", keep)
      .on("mouseleave", keep)
      .children(rx::el("button").on("click", keep).on("pointerdown", keep).text("go"),
                rx::portal_of(rx::el("div").on("click", keep).on("wheel", keep).text("layer")),
                rx::el("input").on("input", keep).on("keydown", keep).on("change", keep),
                rx::el("div").on("drop", keep, rx::kPreventDefault).on("paste", keep),
                rx::el("span").on("click", [](rx::Event& e) { e.stop_propagation(); }));
}

// Mounts the page, hands it `raw` as the page's script would, and lets
// everything it started run.
inline void deliver_to_fresh_page(std::string_view raw) {
  rx::headless::HeadlessHost host;
  host.mount(rx::component(fuzz_page, "FuzzPage"));
  host.runtime().deliver(raw);
  host.settle();
}

}  // namespace tv::fuzz
