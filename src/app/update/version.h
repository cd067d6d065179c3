#pragma once
// The program's version and the rule that says whether a released version is
// newer than it.

#include <cstdint>
#include <string_view>
#include <vector>

namespace tv {

// The version this build is; the About box shows it too.
inline constexpr std::string_view kAppVersion = "0.10.29";

// The numbers of a version text: the pieces between dots that are unsigned
// 32-bit decimal numbers (one leading '+' allowed); other pieces are dropped.
std::vector<std::uint32_t> version_numbers(std::string_view version);

// True when `candidate` is newer than `current`: number by number, a longer
// list winning a tie; when `candidate` has no number at all, by bytes.
bool is_newer_version(std::string_view candidate, std::string_view current = kAppVersion);

}  // namespace tv
