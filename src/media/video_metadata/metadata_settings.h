#pragma once
// Per-workspace settings of the generated texts: each field's limit in
// preferences/metadata_settings.json and its custom instructions in
// preferences/metadata_prompt_{key}.md, with the built-in instructions (four
// languages) used whenever no custom text is set.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "media/video_metadata/metadata_field.h"

namespace tv {

// The settings file of the current workspace (its preferences folder made);
// nothing while signed out.
std::optional<std::filesystem::path> metadata_settings_path();

// The stored limit when it is a non-negative JSON integer (clamped to 32
// bits); the field's default for anything else, a missing or damaged file,
// or no workspace.
std::uint32_t metadata_field_limit(MetadataField field);

// Stores one field's limit, keeping the file's other members (a missing or
// damaged file counts as an empty object). Errors: "no workspace", the write's.
base::Status write_metadata_field_limit(MetadataField field, std::uint32_t limit);

// preferences/metadata_prompt_{key}.md of the current workspace (the folder
// made); nothing while signed out.
std::optional<std::filesystem::path> metadata_prompt_path(MetadataField field);

// The custom instructions, trimmed, when they are not blank; else the
// built-in text for the language: "fr", "de", "es" exactly, English for any
// other code or none.
std::string metadata_instructions(MetadataField field, std::optional<std::string_view> language);

// A text that is not blank becomes the custom instructions as given; a blank
// one removes them. Errors: "no workspace", the write's or the removal's.
base::Status reset_metadata_prompt(MetadataField field, std::string_view text);

}  // namespace tv
