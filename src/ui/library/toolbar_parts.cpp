#include "ui/library/toolbar_parts.h"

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
  const bool on = favorites_only.read();
  return el("button")
      .cls(on ? "tb-btn active" : "tb-btn")
      .attr("title", "Favorites only")
      .on("click", [favorites_only](rx::Event&) { favorites_only.set(!favorites_only.peek()); })
      .children(el("span").cls("tb-star").text(on ? "\u2605" : "\u2606"));
}

}  // namespace tv
