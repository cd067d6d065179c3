#pragma once
// The clip-title prompt documents, one per language (header for maintainers,
// then a body ending in the "{transcript}" placeholder).

#include <optional>
#include <string_view>

namespace tv {

// "fr", "de" and "es" exactly (two bytes, case-sensitive) have their own
// document; anything else, or no language, gets English.
std::string_view clip_title_prompt_document(std::optional<std::string_view> language);

}  // namespace tv
