/*
 * Provides a text box that is seeded once and then reports its edits through callbacks, and a
 * search field built on it. The box keeps the latest text in a shared cell, which its blur and key
 * handlers read. The search field writes edits to the caller's query signal and empties its box by
 * changing the child's key; an optional dropdown sets the scope signal.
 */
#include "ui/widgets/text_input.h"

#include <memory>
#include <string>

#include "reactive/reactive.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

El UncontrolledInput(rx::Cx& cx, const UncontrolledInputProps& p) {
  // The seed is what the element was created with; later initial values
  // never reach the page.
  const std::string& seed = cx.once([&] { return p.initial_value; });
  // Each text handler holds a share of this string, so a commit sends what the last input event
  // stored.
  std::shared_ptr<std::string> current = cx.cell<std::string>(p.initial_value);
  rx::Ref box = cx.ref();
  const bool autofocus = p.autofocus;
  cx.effect([box, autofocus] {
    // The attribute alone focuses nothing in an element added after load.
    if (autofocus) box.focus();
  });

  El field = el(p.multiline ? "textarea" : "input");
  field.cls(p.cls.value_or(""));
  if (!p.multiline) field.attr("type", p.input_type);
  field.attr("placeholder", p.placeholder.value_or(""));
  field.attr("title", p.title.value_or(""));
  if (p.multiline && p.rows) field.attr("rows", std::to_string(*p.rows));
  field.flag("autofocus", p.autofocus)
      .attr("spellcheck", p.spellcheck ? "true" : "false")
      .default_value(seed)
      .ref(box);

  const bool multiline = p.multiline;
  // Copied out of the props so that the handlers do not refer to `p` after this call has returned.
  auto on_input = p.on_input;
  auto on_commit = p.on_commit;
  auto on_escape = p.on_escape;
  auto on_enter = p.on_enter;
  field.on("input",
           [current, on_input](Event& e) {
             *current = e.value;
             on_input(*current);
           })
      .on("blur", [current, on_commit](Event&) { on_commit(*current); })
      .on("keydown", [current, on_commit, on_escape, on_enter, multiline](Event& e) {
        // In a textarea Enter stays a line break. In a single-line box the commit runs before
        // on_enter, and a later blur commits again, so on_commit can receive the same text twice.
        if (e.key == "Enter" && !multiline) {
          on_commit(*current);
          on_enter(*current);
        } else if (e.key == "Escape") {
          on_escape();
        }
      });
  return field;
}

El SearchField(rx::Cx& cx, const SearchFieldProps& p) {
  // Bumped by Escape: a new key makes a fresh, empty box.
  rx::Signal<int> generation = cx.signal<int>(0);
  const int gen = generation.read();
  rx::Signal<std::string> query = p.query;
  rx::Signal<std::string> scope = p.scope;
  rx::Handle self = cx.handle();

  auto on_input = cx.callback<void(std::string)>([query](std::string text) { query.set(text); });
  auto on_escape = cx.callback<void()>([query, generation, self] {
    // Cleared by hand, since replacing the box is no edit by the user and raises no input event.
    query.set("");
    generation.set(generation.peek() + 1);
    self.run_script("document.activeElement && document.activeElement.blur();");
  });
  auto on_scope = cx.callback<void(std::string)>([scope](std::string v) { scope.set(v); });

  UncontrolledInputProps input;
  input.cls = "search-field-input";
  input.placeholder = p.placeholder;
  // Only the first box starts from the query; those made after Escape start empty.
  input.initial_value = gen == 0 ? query.peek() : std::string();
  input.on_input = on_input;
  input.on_escape = on_escape;

  El box = el("div").cls("search-field");
  // The key goes from "q0" to "q1" on the first Escape. Typing leaves it unchanged, so edits do
  // not replace the box.
  box.child(rx::component(UncontrolledInput, std::move(input), "UncontrolledInput")
                .key("q" + std::to_string(gen)));
  // Without scope options the field is the box alone and the scope signal is not read.
  if (!p.scope_options.empty()) {
    DropdownFlatProps dd;
    dd.value = scope.read();
    for (const auto& [value, label] : p.scope_options) dd.options.push_back({value, label, false});
    dd.title = "Search scope";
    dd.on_change = on_scope;
    box.child(rx::component(DropdownFlat, std::move(dd), "DropdownFlat"));
  }
  return box;
}

}  // namespace tv
