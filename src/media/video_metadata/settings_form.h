#pragma once
// The values of a field's settings dialog: its slider, and what a save
// stores.

#include <cstdint>
#include <optional>
#include <string_view>

#include "media/video_metadata/metadata_field.h"

namespace tv {

struct SliderBounds {
  std::string_view label;  // "Length", or "Topics" for chapters
  std::uint32_t min = 0;
  std::uint32_t max = 0;
  std::uint32_t step = 1;
};

SliderBounds metadata_slider_bounds(MetadataField field);

// The slider's input text as a value within the field's bounds; nothing (the
// event is ignored) unless it is an unsigned 32-bit decimal with at most one
// leading "+".
std::optional<std::uint32_t> metadata_slider_value(MetadataField field, std::string_view text);

// Stores the dialog's limit, and its instructions only when the user changed
// them from the ones shown: the dialog shows the built-in English text when
// there is no override, and writing that back would force English on videos
// of every language. Changed text that is blank removes the override.
// Errors are ignored, as the dialog closes and regenerates either way.
void save_metadata_settings(MetadataField field, std::string_view shown_instructions,
                            std::string_view prompt, std::uint32_t length);

}  // namespace tv
