/*
 * Renders an export as plain text, SubRip, WebVTT or Markdown by appending to one string in
 * paragraph order. The subtitle formats share one cue loop and differ in numbering, time format
 * and file header. All four name a speaker only where speaker_changes sets a flag, which also
 * guarantees that the speaker is present.
 */
#include "media/transcript_export/text_formats.h"

#include <algorithm>
#include <fmt/format.h>

#include "base/unicode.h"

namespace tv {
namespace {

std::string paragraph_text(const ExportParagraph& p) {
  return std::string(base::text::trim(p.text));
}

// A cue holds no line break, so the speaker goes in front in brackets.
std::string cue_text(const ExportParagraph& p, bool new_speaker) {
  std::string out = new_speaker ? fmt::format("[{}] ", *p.speaker) : std::string();
  return out + paragraph_text(p);
}

// A first paragraph by Ann from 1000 to 2500 ms becomes, in SubRip, "1", "00:00:01,000 -->
// 00:00:02,500", "[Ann] Hello" and the blank line that ends the cue.
std::string cues(const TranscriptExport& e, bool numbered,
                 std::string (*time)(std::int64_t)) {
  std::string out;
  const auto changes = speaker_changes(e.paragraphs);
  for (std::size_t i = 0; i < e.paragraphs.size(); ++i) {
    const auto& p = e.paragraphs[i];
    if (numbered) out += fmt::format("{}\n", i + 1);
    out += fmt::format("{} --> {}\n", time(p.start_ms), time(p.end_ms));
    out += cue_text(p, changes[i]) + "\n\n";
  }
  return out;
}

}  // namespace

std::string transcript_as_text(const TranscriptExport& e) {
  std::string out;
  if (e.heading) {
    // The underline is counted in characters, not bytes, so accented letters do not lengthen it,
    // and it stops at 60.
    const std::size_t rule = std::min<std::size_t>(base::text::count_chars(*e.heading), 60);
    out += *e.heading + "\n" + std::string(rule, '=') + "\n\n";
  }
  if (e.source_file) out += fmt::format("Source file: {}\n", *e.source_file);
  if (e.source_url) out += fmt::format("Source URL:  {}\n", *e.source_url);
  if (e.imported_at_unix) out += fmt::format("Imported:    {}\n", export_imported_date(*e.imported_at_unix));
  if (!out.empty()) out += "\n";
  const auto changes = speaker_changes(e.paragraphs);
  for (std::size_t i = 0; i < e.paragraphs.size(); ++i) {
    const auto& p = e.paragraphs[i];
    if (changes[i]) out += fmt::format("{}:\n", *p.speaker);
    out += paragraph_text(p) + "\n\n";
  }
  return out;
}

std::string transcript_as_subrip(const TranscriptExport& e) { return cues(e, true, subrip_time); }

std::string transcript_as_webvtt(const TranscriptExport& e) {
  return "WEBVTT\n\n" + cues(e, false, webvtt_time);
}

std::string transcript_as_markdown(const TranscriptExport& e) {
  std::string out;
  if (e.heading) out += fmt::format("# {}\n\n", *e.heading);
  std::vector<std::string> meta;
  if (e.source_file) meta.push_back(fmt::format("**Source file**: `{}`", *e.source_file));
  if (e.source_url) meta.push_back(fmt::format("**Source URL**: {}", *e.source_url));
  if (e.imported_at_unix)
    meta.push_back(fmt::format("**Imported**: {}", export_imported_date(*e.imported_at_unix)));
  // Two spaces before the newline make a Markdown line break; without them the fields would flow
  // into one line.
  for (std::size_t i = 0; i < meta.size(); ++i) out += (i ? "  \n" : "") + meta[i];
  // The blank line before the rule is needed: dashes directly under text would turn that text into
  // a heading.
  if (!meta.empty()) out += "\n\n---\n\n";
  const auto changes = speaker_changes(e.paragraphs);
  for (std::size_t i = 0; i < e.paragraphs.size(); ++i) {
    const auto& p = e.paragraphs[i];
    out += fmt::format("> {}\n\n", markdown_time(p.start_ms));
    if (changes[i]) out += fmt::format("**{}**: ", *p.speaker);
    out += paragraph_text(p) + "\n\n";
  }
  return out;
}

}  // namespace tv
