#pragma once
// Images on their way into an X post: re-encoded when too large for an
// upload, and turned into data addresses for previews. Both block.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"

namespace tv {

// The path to upload: the given one when it is small enough (or cannot be
// re-encoded), else a JPEG of it that fits. Never fails.
std::filesystem::path prepare_x_upload_image(const std::filesystem::path& image);

// The ImageMagick decoder for a lower-case extension, named rather than
// sniffed, so a file is read as what its name says or not at all.
std::optional<std::string_view> image_coder_for(std::string_view lower_ext);

// "data:{mime};base64,{data}", or an empty text for a file over the preview
// limit. Error "read image for preview" when the file cannot be read.
base::Result<std::string> image_preview_data_url(const std::filesystem::path& image);

}  // namespace tv
