#pragma once
// A clip's subtitles: subtitles.json (and subtitles-<lang>.json for each
// translation) in the clip folder, holding timed words grouped into lines.

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

// Held by whoever re-reads, changes and rewrites an existing clip.json (clip
// titles, trim commits), so that two such changes never lose one another.
inline std::mutex CLIP_JSON_LOCK;

struct SubtitleWord {
  std::uint64_t start_ms = 0;  // source-video time, not clip time
  std::uint64_t end_ms = 0;
  std::string text;
  bool hidden = false;  // kept with its timing but not shown

  bool operator==(const SubtitleWord&) const = default;
};

struct SubtitleLine {
  std::vector<SubtitleWord> words;

  bool operator==(const SubtitleLine&) const = default;
};

struct SubtitlesFile {
  std::uint32_t version = 1;
  std::vector<SubtitleLine> lines;

  bool operator==(const SubtitlesFile&) const = default;
};

void write_json(base::json::Writer& w, const SubtitleWord& v);  // "hidden" only when true
void read_json(const base::json::Obj& o, SubtitleWord& v);
void write_json(base::json::Writer& w, const SubtitleLine& v);
void read_json(const base::json::Obj& o, SubtitleLine& v);
void write_json(base::json::Writer& w, const SubtitlesFile& v);
void read_json(const base::json::Obj& o, SubtitlesFile& v);

base::Result<SubtitlesFile> parse_subtitles_file(std::string_view text);
std::string serialize_subtitles_file(const SubtitlesFile& file);

// subtitles.json, or subtitles-<lang>.json with `lang` verbatim, in the clip
// folder. A language code that would leave the folder is refused.
base::Result<std::filesystem::path> subtitles_file_path(std::string_view video_uuid,
                                                        std::string_view clip_uuid,
                                                        std::optional<std::string_view> lang);

// Nothing when missing or unreadable; a file that does not parse is logged as
// "[clip-subtitles] parse err {path}: {error}". Queued saves of the file land
// first.
std::optional<SubtitlesFile> read_subtitles_file(std::string_view video_uuid,
                                                 std::string_view clip_uuid,
                                                 std::optional<std::string_view> lang);

// Saves the whole file atomically, after its queued saves; a file that no
// longer parsed is kept aside first. Errors: "mkdir {dir}", "write {path}",
// the clip folder's error.
base::Status write_subtitles_file(std::string_view video_uuid, std::string_view clip_uuid,
                                  std::optional<std::string_view> lang, const SubtitlesFile& file);

// As write_subtitles_file, but queued (app/record_writes.h): returns before
// the disk is touched. Any failure is logged as "[{tag}] save err: {error}".
void queue_subtitles_write(std::string_view video_uuid, std::string_view clip_uuid,
                           std::optional<std::string_view> lang, SubtitlesFile file,
                           std::string tag);

}  // namespace tv
