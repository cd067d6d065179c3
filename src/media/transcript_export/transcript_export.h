#pragma once
// What a transcript export holds, gathered once from the transcript, the
// speaker names and the video's record, and the pieces every format shares.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/library/video_info.h"

namespace tv {

struct ExportParagraph {
  std::string text;                    // the paragraph's words joined by one space
  std::optional<std::string> speaker;  // display name; none when the transcript has no speakers
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;

  bool operator==(const ExportParagraph&) const = default;
};

struct TranscriptExport {
  std::optional<std::uint64_t> imported_at_unix;
  std::optional<std::string> heading;
  std::optional<std::string> source_file;
  std::optional<std::string> source_url;
  std::vector<ExportParagraph> paragraphs;
  std::string file_stem = "transcript";
};

// Heading, source, import time and file stem from the video's record (all
// absent when info.json is missing), with no paragraphs yet. A blank title
// counts as absent: it would name the file ".txt", a hidden file.
TranscriptExport transcript_export_header(const std::filesystem::path& video,
                                          const std::optional<VideoInfo>& info);

// "{YYYY}-{MM}-{DD} {hh}:{mm}" in UTC.
std::string export_imported_date(std::uint64_t unix_secs);

// "01:02:03,004" (SubRip) and "01:02:03.004" (WebVTT); hours are not wrapped
// at a day and a time below zero prints as zero.
std::string subrip_time(std::int64_t ms);
std::string webvtt_time(std::int64_t ms);
// "1:02:03" from an hour on, else "1:05"; below zero prints as zero.
std::string markdown_time(std::int64_t ms);

// One flag per paragraph: true where its speaker line or prefix is written.
// A named paragraph starts a new speaker when the previous one had another
// name or none at all.
std::vector<bool> speaker_changes(const std::vector<ExportParagraph>& paragraphs);

// Keeps letters, digits, spaces, "-" and "_"; every other character becomes
// one "_", so the stem can never hold a path separator or start a hidden file.
std::string sanitize_file_stem(std::string_view stem);

}  // namespace tv
