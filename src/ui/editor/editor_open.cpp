/*
 * Works out the values the editor opens with from stored records that may be absent, blank or
 * damaged. Each function falls back to a usable result and reports no error to its caller.
 * Transcript words go from read_source_words, which loads the file, to parse_source_words, which
 * keeps the elements it can use.
 */
#include "ui/editor/editor_open.h"

#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/export_format.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"

namespace tv {

ClipParameters params_for_opening(ClipParameters stored,
                                  const std::optional<std::string>& workspace_latest_format) {
  if (stored.latest_format) {
    stored.format = *stored.latest_format;
    return stored;
  }
  if (workspace_latest_format) {
    // A stored name that no longer parses is ignored, and the clip keeps its own `format` with
    // `latest_format` still unset.
    if (auto f = parse_export_format(*workspace_latest_format)) {
      stored.format = *f;
      stored.latest_format = *f;
    }
  }
  return stored;
}

std::string editor_clip_title(const Clip& clip) {
  // Trimming only tests for blankness; the title is returned with its spaces as stored.
  if (clip.title && !base::text::trim(*clip.title).empty()) return *clip.title;
  return "Untitled clip";
}

std::string editor_video_title(const std::filesystem::path& video) {
  if (auto info = read_video_info(video)) {
    if (info->title && !base::text::trim(*info->title).empty()) return *info->title;
    return info->original_filename;
  }
  const std::string name = base::text::lossy_utf8(video.filename().string());
  return name.empty() ? "Untitled video" : name;
}

namespace {

std::int64_t integer_or_zero(const base::json::Json& word, const char* key) {
  auto it = word.find(key);
  if (it == word.end() || !it->is_number_integer()) return 0;
  if (it->is_number_unsigned()) {
    const auto u = it->get<std::uint64_t>();
    // Values beyond the signed range become 0, since a plain cast would turn them negative. A
    // fraction such as 12.5 is not an integer and has already given 0 above.
    return u > static_cast<std::uint64_t>(INT64_MAX) ? 0 : static_cast<std::int64_t>(u);
  }
  return it->get<std::int64_t>();
}

}  // namespace

std::vector<SourceWord> parse_source_words(std::string_view text) {
  std::vector<SourceWord> out;
  auto doc = base::json::parse(text);
  if (!doc.ok() || !doc->is_object()) return out;
  auto words = doc->find("words");
  if (words == doc->end() || !words->is_array()) return out;
  std::size_t index = 0;
  for (const auto& w : *words) {
    // Counted before the checks, so skipped elements still use up a number: a word, a bare 5 and
    // another word give two entries with index 0 and 2.
    const std::size_t i = index++;
    if (!w.is_object()) continue;
    auto t = w.find("w");
    if (t == w.end() || !t->is_string()) continue;
    out.push_back({t->get<std::string>(), integer_or_zero(w, "s"), integer_or_zero(w, "e"), i});
  }
  return out;
}

std::vector<SourceWord> read_source_words(const std::filesystem::path& video) {
  auto text = base::read_file(transcript_json_path(video), 256ull << 20);
  // A failed read and a damaged file both give an empty list, so callers cannot tell them apart
  // from a transcript without words.
  if (!text.ok()) return {};
  return parse_source_words(*text);
}

}  // namespace tv
