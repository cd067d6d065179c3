#include "media/startup/library_passes.h"

#include <chrono>
#include <fstream>
#include <cstdlib>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "media/library/video_info.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"

namespace tv {

namespace fs = std::filesystem;
using base::json::Json;

namespace {

enum class Kind { Folder, File, Other };

struct Entry {
  fs::path path;
  Kind kind;
};

// The library folder's entries, links and unreadable entries left out;
// nothing at all while signed out or when the folder cannot be listed.
std::optional<std::vector<Entry>> library_entries() {
  auto library = original_videos_dir();
  if (!library.ok()) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(*library, ec);
  if (ec) return std::nullopt;
  std::vector<Entry> out;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code sec;
    const auto status = it->symlink_status(sec);
    if (sec) continue;
    Kind kind = fs::is_directory(status)      ? Kind::Folder
                : fs::is_regular_file(status) ? Kind::File
                                              : Kind::Other;
    out.push_back({it->path(), kind});
  }
  return out;
}

// The video file of each video folder of the library.
std::vector<fs::path> library_videos() {
  std::vector<fs::path> out;
  if (auto entries = library_entries())
    for (const auto& e : *entries)
      if (e.kind == Kind::Folder)
        if (auto video = find_video_file(e.path)) out.push_back(*video);
  return out;
}


std::optional<std::string> lower_extension(const fs::path& p) {
  std::string ext = p.extension().string();
  if (ext.size() < 2 || !base::text::is_valid_utf8(ext)) return std::nullopt;
  return base::text::to_lower(ext.substr(1));
}

std::optional<std::uint64_t> size_of(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return size;
}

std::uint64_t now_unix() {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  return secs > 0 ? static_cast<std::uint64_t>(secs) : 0;
}

fs::path legacy_metadata_root() {
  const char* home = std::getenv("HOME");
  const fs::path base = home && *home && base::text::is_valid_utf8(home) ? fs::path(home) : "/tmp";
  return base / "Library/Application Support/Tessarvolde/videos-metadata";
}

VideoInfo fresh_video_info(const fs::path& video) {
  VideoInfo info;
  info.uuid = base::text::lossy_utf8(video.stem().string());
  info.original_filename = base::text::lossy_utf8(video.filename().string());
  info.imported_at_unix = now_unix();
  info.ext = lower_extension(video);
  info.video_bytes = size_of(video);
  return info;
}

// Moves a loose `<uuid>.<ext>` into its own folder; the folder, or nothing.
std::optional<fs::path> nest_one(const fs::path& library, const fs::path& file,
                                 const fs::path& legacy_root) {
  const std::string stem = file.stem().string();
  if (!base::text::is_valid_utf8(stem) || !base::is_uuid(stem)) return std::nullopt;
  const fs::path folder = library / stem;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) {
    base::diag("library", "migrate mkdir err: {}", ec.message());
    return std::nullopt;
  }
  const fs::path target = folder / file.filename();
  // A file already in the folder is never replaced by the loose one.
  if (base::exists_no_follow(target)) {
    base::diag("library", "migrate rename err: {} already exists", target.string());
    return std::nullopt;
  }
  fs::rename(file, target, ec);
  if (ec) {
    base::diag("library", "migrate rename err: {}", ec.message());
    return std::nullopt;
  }
  base::diag("library", "nested {} into {}/", stem, stem);
  const fs::path legacy = legacy_root / stem;
  std::error_code lec;
  if (fs::is_directory(fs::symlink_status(legacy, lec)) && !base::exists_no_follow(folder / "metadata"))
    fs::rename(legacy, folder / "metadata", lec);
  return folder;
}

// The end of the JSON value starting at `pos` (an object or array), strings
// skipped; npos when it does not close.
std::size_t matching_close(std::string_view text, std::size_t pos) {
  int depth = 0;
  for (std::size_t i = pos; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    if (c == '{' || c == '[') ++depth;
    if (c == '}' || c == ']') {
      if (--depth == 0) return i;
    }
  }
  return std::string_view::npos;
}

