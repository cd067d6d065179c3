#pragma once
// The controls the library toolbars share: the search box with its
// title-or-transcript scope, the favourites-only toggle, the zoom slider, the
// Import button, and the options of the collection dropdowns.

#include <string>
#include <string_view>
#include <vector>

#include "app/collections.h"
#include "reactive/callback.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

rx::El library_search_field(const rx::Signal<std::string>& query, const rx::Signal<std::string>& scope);
rx::El favorites_only_button(const rx::Signal<bool>& favorites_only);

// "Zoom" and a range from `min` to 360 in steps of 10 showing `shown`; an
// input that parses as a finite number is stored, anything else ignored.
rx::El zoom_slider(const rx::Signal<double>& zoom, std::string_view min, std::string shown);

// The primary "Import" button, opening the import dialog.
rx::El import_button(const rx::Signal<bool>& import_dialog_open, std::string_view title);

// "All collections", one option per collection, "+ New collection…" last.
std::vector<DropdownOption> collection_filter_options(const std::vector<Collection>& collections);
// "+ New collection…" first, then one option per collection.
std::vector<DropdownOption> add_to_collection_options(const std::vector<Collection>& collections);

// Callbacks made once, outside a render, for the panes' per-root sets.
template <class F>
rx::Callback<void()> action(F f) {
  return rx::Callback<void()>::of(std::move(f));
}
template <class F>
rx::Callback<void(std::string)> choice(F f) {
  return rx::Callback<void(std::string)>::of(std::move(f));
}

}  // namespace tv
