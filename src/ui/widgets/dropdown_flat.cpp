/*
 * Draws a select-like control whose only own state is whether the menu is open. The chosen value
 * belongs to the parent: picking an item calls on_change, and the trigger label and check mark
 * move only when new props arrive. While open, a backdrop is added next to the menu so that a
 * click on it closes the menu without a choice.
 */
#include "ui/widgets/dropdown_flat.h"

#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

std::string dropdown_trigger_text(const DropdownFlatProps& p) {
  // The first option with the value wins; a value matching no option falls back to the
  // placeholder, then to empty text.
  for (const DropdownOption& o : p.options)
    if (o.value == p.value) return o.label;
  return p.placeholder.value_or("");
}

El DropdownFlat(rx::Cx& cx, const DropdownFlatProps& p) {
  rx::Signal<bool> open = cx.signal<bool>(false);
  const bool is_open = open.read();
  const bool disabled = p.disabled;

  const char* trigger_class =
      disabled ? "dd-trigger disabled" : (is_open ? "dd-trigger open" : "dd-trigger");
  El root = el("div").cls("dd");
  root.child(el("button")
                 .cls(trigger_class)
                 .flag("disabled", disabled)
                 .attr("title", p.title.value_or(""))
                 .style(p.width ? "width: " + *p.width + ";" : std::string())
                 .on("click",
                     [open, disabled](Event&) {
                       if (!disabled) open.set(!open.peek());
                     })
                 .children(el("span").cls("dd-trigger-label").text(dropdown_trigger_text(p)),
                           el("span").cls("dd-trigger-caret").text("▾")));
  if (!is_open) return root;

  root.child(el("div").cls("dd-backdrop").on("click", [open](Event&) { open.set(false); }));
  std::vector<El> items;
  items.reserve(p.options.size());
  auto on_change = p.on_change;
  for (const DropdownOption& o : p.options) {
    const bool selected = o.value == p.value;
    // Disabled outranks selected for the styling, yet a disabled option that holds the current
    // value still gets its check mark below.
    const char* cls = o.disabled ? "dd-item disabled" : (selected ? "dd-item selected" : "dd-item");
    items.push_back(el("button")
                        .cls(cls)
                        .flag("disabled", o.disabled)
                        .on("click",
                            [open, on_change, value = o.value, off = o.disabled](Event&) {
                              if (off) return;
                              // Called for the already selected option too, so the parent may
                              // receive the value it has.
                              on_change(value);
                              open.set(false);
                            })
                        .children(el("span").cls("dd-item-check").text(selected ? "✓" : ""),
                                  el("span").cls("dd-item-label").text(o.label)));
  }
  root.child(el("div").cls("dd-menu").children_list(std::move(items)));
  return root;
}

}  // namespace tv
