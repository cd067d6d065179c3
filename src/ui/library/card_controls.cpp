/*
 * Builds two controls that stop the click before running the caller's callback. Neither stores its
 * state: the caller passes the current value at each render, and the callback reports only the
 * click (with Shift for the box), not a new value.
 */
#include "ui/library/card_controls.h"

#include <utility>

#include "reactive/event.h"

namespace tv {

using rx::El;
using rx::el;

El card_checkbox(bool selected, std::function<void(bool shift)> on_click) {
  return el("input")
      .cls("card-checkbox")
      .attr("type", "checkbox")
      .checked(selected)
      .on("click", [on_click = std::move(on_click)](rx::Event& e) {
        e.stop_propagation();
        on_click(e.shift);
      });
}

El card_star(bool favorite, std::string title, std::function<void()> on_click) {
  return el("button")
      .cls(favorite ? "card-star fav" : "card-star")
      .attr("title", std::move(title))
      .text(favorite ? "\u2605" : "\u2606")
      .on("click", [on_click = std::move(on_click)](rx::Event& e) {
        e.stop_propagation();
        on_click();
      });
}

}  // namespace tv
