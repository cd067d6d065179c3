/*
 * Decides which videos the library shows and how they are grouped. A video's id ties the steps
 * together: filters, favorites and collections are all looked up by it, and it falls back to the
 * file stem when the row has none. Filtering works row by row, sort keys are gathered from the row
 * and its file, and sectioning expects rows that are already sorted.
 */
#include "ui/library/video_list.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/unicode.h"
#include "media/transcript_file.h"

namespace tv {

namespace fs = std::filesystem;

// Only the last extension goes, so "talk.final.mp4" gives "talk.final". Bytes that are not UTF-8
// are converted lossily rather than refused, and a path without a file name gives an empty stem.
std::string video_file_stem(const fs::path& path) {
  const fs::path name = path.filename();
  if (name.empty() || name == "." || name == "..") return {};
  return base::text::lossy_utf8(name.stem().string());
}

std::string video_id(const LibraryVideo& video) {
  return video.id.empty() ? video_file_stem(video.path) : video.id;
}

namespace {

// Comparing membership with the flag lets one loop serve both directions; the order of the rows is
// kept.
std::vector<LibraryVideo> filter_by_stem(const std::vector<LibraryVideo>& rows,
                                         const StemSet& stems, bool keep_members) {
  std::vector<LibraryVideo> out;
  for (const LibraryVideo& row : rows)
    if (stems.contains(video_id(row)) == keep_members) out.push_back(row);
  return out;
}

}  // namespace

std::vector<LibraryVideo> in_stem_set(const std::vector<LibraryVideo>& rows, const StemSet& stems) {
  return filter_by_stem(rows, stems, true);
}

std::vector<LibraryVideo> not_in_stem_set(const std::vector<LibraryVideo>& rows,
                                          const StemSet& stems) {
  return filter_by_stem(rows, stems, false);
}

bool import_finished(const ImportStatus& status) {
  return !status.any_pending();
}

// An unreadable file, bad JSON or a "text" that is not a string all give nothing, while an empty
// string is returned as a text.
std::optional<std::string> read_transcript_text(const fs::path& video) {
  auto bytes = base::read_file(transcript_json_path(video));
  if (!bytes.ok()) return std::nullopt;
  auto doc = base::json::parse(*bytes);
  if (!doc.ok() || !doc->is_object()) return std::nullopt;
  auto text = doc->find("text");
  if (text == doc->end() || !text->is_string()) return std::nullopt;
  return text->get<std::string>();
}

// Checks run from cheap to costly: set lookups, then the title, and the transcript reader only
// when the title failed. The terms must all match in the title or all in the transcript; they are
// not pooled across the two.
bool video_matches_filter(const LibraryVideo& video, const VideoFilter& filter,
                          const Favorites& favorites, const std::vector<Collection>& collections,
                          const TranscriptReader& transcript_text, const std::string* lowered_title) {
  if (filter.favorites_only || filter.collection) {
    const std::string stem = video_id(video);
    if (filter.favorites_only && !favorites.videos.contains(stem)) return false;
    if (filter.collection && !collection_has_member(collections, *filter.collection, stem))
      return false;
  }
  if (filter.terms.empty()) return true;
  if (lowered_title ? matches_all_terms_lowered(filter.terms, *lowered_title)
                    : matches_all_terms(filter.terms, video.title))
    return true;
  if (!filter.search_transcripts || !transcript_text) return false;
  const auto text = transcript_text(video.path);
  return text && matches_all_terms(filter.terms, *text);
}

VideoSortKey video_sort_key(const LibraryVideo& video) {
  return video_sort_key(video, read_video_info(video.path));
}

// Takes info the caller already has, which spares reading it again. Without it the import time
// keeps its default, and an unknown duration counts as 0.
VideoSortKey video_sort_key(const LibraryVideo& video, const std::optional<VideoInfo>& info) {
  VideoSortKey key;
  if (info) key.imported_at_unix = info->imported_at_unix;
  key.file_mtime_secs = static_cast<std::int64_t>(file_mtime_secs(video.path));
  key.title = video.title;
  key.duration_secs = video.duration_secs.value_or(0.0);
  return key;
}

// A video in several collections appears in each of them. For sorted x, y, z with A holding y and
// B holding x and y, the sections are A: y, B: x, y and Uncategorized: z.
std::vector<VideoSection> video_sections(const std::vector<SharedVideo>& sorted,
                                         LibraryGrouping grouping,
                                         const std::vector<Collection>& collections) {
  // Without grouping there is one unnamed section even for no videos; grouped, an empty list gives
  // no sections.
  if (grouping != LibraryGrouping::ByCollection) return {{"", sorted}};
  std::vector<VideoSection> sections;
  if (sorted.empty()) return sections;
  // The ids and the placed flags share the indices of the sorted list, so each id is worked out
  // once rather than once per collection.
  std::vector<std::string> ids;
  ids.reserve(sorted.size());
  for (const SharedVideo& v : sorted) ids.push_back(video_id(*v));
  std::vector<bool> placed(sorted.size(), false);
  for (const Collection& c : collections) {
    VideoSection section{c.name, {}};
    for (std::size_t i = 0; i < sorted.size(); ++i)
      if (c.members.contains(ids[i])) {
        section.videos.push_back(sorted[i]);
        placed[i] = true;
      }
    if (!section.videos.empty()) sections.push_back(std::move(section));
  }
  VideoSection rest{"Uncategorized", {}};
  for (std::size_t i = 0; i < sorted.size(); ++i)
    if (!placed[i]) rest.videos.push_back(sorted[i]);
  if (!rest.videos.empty()) sections.push_back(std::move(rest));
  return sections;
}

}  // namespace tv
