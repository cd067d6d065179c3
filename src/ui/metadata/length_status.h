#pragma once
// How long a generated text is against its field's limit: the summary's
// character count, or each title alternative with its own count and copy
// button. Counts are Unicode scalar values.

#include <cstdint>
#include <string_view>

#include "media/video_metadata/metadata_field.h"
#include "reactive/element.h"

namespace tv {

// Summary and title alternatives; chapters give nothing.
rx::El length_status(MetadataField field, std::string_view text, std::uint32_t limit);

}  // namespace tv
