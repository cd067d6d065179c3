#pragma once
// Numbers typed into the editor's fields and sliders: a decimal float with an
// optional leading '+' (also "inf" and "nan", which callers judge), the
// whole text or nothing.

#include <charconv>
#include <optional>
#include <string_view>

namespace tv {

template <class T>
std::optional<T> parse_float_field(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return std::nullopt;
  T v{};
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return v;
}

}  // namespace tv
