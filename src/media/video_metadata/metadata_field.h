#pragma once
// The three generated texts of a video and what names each of them: its key
// in settings and file names, its label in metadata.json, its default limit,
// and the names the generator sends with its chat calls.

#include <cstdint>
#include <string_view>

namespace tv {

enum class MetadataField : std::uint8_t { Summary = 0, TitleAlternatives = 1, Chapters = 2 };

inline constexpr MetadataField kMetadataFields[] = {
    MetadataField::Summary, MetadataField::TitleAlternatives, MetadataField::Chapters};

// "summary", "title_alternatives", "chapters": settings member, custom
// instruction file name and log tag.
std::string_view metadata_field_key(MetadataField field);
// "Summary", "Title alternatives", "Chapters": the member in metadata.json.
std::string_view metadata_field_label(MetadataField field);
// 350 characters, 70 characters per title, 8 chapters.
std::uint32_t metadata_default_limit(MetadataField field);
// "summary", "title-alternatives", "chapters": sent as the feature header.
std::string_view metadata_feature_id(MetadataField field);
// "video_summary", "video_title_alternatives", "video_chapters".
std::string_view metadata_tool_name(MetadataField field);

}  // namespace tv