std::size_t skip_space(std::string_view text, std::size_t i) {
  while (i < text.size() && (text[i] == ' ' || text[i] == '\n' || text[i] == '\r' || text[i] == '\t'))
    ++i;
  return i;
}

// The first element of the top-level array member `key`, when it is an
// object: {} for an absent or empty array or another first element; nothing
// when the text cannot be read this way (or, for the head of a file, does
// not reach that far).
std::optional<Json> first_object_of(std::string_view text, std::string_view key, bool whole) {
  // In two-space pretty output a top-level key, and only one, follows a line
  // break and exactly two spaces (strings hold no raw line breaks).
  const std::string needle = "\n  \"" + std::string(key) + "\": ";
  const auto at = text.find(needle);
  if (at == std::string_view::npos) return whole ? std::optional<Json>(Json::object()) : std::nullopt;
  std::size_t i = skip_space(text, at + needle.size());
  if (i >= text.size() || text[i] != '[') return Json::object();
  i = skip_space(text, i + 1);
  if (i >= text.size()) return std::nullopt;
  if (text[i] != '{') return Json::object();
  const auto end = matching_close(text, i);
  if (end == std::string_view::npos) return std::nullopt;
  auto element = base::json::parse(text.substr(i, end - i + 1));
  if (!element.ok()) return std::nullopt;
  return std::move(element).value();
}

bool has_key(const Json& j, const char* key) {
  return j.is_object() && j.contains(key);
}

bool verbose_first_elements(const Json& first_word, const Json& first_paragraph) {
  return has_key(first_word, "text") || has_key(first_word, "confidence") ||
         has_key(first_paragraph, "words");
}

bool is_verbose_document(const Json& doc) {
  auto first = [&](const char* key) {
    auto it = doc.find(key);
    return it != doc.end() && it->is_array() && !it->empty() ? it->front() : Json::object();
  };
  return doc.is_object() && verbose_first_elements(first("words"), first("paragraphs"));
}

// Rewrites one transcript when verbose. Errors carry the failure text.
// The first `max` bytes of a file (all of it when shorter). Only the head of
// a transcript decides whether it needs rewriting: the words that make up
// most of an hour-long file are never read at start-up.
std::optional<std::string> read_head(const fs::path& path, std::size_t max) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string head(max, '\0');
  in.read(head.data(), static_cast<std::streamsize>(max));
  if (in.bad()) return std::nullopt;
  head.resize(static_cast<std::size_t>(in.gcount()));
  return head;
}

constexpr std::size_t kTranscriptHeadBytes = 256 * 1024;

// Whether the head of the file already shows a slim transcript: read in
// growing steps, since the first word follows the paragraphs, whose length
// varies with the talk.
base::Result<bool> head_shows_slim(const fs::path& path) {
  for (std::size_t size = 16 * 1024; size <= kTranscriptHeadBytes; size *= 4) {
    auto head = read_head(path, size);
    if (!head) return base::make_error("read {}", path.string());
    const bool whole = head->size() < size;
    if (auto quick = transcript_is_verbose_quick(*head, whole)) return !*quick;
    if (whole) break;
  }
  return false;
}

base::Result<bool> slim_one(const fs::path& path) {
  auto slim = head_shows_slim(path);
  if (!slim.ok()) return slim.error();
  if (*slim) return false;
  auto text = base::read_file(path);
  if (!text.ok()) return base::make_error("read {}", path.string());
  auto doc = base::json::parse(*text);
  if (!doc.ok()) return base::make_error("parse {}", path.string());
  if (!is_verbose_document(*doc)) return false;
  const Json* words = doc->contains("words") ? &(*doc)["words"] : nullptr;
  const Json* paragraphs = doc->contains("paragraphs") ? &(*doc)["paragraphs"] : nullptr;
  Json slim_words = read_transcript_words(words);
  Json slim_paragraphs = read_transcript_paragraphs(paragraphs);
  (*doc)["words"] = std::move(slim_words);
  (*doc)["paragraphs"] = std::move(slim_paragraphs);
  if (!base::atomic_write(path, base::json::to_pretty(*doc)).ok())
    return base::make_error("write {}", path.string());
  return true;
}

