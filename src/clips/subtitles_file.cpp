/*
 * Turns subtitles into JSON and back, and reads and saves them in the clip folder. Reading and
 * both ways of saving get their path from subtitles_file_path, so a language code is checked in
 * one place. Direct reads and writes first wait for the queued writes of the same path; the queued
 * save returns at once and reports trouble only in the log.
 */
#include "clips/subtitles_file.h"

#include "app/record_file.h"
#include "app/record_writes.h"
#include "base/fs.h"
#include "base/log.h"
#include "media/library/folders.h"

namespace tv {

void write_json(base::json::Writer& w, const SubtitleWord& v) {
  w.begin_object();
  w.field("start_ms", v.start_ms);
  w.field("end_ms", v.end_ms);
  w.field("text", v.text);
  if (v.hidden) w.field("hidden", true);
  w.end_object();
}

void read_json(const base::json::Obj& o, SubtitleWord& v) {
  o.req("start_ms", v.start_ms);
  o.req("end_ms", v.end_ms);
  o.req("text", v.text);
  // Optional because the writer leaves it out when false; a word without it relies on the field's
  // default.
  o.opt("hidden", v.hidden);
}

void write_json(base::json::Writer& w, const SubtitleLine& v) {
  w.begin_object();
  w.field("words", v.words);
  w.end_object();
}

void read_json(const base::json::Obj& o, SubtitleLine& v) {
  o.req("words", v.words);
}

void write_json(base::json::Writer& w, const SubtitlesFile& v) {
  w.begin_object();
  w.field("version", v.version);
  w.field("lines", v.lines);
  w.end_object();
}

void read_json(const base::json::Obj& o, SubtitlesFile& v) {
  o.req("version", v.version);
  o.req("lines", v.lines);
}

base::Result<SubtitlesFile> parse_subtitles_file(std::string_view text) {
  return base::json::read_record<SubtitlesFile>(text);
}

std::string serialize_subtitles_file(const SubtitlesFile& file) {
  return base::json::to_pretty(file);
}

base::Result<std::filesystem::path> subtitles_file_path(std::string_view video_uuid,
                                                        std::string_view clip_uuid,
                                                        std::optional<std::string_view> lang) {
  std::string name = "subtitles.json";
  // No language and an empty one differ: the first means subtitles.json, the second
  // subtitles-.json. Only a name built from a code needs the check below.
  if (lang) {
    name = "subtitles-" + std::string(*lang) + ".json";
    // The code is used verbatim, so one holding a separator would name a file
    // outside the clip folder.
    if (!base::is_single_component(name))
      return base::make_error("invalid subtitle language code: {}", *lang);
  }
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return folder.error();
  return *folder / name;
}

std::optional<SubtitlesFile> read_subtitles_file(std::string_view video_uuid,
                                                 std::string_view clip_uuid,
                                                 std::optional<std::string_view> lang) {
  auto path = subtitles_file_path(video_uuid, clip_uuid, lang);
  if (!path) return std::nullopt;
  // Without this wait, an edit still in the queue would be missing from what is read.
  wait_for_record_writes(*path);
  auto bytes = base::read_file(*path);
  // A bad path or a failed read returns nothing without a log line; only a parse failure is
  // logged.
  if (!bytes) return std::nullopt;
  auto parsed = parse_subtitles_file(*bytes);
  if (!parsed) {
    base::diag("clip-subtitles", "parse err {}: {}", path->string(), parsed.error().chain());
    return std::nullopt;
  }
  return std::move(parsed).value();
}

namespace {

// Shared by the direct and the queued save. It does not wait for queued writes, since it also runs
// as one; write_subtitles_file waits before calling it. The callback lets save_record_file test
// whether a text still parses.
base::Status save_subtitles_at(const std::filesystem::path& path, const SubtitlesFile& file) {
  return save_record_file(path, serialize_subtitles_file(file),
                          [](std::string_view text) { return parse_subtitles_file(text).ok(); });
}

}  // namespace

base::Status write_subtitles_file(std::string_view video_uuid, std::string_view clip_uuid,
                                  std::optional<std::string_view> lang, const SubtitlesFile& file) {
  auto path = subtitles_file_path(video_uuid, clip_uuid, lang);
  if (!path) return path.error();
  // An older queued save landing after this one would overwrite it.
  wait_for_record_writes(*path);
  return save_subtitles_at(*path, file);
}

void queue_subtitles_write(std::string_view video_uuid, std::string_view clip_uuid,
                           std::optional<std::string_view> lang, SubtitlesFile file,
                           std::string tag) {
  // The file is named now: a language switch or a workspace switch before the
  // write must not send the edit to another file.
  auto path = subtitles_file_path(video_uuid, clip_uuid, lang);
  if (!path) {
    base::diag(tag, "save err: {}", path.error().chain());
    return;
  }
  // The lambda owns its path, file and tag because it may run after this call has returned, when
  // the caller's string views could be gone. The path is copied, not moved, as it is also the
  // first argument of the same call.
  queue_record_write(*path, [path = *path, file = std::move(file), tag = std::move(tag)] {
    if (auto st = save_subtitles_at(path, file); !st)
      base::diag(tag, "save err: {}", st.error().chain());
  });
}

}  // namespace tv
