/*
 * Builds toolbar controls around signals owned by the caller: handlers capture a signal by value
 * and write to it, and the toolbar shows the new state when it renders again. The dropdown helpers
 * are plain functions from the collections to value and label pairs.
 */
#include "ui/library/toolbar_parts.h"

#include <cmath>

#include "base/encoding.h"
#include "reactive/reactive.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::el;

rx::El library_search_field(const rx::Signal<std::string>& query, const rx::Signal<std::string>& scope) {
  return rx::component(SearchField,
                       SearchFieldProps{{{"title-transcript", "Title & transcript"}, {"title", "Just titles"}},
                                        "Search", query, scope},
                       "SearchField");
}

rx::El favorites_only_button(const rx::Signal<bool>& favorites_only) {
  // Read during the render so that the star follows the signal; the click handler peeks instead,
  // taking the value at the time of the click rather than the one drawn.
  const bool on = favorites_only.read();
  return el("button")
      .cls(on ? "tb-btn active" : "tb-btn")
      .attr("title", "Favorites only")
      .on("click", [favorites_only](rx::Event&) { favorites_only.set(!favorites_only.peek()); })
      .children(el("span").cls("tb-star").text(on ? "\u2605" : "\u2606"));
}

// The zoom signal is only written here, never read, so the caller must pass a `shown` that matches
// it.
rx::El zoom_slider(const rx::Signal<double>& zoom, std::string_view min, std::string shown) {
  auto on_zoom = [zoom](rx::Event& e) {
    // The finite check is needed besides the parse, since a NaN or infinite zoom would otherwise
    // be stored. The range is not enforced here, only by the input's attributes.
    if (auto z = base::parse_double(e.value); z && std::isfinite(*z)) zoom.set(*z);
  };
  std::vector<rx::El> out;
  out.push_back(el("span").cls("tb-label").text("Zoom"));
  out.push_back(el("input")
                    .attr("type", "range")
                    .attr("min", min)
                    .attr("max", "360")
                    .attr("step", "10")
                    .value(std::move(shown))
                    .on("input", on_zoom));
  return rx::fragment(std::move(out));
}

rx::El import_button(const rx::Signal<bool>& import_dialog_open, std::string_view title) {
  return el("button")
      .cls("tb-btn primary tb-import-btn")
      .attr("title", title)
      .text("Import")
      .on("click", [import_dialog_open](rx::Event&) { import_dialog_open.set(true); });
}

// "all" and "__new__" travel in the same field as the uuids, so whoever handles the choice must
// test for them before looking up a collection. Two collections give four options.
std::vector<DropdownOption> collection_filter_options(const std::vector<Collection>& collections) {
  std::vector<DropdownOption> out{{"all", "All collections"}};
  for (const Collection& c : collections) out.push_back({c.uuid, c.name});
  out.push_back({"__new__", "+ New collection\u2026"});
  return out;
}

// There is no "all" entry here, as a clip can't be added to every collection by one choice; two
// collections give three options.
std::vector<DropdownOption> add_to_collection_options(const std::vector<Collection>& collections) {
  std::vector<DropdownOption> out{{"__new__", "+ New collection\u2026"}};
  for (const Collection& c : collections) out.push_back({c.uuid, c.name});
  return out;
}

}  // namespace tv
