/*
 * Keeps two JSON records of an imported video: info.json in its folder and speakers.json in the
 * metadata folder beside it. The read_json and write_json pairs map each type to its keys, and the
 * file functions parse and print through them. Readers take no lock and turn a failed read or
 * parse into nothing or an empty map. Writers lock the file they are about to replace; a change
 * that depends on the stored content must read it after taking that lock, as update_video_info and
 * save_speaker_label do.
 */
#include "media/library/video_info.h"

#include <fmt/format.h>

#include "app/record_file.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

using base::json::ReadError;

namespace {

// Tells save_record_file whether the text on disk still parses. It is the same parse as in
// read_at, so text that readers give up on is also judged damaged here.
bool readable_video_info(std::string_view stored) {
  return base::json::read_record<VideoInfo>(stored).ok();
}

// Writes the record; the caller holds the record's lock.
base::Status write_locked(const fs::path& info_path, const VideoInfo& info) {
  const fs::path dir = info_path.parent_path();
  std::error_code ec;
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  // A damaged record is kept aside before it is replaced: it may be the only
  // trace of an import's facts.
  return save_record_file(info_path, base::json::to_pretty(info), readable_video_info);
}

std::optional<VideoInfo> read_at(const fs::path& info_path) {
  auto text = base::read_file(info_path);
  if (!text.ok()) return std::nullopt;
  auto info = base::json::read_record<VideoInfo>(*text);
  if (!info.ok()) return std::nullopt;
  return std::move(info).value();
}

}  // namespace

// A skipped stage counts as settled, just like a done one. A default ImportStatus is pending,
// because only downloading starts as done.
bool ImportStatus::any_pending() const {
  return downloading.is_pending() || scenes.is_pending() || faces.is_pending() ||
         transcribing.is_pending() || clips.is_pending() || clip_titles.is_pending();
}

void read_json(const base::json::Obj& o, DownloadSection& d) {
  o.req("start_secs", d.start_secs);
  o.opt("end_secs", d.end_secs);
}

void write_json(base::json::Writer& w, const DownloadSection& d) {
  w.begin_object().field("start_secs", d.start_secs).field("end_secs", d.end_secs).end_object();
}

void read_json(const base::json::Obj& o, StepStatus& s) {
  std::string state;
  o.req("state", state);
  if (state == "pending") {
    s = StepStatus::pending();
  } else if (state == "done") {
    s = StepStatus::done();
  } else if (state == "skipped") {
    std::string reason;
    o.req("reason", reason);
    s = StepStatus::skipped(std::move(reason));
  } else {
    // An unknown state fails the read instead of passing for a pending stage.
    throw ReadError("state: unknown stage state `" + state + "`");
  }
}

void write_json(base::json::Writer& w, const StepStatus& s) {
  w.begin_object();
  switch (s.state) {
    case StepStatus::State::Pending:
      w.field("state", "pending");
      break;
    case StepStatus::State::Done:
      w.field("state", "done");
      break;
    case StepStatus::State::Skipped:
      w.field("state", "skipped").field("reason", s.reason);
      break;
  }
  w.end_object();
}

void read_json(const base::json::Obj& o, ImportStatus& s) {
  o.opt("downloading", s.downloading);
  o.opt("scenes", s.scenes);
  o.opt("faces", s.faces);
  o.opt("transcribing", s.transcribing);
  o.opt("clips", s.clips);
  o.opt("clip_titles", s.clip_titles);
}

void write_json(base::json::Writer& w, const ImportStatus& s) {
  w.begin_object()
      .field("downloading", s.downloading)
      .field("scenes", s.scenes)
      .field("faces", s.faces)
      .field("transcribing", s.transcribing)
      .field("clips", s.clips)
      .field("clip_titles", s.clip_titles)
      .end_object();
}

// Without one of the three required fields the parse fails, and read_video_info then returns
// nothing for the whole record.
void read_json(const base::json::Obj& o, VideoInfo& v) {
  o.req("uuid", v.uuid);
  o.req("original_filename", v.original_filename);
  o.req("imported_at_unix", v.imported_at_unix);
  o.opt("title", v.title);
  o.opt("source_url", v.source_url);
  o.opt("download_section", v.download_section);
  o.opt("private_notes", v.private_notes);
  o.opt("language", v.language);
  o.opt("ext", v.ext);
  o.opt("video_bytes", v.video_bytes);
  o.opt("import_status", v.import_status);
}

void write_json(base::json::Writer& w, const VideoInfo& v) {
  w.begin_object()
      .field("uuid", v.uuid)
      .field("original_filename", v.original_filename)
      .field("imported_at_unix", v.imported_at_unix);
  // Absent optional fields are left out, never written as null.
  if (v.title) w.field("title", *v.title);
  if (v.source_url) w.field("source_url", *v.source_url);
  if (v.download_section) w.field("download_section", *v.download_section);
  if (v.private_notes) w.field("private_notes", *v.private_notes);
  if (v.language) w.field("language", *v.language);
  if (v.ext) w.field("ext", *v.ext);
  if (v.video_bytes) w.field("video_bytes", *v.video_bytes);
  w.field("import_status", v.import_status).end_object();
}

