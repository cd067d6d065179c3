#pragma once
// Shown texts cut to a number of characters, marked when something was cut.

#include <cstddef>
#include <string>
#include <string_view>

namespace base::text {

// `s` whole when it has at most `n` scalar values, else its first `n`
// followed by "…" (U+2026).
std::string ellipsize(std::string_view s, std::size_t n);

}  // namespace base::text
