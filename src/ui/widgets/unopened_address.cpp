/*
 * Two signals drive the card: the desktop handler writes the address, the Copy button sets the
 * copied flag, and the render reads both. An empty address renders nothing. Close and a click on
 * the backdrop empty it again, while the handler stays installed for the next one; clicks inside
 * the card are stopped before they reach the backdrop.
 */
#include "ui/widgets/unopened_address.h"

#include <optional>
#include <string>

#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/copy_widgets.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

El UnopenedAddressDialog(rx::Cx& cx) {
  rx::Signal<std::optional<std::string>> address = cx.signal<std::optional<std::string>>();
  rx::Signal<bool> copied = cx.signal<bool>(false);
  cx.effect([address, copied] {
    desktop::set_unopened_handler([address, copied](std::string a) {
      // Without this a second address would open with the button still saying "Copied".
      copied.set(false);
      address.set(std::move(a));
    });
    // The cleanup removes the handler, so the desktop keeps no callback that writes to the signals
    // of an unmounted card.
    return [] { desktop::set_unopened_handler(nullptr); };
  });
  const auto& shown = address.read();
  if (!shown) return {};
  auto close = [address](Event&) { address.set(std::nullopt); };
  const bool is_folder = !shown->empty() && shown->front() == '/';
  // In the layer above the page, entered when it shows: after every dialog
  // already open there (the Publish dialog whose "Connect an account" found
  // no browser), so it stands over them rather than behind.
  return rx::portal_of(el("div").cls("confirm-backdrop").on("click", close).child(
      el("div").cls("confirm-card unopened-card").on("click", stop_propagation_handler).children(
          el("div").cls("confirm-title").text(is_folder ? "Open this folder yourself" : "Open this address yourself"),
          el("div").cls("confirm-message").text(
              is_folder ? "No file manager opened it. Copy its path into one."
                        : "No browser opened it. Copy the address into one."),
          el("input").cls("confirm-input unopened-address").attr("type", "text").attr("readonly", "")
              .attr("spellcheck", "false").value(*shown),
          el("div").cls("confirm-actions").children(
              el("button").cls("ghost").text("Close").on("click", close),
              el("button").cls("primary").text(copied.read() ? "Copied \u2713" : "Copy").on(
                  "click", [text = *shown, copied](Event&) {
                    copy_to_clipboard(text);
                    copied.set(true);
                  })))));
}

}  // namespace tv