std::string video_file_name(const VideoInfo& info) {
  return info.source_url ? std::string() : info.original_filename;
}

// /lib/a/v.mp4 gives /lib/a/info.json; a bare v.mp4 has no parent path, so the current folder is
// not searched for it.
std::optional<fs::path> video_info_path(const fs::path& video) {
  if (!video.has_parent_path()) return std::nullopt;
  return video.parent_path() / "info.json";
}

std::optional<VideoInfo> read_video_info(const fs::path& video) {
  auto path = video_info_path(video);
  if (!path) return std::nullopt;
  return read_at(*path);
}

std::string video_import_date(std::uint64_t imported_at_unix) {
  // The division drops the time of day: 86399 is day 0, 1970-01-01, and 86400 is day 1,
  // 1970-01-02.
  const base::CivilDate d =
      base::civil_from_days(static_cast<std::int64_t>(imported_at_unix / 86400));
  return fmt::format("{:04}-{:02}-{:02}", d.year, d.month, d.day);
}

// Replaces the record without reading the stored one, so anything another writer saved since
// `info` was read is lost. Changes to an existing record belong in update_video_info.
base::Status write_video_info(const fs::path& video, const VideoInfo& info) {
  auto path = video_info_path(video);
  if (!path) return base::Error("video has no parent directory");
  auto lock = base::lock_path(*path);
  return write_locked(*path, info);
}

base::Status update_video_info(const fs::path& video,
                               const std::function<bool(VideoInfo&)>& change) {
  auto path = video_info_path(video);
  if (!path) return base::make_error("info.json missing for {}", video.string());
  // The lock comes before the read: taken later, another writer could store its change between the
  // two and this write would undo it.
  auto lock = base::lock_path(*path);
  auto info = read_at(*path);
  if (!info) return base::make_error("info.json missing for {}", video.string());
  if (!change(*info)) return base::ok_status();
  return write_locked(*path, *info);
}

// The title is stored as given, neither trimmed nor checked for blank; an empty title becomes an
// empty string, which is not the same as an absent one.
base::Status set_video_title(const fs::path& video, std::string_view title) {
  return update_video_info(video, [&](VideoInfo& info) {
    if (info.title && *info.title == title) return false;
    info.title = std::string(title);
    return true;
  });
}

base::Status set_private_notes(const fs::path& video, std::string_view notes) {
  std::optional<std::string> wanted;
  // Trimming only decides whether the notes are blank; what is stored keeps its outer white space.
  // Blank notes leave `wanted` absent, and write_json then omits the field.
  if (!base::text::trim(notes).empty()) wanted = std::string(notes);
  return update_video_info(video, [&](VideoInfo& info) {
    if (info.private_notes == wanted) return false;
    info.private_notes = wanted;
    return true;
  });
}

void read_json(const base::json::Obj& o, SpeakerLabels& s) {
  o.opt("labels", s.labels);
}

fs::path speakers_json_path(const fs::path& video) {
  const fs::path dir = video.has_parent_path() ? video.parent_path() / "metadata"
                                               : fs::path("/tmp/tessarvolde-metadata");
  return dir / "speakers.json";
}

SpeakerLabels read_speaker_labels(const fs::path& video) {
  auto text = base::read_file(speakers_json_path(video));
  if (!text.ok()) return {};
  return base::json::read_record<SpeakerLabels>(*text).value_or(SpeakerLabels{});
}

void write_json(base::json::Writer& w, const SpeakerLabels& s) {
  w.begin_object().field("labels", s.labels).end_object();
}

base::Status save_speaker_label(const fs::path& video, std::string_view key, std::string_view name) {
  const fs::path path = speakers_json_path(video);
  auto lock = base::lock_path(path);
  // read_speaker_labels takes no lock itself, so it can be called while this one is held. For a
  // damaged file it yields an empty map, and the save below then replaces that file with this one
  // change.
  SpeakerLabels labels = read_speaker_labels(video);
  const std::string_view trimmed = base::text::trim(name);
  if (trimmed.empty())
    labels.labels.erase(std::string(key));
  else
    labels.labels[std::string(key)] = std::string(trimmed);
  return base::atomic_write_mkdirs(path, base::json::to_pretty(labels));
}

std::string speaker_display_name(const std::map<std::string, std::string>& labels,
                                 std::string_view speaker, std::uint64_t index) {
  if (auto it = labels.find(std::string(speaker)); it != labels.end()) {
    const std::string_view name = base::text::trim(it->second);
    // A blank stored name falls through to the number, which counts from one: index 0 gives
    // "Speaker 1".
    if (!name.empty()) return std::string(name);
  }
  return "Speaker " + std::to_string(index + 1);
}

}  // namespace tv