base::Result<bool> round_one(const fs::path& path, const MediaMakers& makers) {
  auto text = base::read_file(path);
  if (!text.ok()) return base::make_error("read {}", path.string());
  if (scene_report_looks_rounded(*text)) return false;
  auto report = parse_scene_report(*text);
  if (!report.ok()) return base::make_error("parse {}", path.string());
  const std::string rounded = serialize_scene_report(makers.round_scene_report(*report));
  if (rounded == *text) return false;
  if (!base::atomic_write(path, rounded).ok()) return base::make_error("write {}", path.string());
  return true;
}

struct LegacyEntry {
  std::string ext;
  std::uint64_t bytes = 0;
};

void read_json(const base::json::Obj& o, LegacyEntry& e) {
  o.req("ext", e.ext);
  o.req("bytes", e.bytes);
}

// The legacy map; an entry of the wrong shape is skipped with a line.
std::map<std::string, LegacyEntry> read_legacy_map(const fs::path& file) {
  std::map<std::string, LegacyEntry> out;
  auto text = base::read_file(file);
  if (!text.ok()) return out;
  auto doc = base::json::parse(*text);
  if (!doc.ok() || !doc->is_object()) {
    base::diag("migrate-video-meta", "{}: unreadable, kept aside", file.string());
    base::keep_damaged_aside(file);
    return out;
  }
  for (auto it = doc->begin(); it != doc->end(); ++it) {
    auto entry = base::json::from_json<LegacyEntry>(it.value());
    if (entry.ok())
      out.emplace(it.key(), std::move(entry).value());
    else
      base::diag("migrate-video-meta", "{}: skipped entry {}: {}", file.string(), it.key(),
                 entry.error().message());
  }
  return out;
}

}  // namespace

std::optional<bool> transcript_is_verbose_quick(std::string_view text, bool whole) {
  if (!text.starts_with("{\n  \"")) return std::nullopt;
  auto word = first_object_of(text, "words", whole);
  auto paragraph = first_object_of(text, "paragraphs", whole);
  if (!word || !paragraph) return std::nullopt;
  return verbose_first_elements(*word, *paragraph);
}

bool scene_report_looks_rounded(std::string_view text) {
  if (!text.starts_with("{\n  \"") || !text.ends_with("}")) return false;
  const std::string_view version = "\n  \"schema_version\": 2";
  const auto at = text.find(version);
  if (at == std::string_view::npos) return false;
  const char after = at + version.size() < text.size() ? text[at + version.size()] : '\0';
  if (after != ',' && after != '\n') return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {  // strings hold no numbers of interest
      for (++i; i < text.size() && text[i] != '"'; ++i)
        if (text[i] == '\\') ++i;
      continue;
    }
    const bool after_digit = i > 0 && text[i - 1] >= '0' && text[i - 1] <= '9';
    if ((c == 'e' || c == 'E') && after_digit) return false;  // an exponent
    if (c != '.') continue;
    std::size_t decimals = 0;
    while (i + 1 < text.size() && text[i + 1] >= '0' && text[i + 1] <= '9') ++i, ++decimals;
    if (decimals > 6) return false;
  }
  return true;
}

