/*
 * Maps each generated field to its names and default limit through one static table indexed by the
 * enum value. The public functions each read one column of the row that names() picks.
 */
#include "media/video_metadata/metadata_field.h"

namespace tv {

namespace {

struct FieldNames {
  std::string_view key, label, feature, tool;
  std::uint32_t default_limit;
};

const FieldNames& names(MetadataField field) {
  // Row order must follow the enum's values 0, 1 and 2; a new field needs its row in the same
  // position and a wider bound below.
  static const FieldNames kNames[] = {
      {"summary", "Summary", "summary", "video_summary", 350},
      {"title_alternatives", "Title alternatives", "title-alternatives",
       "video_title_alternatives", 70},
      {"chapters", "Chapters", "chapters", "video_chapters", 8},
  };
  const auto i = static_cast<std::size_t>(field);
  // A value outside the enum gets the Summary row instead of reading past the table.
  return kNames[i < 3 ? i : 0];
}

}  // namespace

std::string_view metadata_field_key(MetadataField field) { return names(field).key; }
std::string_view metadata_field_label(MetadataField field) { return names(field).label; }
std::uint32_t metadata_default_limit(MetadataField field) { return names(field).default_limit; }
std::string_view metadata_feature_id(MetadataField field) { return names(field).feature; }
std::string_view metadata_tool_name(MetadataField field) { return names(field).tool; }

}  // namespace tv
