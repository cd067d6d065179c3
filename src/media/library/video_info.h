#pragma once
// "info.json", the record of one imported video, and "metadata/speakers.json"
// beside it. Every operation takes a path inside the video folder (normally
// the video file) and uses only its parent folder.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "base/error.h"
#include "base/json.h"

namespace tv {

namespace fs = std::filesystem;

struct DownloadSection {
  double start_secs = 0.0;
  std::optional<double> end_secs;  // absent: to the end of the video

  bool operator==(const DownloadSection&) const = default;
};

// The state of one import stage.
struct StepStatus {
  enum class State { Pending, Done, Skipped };
  State state = State::Pending;
  std::string reason;  // only for Skipped

  static StepStatus pending() { return {State::Pending, {}}; }
  static StepStatus done() { return {State::Done, {}}; }
  static StepStatus skipped(std::string why) { return {State::Skipped, std::move(why)}; }
  bool is_pending() const { return state == State::Pending; }
  bool operator==(const StepStatus&) const = default;
};

struct ImportStatus {
  StepStatus downloading = StepStatus::done();
  StepStatus scenes;
  StepStatus faces;
  StepStatus transcribing;
  StepStatus clips;
  StepStatus clip_titles;

  bool any_pending() const;
  bool operator==(const ImportStatus&) const = default;
};

struct VideoInfo {
  std::string uuid;
  std::string original_filename;
  std::uint64_t imported_at_unix = 0;
  std::optional<std::string> title;
  std::optional<std::string> source_url;
  std::optional<DownloadSection> download_section;
  std::optional<std::string> private_notes;
  std::optional<std::string> language;
  std::optional<std::string> ext;
  std::optional<std::uint64_t> video_bytes;
  ImportStatus import_status;

  bool operator==(const VideoInfo&) const = default;
};

void read_json(const base::json::Obj& o, DownloadSection& d);
void write_json(base::json::Writer& w, const DownloadSection& d);
void read_json(const base::json::Obj& o, StepStatus& s);
void write_json(base::json::Writer& w, const StepStatus& s);
void read_json(const base::json::Obj& o, ImportStatus& s);
void write_json(base::json::Writer& w, const ImportStatus& s);
void read_json(const base::json::Obj& o, VideoInfo& v);
void write_json(base::json::Writer& w, const VideoInfo& v);

// The name of the file the video was imported from: empty for a link's
// download, whose record holds the page's title there instead.
std::string video_file_name(const VideoInfo& info);

// "info.json" in the video folder; nothing for a path without a parent.
std::optional<fs::path> video_info_path(const fs::path& video);

// The record, or nothing when it is missing or damaged in any way.
std::optional<VideoInfo> read_video_info(const fs::path& video);

// "YYYY-MM-DD": the UTC calendar day of an import time.
std::string video_import_date(std::uint64_t imported_at_unix);

// Writes the whole record atomically (the folder created when missing).
// Errors: "video has no parent directory", "mkdir {dir}", "write {path}".
base::Status write_video_info(const fs::path& video, const VideoInfo& info);

// The one safe way to change a stored record: re-reads it, applies `change`
// and writes it back, all under the record's lock, so that concurrent updates
// (import stages, file facts, title, notes) never lose one another. `change`
// returns false to leave the file untouched. Error "info.json missing for
// {path}" when there is no readable record.
base::Status update_video_info(const fs::path& video,
                               const std::function<bool(VideoInfo&)>& change);

// Writes nothing when the title is already the same.
base::Status set_video_title(const fs::path& video, std::string_view title);
// Blank notes remove the field; writes nothing when unchanged.
base::Status set_private_notes(const fs::path& video, std::string_view notes);

struct SpeakerLabels {
  std::map<std::string, std::string> labels;  // speaker id -> display name

  bool operator==(const SpeakerLabels&) const = default;
};

void read_json(const base::json::Obj& o, SpeakerLabels& s);
void write_json(base::json::Writer& w, const SpeakerLabels& s);

fs::path speakers_json_path(const fs::path& video);
SpeakerLabels read_speaker_labels(const fs::path& video);
// Names the speaker `key` with `name` trimmed; a blank name removes the entry
// so the numbered default shows again. A damaged file counts as empty. The
// read-modify-write holds the file's lock so two renames both stay.
// Errors: "mkdir {dir}", "write {path}".
base::Status save_speaker_label(const fs::path& video, std::string_view key, std::string_view name);

// The trimmed stored name, else "Speaker {index + 1}".
std::string speaker_display_name(const std::map<std::string, std::string>& labels,
                                 std::string_view speaker, std::uint64_t index);

}  // namespace tv
