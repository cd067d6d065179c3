#pragma once
// clip.json, the listings of clips, clip creation with its first sidecar
// files, the clip cover, the "touch" of an opened clip, deletion, and two text
// helpers that clip generation and subtitle editing share.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/error.h"
#include "base/json.h"
#include "clips/subtitles_file.h"
#include "media/phrase_match.h"

namespace tv {

struct Clip {
  std::string uuid;              // also the name of the clip's folder
  std::string video_uuid;        // the source video's folder name
  std::uint64_t start_word = 0;  // index into the transcript's `words`
  std::uint64_t end_word = 0;    // inclusive
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::string text;
  std::uint64_t created_at_unix = 0;
  std::optional<std::string> title;
  // Not stored: clip.json's modification time, filled in by list_clips.
  std::uint64_t modified_at_unix = 0;

  bool operator==(const Clip&) const = default;
};

void write_json(base::json::Writer& w, const Clip& c);  // no title when absent
void read_json(const base::json::Obj& o, Clip& c);

base::Result<Clip> parse_clip(std::string_view text);
std::string serialize_clip(const Clip& clip);

// The clips of one video, newest first (stable). Never fails.
std::vector<Clip> list_clips(std::string_view video_uuid);
// The clips of every video whose import has finished, newest first.
std::vector<Clip> list_ready_clips();
// True when the video has clips and every one has a title (empty counts).
bool all_clips_titled(std::string_view video_uuid);
// The source video file of a video uuid, or nothing.
std::optional<std::filesystem::path> video_path_for_uuid(std::string_view video_uuid);
// cover.webp when it exists, else cover.jpg when it exists, else nothing.
std::optional<std::filesystem::path> clip_cover_path(std::string_view video_uuid,
                                                     std::string_view clip_uuid);

// A new clip with clip.json, cover, params.json and subtitles.json. The text
// comes from the transcript words of the window when there are any. Only a
// failed clip.json save is an error; the sidecars are logged.
base::Result<Clip> create_clip(const std::filesystem::path& video_path, std::string_view video_uuid,
                               std::uint64_t start_word, std::uint64_t end_word,
                               std::int64_t start_ms, std::int64_t end_ms, std::string_view text);

// Writes clip.json (atomically) to the folder its ids name, then renews the
// cover; a cover failure is only logged.
base::Status save_clip(const Clip& clip, const std::filesystem::path& video_path);

// One frame at the clip's start, 360 px high: cover.webp, or cover.jpg when
// WebP fails.
base::Status extract_clip_cover(const std::filesystem::path& video_path, std::int64_t start_ms,
                                std::string_view video_uuid, std::string_view clip_uuid);

// Moves clip.json's modification time to now; never creates the file.
void touch_clip(std::string_view video_uuid, std::string_view clip_uuid);
void touch_clip_in_background(std::string video_uuid, std::string clip_uuid);

// Removes a clip's folder, or a video's whole clips folder. Ids must be
// well-formed lower-case UUIDs. Errors: "invalid ... id", the workspace
// error, "rm -rf {dir}".
base::Status delete_clip(std::string_view video_uuid, std::string_view clip_uuid);
base::Status delete_video_clips(std::string_view video_uuid);

// (line, word) of every word that is not hidden, in reading order; indices
// count hidden words too.
std::vector<std::pair<std::size_t, std::size_t>> visible_word_positions(
    const std::vector<SubtitleLine>& lines);

}  // namespace tv
