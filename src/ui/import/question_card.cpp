/*
 * Stacks the title, the message, the caller's controls and a row of buttons into one card, taking
 * over the passed elements by moving them.
 */
#include "ui/import/question_card.h"

#include <utility>

#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"

namespace tv {

using rx::El;
using rx::el;

El question_card(const std::string& title, const std::string& message, std::vector<El> controls,
                 std::vector<El> buttons, const rx::Callback<void()>& on_dismiss) {
  std::vector<El> parts;
  parts.push_back(el("div").cls("confirm-title").text(title));
  parts.push_back(el("div").cls("confirm-message").text(message));
  for (El& c : controls) parts.push_back(std::move(c));
  parts.push_back(el("div").cls("confirm-actions").children_list(std::move(buttons)));
  // The card is a child of the backdrop, so without its own handler a click on a control would
  // bubble up and dismiss the question.
  return el("div")
      .cls("confirm-backdrop")
      .on("click", [on_dismiss](rx::Event&) { on_dismiss(); })
      .child(el("div")
                 .cls("confirm-card")
                 .on("click", stop_propagation_handler)
                 .children_list(std::move(parts)));
}

}  // namespace tv
