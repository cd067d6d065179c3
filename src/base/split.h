#pragma once
// Splitting a text at a separator, keeping empty pieces.

#include <string_view>
#include <vector>

namespace base {

// The pieces of `s` between each `sep`, empty ones kept: "a,,b" gives three
// pieces, "" gives one empty piece. The pieces view `s`.
std::vector<std::string_view> split(std::string_view s, char sep);

}  // namespace base