void nest_loose_videos(const MediaMakers& makers) {
  auto entries = library_entries();
  if (!entries) return;
  const fs::path library = *original_videos_dir();
  const fs::path legacy_root = legacy_metadata_root();
  // The window waits for these passes, so only a video nested just now gets
  // its cover here; an older folder without one is left to the media
  // backfill, which runs after the first screen (fifty unreadable videos
  // were three hundred failing decoders before the window showed anything).
  std::vector<std::pair<fs::path, bool>> folders;  // and whether nested now
  for (const auto& e : *entries) {
    if (e.kind == Kind::Folder) folders.emplace_back(e.path, false);
    if (e.kind == Kind::File)
      if (auto folder = nest_one(library, e.path, legacy_root)) folders.emplace_back(*folder, true);
  }
  for (const auto& [folder, nested_now] : folders) {
    auto video = find_video_file(folder);
    if (!video) continue;
    if (nested_now && makers.video_cover_path && makers.extract_video_cover &&
        !base::exists_no_follow(makers.video_cover_path(*video)))
      if (auto made = makers.extract_video_cover(*video); !made.ok())
        base::diag("library", "migrate cover err: {}", made.error().chain());
    if (!base::exists_no_follow(folder / "info.json"))
      (void)write_video_info(*video, fresh_video_info(*video));
  }
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(legacy_root, ec))) fs::remove(legacy_root, ec);
}

void slim_transcripts() {
  int total = 0, rewritten = 0;
  for (const auto& video : library_videos()) {
    const fs::path path = transcript_json_path(video);
    if (!base::exists_no_follow(path)) continue;
    ++total;
    auto done = slim_one(path);
    if (!done.ok())
      base::diag("migrate-transcript", "{}: {}", path.string(), done.error().message());
    else if (*done)
      ++rewritten;
  }
  if (rewritten > 0)
    base::diag("migrate-transcript", "rewrote {}/{} transcript file(s) into slim schema",
               rewritten, total);
}

void round_scene_reports(const MediaMakers& makers) {
  if (!makers.round_scene_report) return;
  int total = 0, rounded = 0;
  for (const auto& video : library_videos()) {
    const fs::path path = scene_report_path(video);
    if (!base::exists_no_follow(path)) continue;
    ++total;
    auto done = round_one(path, makers);
    if (!done.ok())
      base::diag("migrate-scenes", "{}: {}", path.string(), done.error().message());
    else if (*done)
      ++rounded;
  }
  if (rounded > 0)
    base::diag("migrate-scenes", "rounded {}/{} scenes.json file(s)", rounded, total);
}

void fold_legacy_video_meta() {
  auto entries = library_entries();
  if (!entries) return;
  auto root = app_support_dir();
  if (!root.ok()) return;
  const fs::path legacy_file = *root / "storage" / "video-meta.json";
  const auto legacy = read_legacy_map(legacy_file);
  int folded = 0;
  for (const auto& e : *entries) {
    if (e.kind != Kind::Folder) continue;
    const std::string id = e.path.filename().string();
    if (!base::text::is_valid_utf8(id)) continue;
    const fs::path nominal = e.path / (id + ".mp4");
    auto info = read_video_info(nominal);
    if (!info) {
      if (base::exists_no_follow(e.path / "info.json"))
        base::diag("migrate-video-meta", "{}: unreadable info.json, skipped",
                   (e.path / "info.json").string());
      continue;
    }
    if (info->ext && info->video_bytes) continue;
    if (auto it = legacy.find(id); it != legacy.end()) {
      info->ext = base::text::to_lower(it->second.ext);
      info->video_bytes = it->second.bytes;
    } else {
      auto video = find_video_file(e.path);
      if (!video) continue;
      auto ext = lower_extension(*video);
      auto size = size_of(*video);
      if (!ext && !size) continue;
      if (ext) info->ext = ext;
      if (size) info->video_bytes = size;
    }
    // Through the record's lock, so a concurrent writer is never overwritten
    // with a stale copy.
    const VideoInfo changed = *info;
    if (update_video_info(nominal, [&](VideoInfo& stored) {
          stored.ext = changed.ext;
          stored.video_bytes = changed.video_bytes;
          return true;
        }).ok())
      ++folded;
  }
  std::error_code ec;
  fs::remove(legacy_file, ec);
  if (folded > 0)
    base::diag("migrate-video-meta", "folded ext+bytes into {} info.json file(s)", folded);
}

void run_library_passes(const MediaMakers& makers) {
  nest_loose_videos(makers);
  slim_transcripts();
  round_scene_reports(makers);
  fold_legacy_video_meta();
}

}  // namespace tv
