/*
 * Builds small pieces of pane markup purely from the arguments given: no signal is created here,
 * so a different count, caption or title shows only when the caller renders again. The bulk bar
 * acts on nothing itself and passes its clicks to the caller's callbacks.
 */
#include "ui/widgets/chrome.h"

#include <fmt/format.h>

#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

El BulkActionBar(rx::Cx&, const BulkActionBarProps& p) {
  if (p.count == 0) return rx::nothing();
  const std::string label = p.count == 1 ? fmt::format("1 {} selected", p.noun)
                                         : fmt::format("{} {} selected", p.count, p.noun_plural);
  // The click handlers run after this call has returned, so they capture copies of the callbacks
  // instead of the props reference.
  auto on_clear = p.on_clear;
  auto on_delete = p.on_delete;
  return el("div")
      .cls("scenes-toolbar bulk-bar")
      .children(el("span").cls("scenes-count").text(label),
                el("div").cls("bulk-bar-slot").child(p.children),
                el("button").cls("ghost").text("Cancel").on("click",
                                                            [on_clear](Event&) { on_clear(); }),
                el("button")
                    .cls("danger")
                    .text(fmt::format("Delete {}", p.count))
                    .on("click", [on_delete](Event&) { on_delete(); }));
}

El ChromeFooter(rx::Cx&, const ChromeFooterProps& p) {
  return el("div").cls(p.pinned ? "chrome-footer is-pinned" : "chrome-footer").text(p.text);
}

El coming_soon_pane(std::string_view title) {
  return el("div").cls("home-pane").children(el("h2").text(title),
                                             el("p").cls("muted").text("Coming soon."));
}

}  // namespace tv
