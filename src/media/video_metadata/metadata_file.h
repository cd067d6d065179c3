#pragma once
// metadata.json in a video's metadata folder: one JSON object mapping a label
// ("Summary", "Title alternatives", "Chapters") to its text.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "media/video_metadata/metadata_field.h"

namespace tv {

// <metadata folder>/metadata.json (`metadata_dir_path`). Creates nothing.
std::filesystem::path metadata_json_path(const std::filesystem::path& video);

// The string members (label, trimmed text) in byte order of the labels;
// nothing for a missing, unreadable, non-UTF-8 or damaged file.
std::vector<std::pair<std::string, std::string>> read_video_metadata(
    const std::filesystem::path& video);

// The text of the first entry whose label is the field's label but for ASCII
// case ("title_alternatives" does not match); empty when none does.
std::string metadata_entry_text(const std::vector<std::pair<std::string, std::string>>& entries,
                                MetadataField field);

// Sets one field's entry (an existing label equal but for ASCII case keeps its
// spelling) and rewrites the file atomically under its lock, so two fields
// saved at once both stay. Non-string members are not kept. Error: the write's.
base::Status save_metadata_entry(const std::filesystem::path& video, MetadataField field,
                                 std::string_view text);

}  // namespace tv
