#pragma once
// UTF-8 text helpers on ICU: full lower-casing, White_Space trim and split,
// character classes, counting scalar values, lossy decoding.

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace base::text {

// Full Unicode lower-casing (ICU root locale; "İ" becomes "i̇", "ẞ" becomes "ß").
std::string to_lower(std::string_view s);
std::string to_upper(std::string_view s);

bool is_white_space(char32_t c);    // Unicode White_Space
bool is_alphabetic(char32_t c);     // Unicode Alphabetic
bool is_numeric(char32_t c);        // general category N*
bool is_alphanumeric(char32_t c);   // is_alphabetic || is_numeric

// Trims Unicode White_Space at both ends (or one end).
std::string_view trim(std::string_view s);
std::string_view trim_start(std::string_view s);
std::string_view trim_end(std::string_view s);

// Splits on runs of White_Space, dropping empty pieces.
std::vector<std::string_view> split_white_space(std::string_view s);

// Number of Unicode scalar values (invalid bytes count one each).
std::size_t count_chars(std::string_view s);

// Decodes to scalar values; invalid sequences become U+FFFD.
std::u32string decode(std::string_view s);
std::string encode(std::u32string_view s);
std::string encode(char32_t c);

bool is_valid_utf8(std::string_view s);
// Replaces invalid sequences with U+FFFD.
std::string lossy_utf8(std::string_view bytes);

// `s` fit for a terminal: control characters (C0, DEL and C1, U+0080 to
// U+009F) and bytes that are not part of valid UTF-8 become "\xNN" (the
// character's or the byte's value); all other text stays as it is.
std::string escape_controls(std::string_view s);

// The first `n` scalar values of `s`.
std::string_view take_chars(std::string_view s, std::size_t n);

// A stable sort by the lower-cased text `text_of` gives for each item (byte
// order of the lower-cased UTF-8). Each text is lower-cased once, not at
// every comparison.
template <class T, class TextOf>
void stable_sort_by_lower(std::vector<T>& items, TextOf text_of, bool descending = false) {
  std::vector<std::string> lower;
  lower.reserve(items.size());
  for (const T& item : items) lower.push_back(to_lower(text_of(item)));
  std::vector<std::size_t> order(items.size());
  for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
    return descending ? lower[b] < lower[a] : lower[a] < lower[b];
  });
  std::vector<T> sorted;
  sorted.reserve(items.size());
  for (std::size_t i : order) sorted.push_back(std::move(items[i]));
  items = std::move(sorted);
}

}  // namespace base::text
