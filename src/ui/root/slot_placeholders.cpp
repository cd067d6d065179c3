// Stand-ins for the widgets and the sidebar until their own folders define
// them. Each draws the least that lets the window work and be tested; remove
// an entry when its real definition lands.

#include <utility>

#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/root/slots.h"

namespace tv {

using rx::El;
using rx::el;

// Empty, yet it must be a complete type here, because use_sidebar_state constructs one with
// make_shared.
struct SidebarState {};

// The state is made inside cx.once because this hook runs on every render, and a plain make_shared
// in the body would allocate a new state each time.
std::shared_ptr<SidebarState> use_sidebar_state(rx::Cx& cx, const SidebarInputs&) {
  return cx.once([] { return std::make_shared<SidebarState>(); });
}

// The width is taken with read(), not peek(), so a change of width draws the pane again.
El sidebar_pane(const SidebarInputs& in, SidebarState&) {
  return el("div")
      .cls("sidebar")
      .attr("style", "width: " + std::to_string(in.sidebar_width.read()) + "px;");
}

El coming_soon_pane(std::string_view title) {
  return el("div").cls("home-pane").children(el("h2").text(std::string(title)),
                                             el("p").cls("muted").text("Coming soon."));
}

// The callback and the clip are copied into the click handler, which outlives the props reference.
// The clip's text is shown only when the title is absent; a title that is present but empty stays
// empty.
El HomeClipCard(rx::Cx&, const HomeClipCardProps& p) {
  auto open = p.on_open;
  Clip clip = p.clip;
  return el("div")
      .cls("scene-card home-clip-card")
      .on("click", [open, clip](rx::Event&) { open(clip); })
      .children(el("div").cls("scene-title").text(p.clip.title.value_or(p.clip.text)));
}

El CopyableTitle(rx::Cx&, const CopyableTitleProps& p) {
  return el("span").cls("open-title").text(p.title);
}

// A click on the backdrop cancels. The card stops its own clicks from bubbling there; without
// that, pressing the confirm button would run confirm and then cancel as well.
El ConfirmDialog(rx::Cx&, const ConfirmDialogProps& p) {
  auto cancel = p.on_cancel;
  auto confirm = p.on_confirm;
  return el("div")
      .cls("confirm-backdrop")
      .on("click", [cancel](rx::Event&) { cancel(); })
      .children(el("div")
                    .cls("confirm-card")
                    .on("click", stop_propagation_handler)
                    .children(el("div").cls("confirm-title").text(p.title),
                              el("p").text(p.message),
                              el("div").cls("confirm-actions").children(
                                  el("button").text(p.cancel_label).on(
                                      "click", [cancel](rx::Event&) { cancel(); }),
                                  el("button")
                                      .cls(p.danger ? "danger" : "primary")
                                      .text(p.confirm_label)
                                      .on("click", [confirm](rx::Event&) { confirm(); }))));
}

}  // namespace tv
