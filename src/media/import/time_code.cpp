/*
 * Reads the two typed section bounds as seconds and turns them into the range to download. Each
 * text is trimmed, cut at its colons and read piece by piece, and one bad piece rejects the whole
 * time. section_from_fields treats a rejected text like a blank one, so a typo in one field leaves
 * the other bound in force.
 */
#include "media/import/time_code.h"

#include <cstdint>
#include <vector>


namespace tv {

namespace {

std::string_view trim(std::string_view s) {
  constexpr std::string_view kBlank = " \t\r\n\v\f";
  const auto first = s.find_first_not_of(kBlank);
  if (first == std::string_view::npos) return {};
  return s.substr(first, s.find_last_not_of(kBlank) - first + 1);
}

std::optional<std::uint32_t> parse_piece(std::string_view piece) {
  piece = trim(piece);
  // The sign goes after the trim, so "+5" reads as 5 while "+ 5" fails on the blank.
  if (!piece.empty() && piece.front() == '+') piece.remove_prefix(1);
  if (piece.empty()) return std::nullopt;
  std::uint64_t value = 0;
  for (char c : piece) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
    // Checked after each digit, so the 64-bit value stays far from wrapping however long the piece
    // is.
    if (value > UINT32_MAX) return std::nullopt;
  }
  return static_cast<std::uint32_t>(value);
}

}  // namespace

std::optional<double> parse_time_code(std::string_view text) {
  text = trim(text);
  if (text.empty()) return std::nullopt;
  std::vector<std::uint32_t> pieces;
  for (std::size_t start = 0;;) {
    const auto colon = text.find(':', start);
    auto piece = parse_piece(text.substr(start, colon == std::string_view::npos ? text.npos : colon - start));
    // An empty piece fails too, so "5:" and "1::30" are both rejected.
    if (!piece) return std::nullopt;
    pieces.push_back(*piece);
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  switch (pieces.size()) {
    case 1:
      return double(pieces[0]);
    case 2:
      if (pieces[1] > 59) return std::nullopt;
      // "90:30" gives 90 * 60 + 30 = 5430; working in double keeps large minute counts from
      // wrapping in 32 bits.
      return double(pieces[0]) * 60 + pieces[1];
    case 3:
      if (pieces[1] > 59 || pieces[2] > 59) return std::nullopt;
      return double(pieces[0]) * 3600 + double(pieces[1]) * 60 + pieces[2];
    default:
      return std::nullopt;
  }
}

std::optional<DownloadSection> section_from_fields(std::string_view from_text,
                                                   std::string_view to_text) {
  const auto from = parse_time_code(from_text);
  const auto to = parse_time_code(to_text);
  if (from && to) {
    if (*to > *from) return DownloadSection{*from, *to};
    return std::nullopt;
  }
  if (from) return DownloadSection{*from, std::nullopt};
  // An end of 0 with no start would be an empty range, so it falls through to no section.
  if (to && *to > 0) return DownloadSection{0.0, *to};
  return std::nullopt;
}

}  // namespace tv
