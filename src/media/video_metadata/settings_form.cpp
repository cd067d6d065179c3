/*
 * Maps a field to its slider range, turns typed text into a value within that range, and saves a
 * dialog through the workspace settings.
 */
#include "media/video_metadata/settings_form.h"

#include <algorithm>

#include "media/video_metadata/metadata_lists.h"
#include "media/video_metadata/metadata_settings.h"

namespace tv {

SliderBounds metadata_slider_bounds(MetadataField field) {
  switch (field) {
    case MetadataField::Summary: return {"Length", 100, 1500, 10};
    case MetadataField::TitleAlternatives: return {"Length", 10, 100, 5};
    case MetadataField::Chapters: return {"Topics", 3, 20, 1};
  }
  return {"Length", 0, 0, 1};
}

std::optional<std::uint32_t> metadata_slider_value(MetadataField field, std::string_view text) {
  const auto value = parse_plus_u32(text);
  if (!value) return std::nullopt;
  const SliderBounds b = metadata_slider_bounds(field);
  // Out-of-range input is pulled to the nearest bound, not refused: 5000 for Summary becomes 1500.
  // The step is not applied, so 123 stays 123.
  return std::clamp(*value, b.min, b.max);
}

void save_metadata_settings(MetadataField field, std::string_view shown_instructions,
                            std::string_view prompt, std::uint32_t length) {
  if (prompt != shown_instructions) (void)reset_metadata_prompt(field, prompt);
  (void)write_metadata_field_limit(field, length);
}

}  // namespace tv
