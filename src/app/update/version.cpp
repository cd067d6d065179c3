/*
 * Turns version texts into lists of numbers and compares those, so 0.10.3 ranks below 0.10.29
 * although its text sorts after it.
 */
#include "app/update/version.h"

#include <algorithm>
#include <limits>

namespace tv {

std::vector<std::uint32_t> version_numbers(std::string_view version) {
  std::vector<std::uint32_t> out;
  while (true) {
    const auto dot = version.find('.');
    std::string_view piece = version.substr(0, dot);
    if (piece.starts_with('+')) piece.remove_prefix(1);
    std::uint64_t value = 0;
    bool ok = !piece.empty();
    for (char c : piece) {
      if (c < '0' || c > '9') {
        ok = false;
        break;
      }
      value = value * 10 + static_cast<std::uint64_t>(c - '0');
      // Checked after each digit, so the 64-bit value cannot wrap however long the piece is.
      if (value > std::numeric_limits<std::uint32_t>::max()) {
        ok = false;
        break;
      }
    }
    if (ok) out.push_back(static_cast<std::uint32_t>(value));
    if (dot == std::string_view::npos) break;
    version.remove_prefix(dot + 1);
  }
  return out;
}

bool is_newer_version(std::string_view candidate, std::string_view current) {
  const auto theirs = version_numbers(candidate);
  if (theirs.empty()) return candidate > current;
  const auto ours = version_numbers(current);
  // Ours must sort before theirs: against {0, 10, 29}, "0.11" wins at the second number, and an
  // equal list is not newer.
  return std::lexicographical_compare(ours.begin(), ours.end(), theirs.begin(), theirs.end());
}

}  // namespace tv
