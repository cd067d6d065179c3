#pragma once
// The two controls every library toolbar starts with: the search box with
// its title-or-transcript scope, and the favourites-only toggle.

#include <string>

#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

rx::El library_search_field(const rx::Signal<std::string>& query, const rx::Signal<std::string>& scope);
rx::El favorites_only_button(const rx::Signal<bool>& favorites_only);

}  // namespace tv
