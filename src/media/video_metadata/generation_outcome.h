#pragma once
// Why the last generation of a video's metadata field stored nothing. The
// generator's outcome is the stored text; a run that keeps the old one
// (the model down, every answer refused) would look like a success, so the
// metadata view reads this to say what failed. Kept for this run of the
// program only.

#include <filesystem>
#include <optional>
#include <string>

#include "media/video_metadata/metadata_field.h"

namespace tv {

void note_generation_failure(const std::filesystem::path& video, MetadataField field, std::string why);
void clear_generation_failure(const std::filesystem::path& video, MetadataField field);
std::optional<std::string> generation_failure(const std::filesystem::path& video, MetadataField field);

}  // namespace tv
