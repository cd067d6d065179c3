/*
 * Builds both modal cards on one frame: dialog_card receives a finished body and confirm button
 * and adds the title, the cancel button and the backdrop. The confirmation keeps no state. The
 * prompt holds the typed text in a signal, which decides whether its button is enabled and
 * supplies what that button submits.
 */
#include "ui/widgets/dialogs.h"

#include <string>

#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The backdrop (a click on it cancels) holding the card: its title, the
// body, then the cancel and confirm buttons.
El dialog_card(const std::string& title, El body, const std::string& cancel_label,
               const rx::Callback<void()>& on_cancel, El confirm) {
  // The card sits inside the backdrop, so without the stop a click on the confirm button would
  // bubble up and call on_cancel as well.
  El card =
      el("div")
          .cls("confirm-card")
          .on("click", stop_propagation_handler)
          .children(el("div").cls("confirm-title").text(title), std::move(body),
                    el("div").cls("confirm-actions").children(
                        el("button").cls("ghost").text(cancel_label).on(
                            "click", [on_cancel](Event&) { on_cancel(); }),
                        std::move(confirm)));
  return el("div")
      .cls("confirm-backdrop")
      .on("click", [on_cancel](Event&) { on_cancel(); })
      .child(std::move(card));
}

}  // namespace

El ConfirmDialog(rx::Cx&, const ConfirmDialogProps& p) {
  auto on_confirm = p.on_confirm;
  return dialog_card(p.title, el("div").cls("confirm-message").text(p.message), p.cancel_label,
                     p.on_cancel,
                     el("button")
                         .cls(p.danger ? "danger" : "primary")
                         .text(p.confirm_label)
                         .on("click", [on_confirm](Event&) { on_confirm(); }));
}

El PromptDialog(rx::Cx& cx, const PromptDialogProps& p) {
  rx::Signal<std::string> text = cx.signal<std::string>("");
  // Reading the signal here renders the prompt again as the text changes, which keeps the disabled
  // flag current.
  const bool blank = base::text::trim(text.read()).empty();
  auto on_confirm = p.on_confirm;
  // Shared by the button and the input's commit. The disabled flag covers only the button, so
  // blank text is turned away here too; " Trip " reaches the callback as "Trip".
  auto submit = [on_confirm](const std::string& raw) {
    std::string trimmed(base::text::trim(raw));
    if (!trimmed.empty()) on_confirm(std::move(trimmed));
  };
  UncontrolledInputProps input;
  input.cls = "confirm-input";
  input.placeholder = p.placeholder;
  input.autofocus = true;
  input.on_input = cx.callback<void(std::string)>([text](std::string t) { text.set(std::move(t)); });
  input.on_commit = cx.callback<void(std::string)>(submit);
  return dialog_card(p.title, rx::component(UncontrolledInput, std::move(input), "UncontrolledInput"),
                     p.cancel_label, p.on_cancel,
                     el("button")
                         .cls("primary")
                         .flag("disabled", blank)
                         .text(p.confirm_label)
                         .on("click", [text, submit](Event&) { submit(text.peek()); }));
}

}  // namespace tv
