/*
 * Lists the audio files of a folder, newest first, and converts their metadata to and from JSON. A
 * listing scans the folder into rows holding path, name and page address, then sorts them by
 * modification time; it does not read the metadata. A folder that cannot be found or opened gives
 * an empty list, not an error.
 */
#include "media/audios/audio_library.h"

#include <sys/stat.h>

#include <algorithm>
#include <optional>
#include <system_error>
#include <utility>

#include "base/encoding.h"
#include "base/fs.h"
#include "base/unicode.h"
#include "media/images/image_files.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kAudioExtensions[] = {"mp3", "wav", "m4a", "aac",  "ogg", "oga",
                                                 "aif", "aiff", "wma", "opus", "flac"};

std::optional<std::pair<std::int64_t, std::int64_t>> mtime_of(const fs::path& p) {
  struct stat st {};
  if (::stat(p.c_str(), &st) != 0) return std::nullopt;
  // Seconds come first, so pairs compare in time order, and the nanoseconds still separate files
  // written within the same second.
  return std::pair{static_cast<std::int64_t>(st.st_mtim.tv_sec),
                   static_cast<std::int64_t>(st.st_mtim.tv_nsec)};
}

}  // namespace

// The keys must match those in write_json, or records already written would lose fields when read
// back.
void read_json(const base::json::Obj& o, AudioMeta& m) {
  o.opt("title", m.title);
  o.opt("description", m.description);
  o.opt("tags", m.tags);
  o.opt("imported_at", m.imported_at);
}

void write_json(base::json::Writer& w, const AudioMeta& m) {
  w.begin_object()
      .field("title", m.title)
      .field("description", m.description)
      .field("tags", m.tags)
      .field("imported_at", m.imported_at)
      .end_object();
}

bool is_audio_path(const fs::path& p) { return has_extension_among(p, kAudioExtensions); }

AudioMeta read_audio_meta(const fs::path& audio) { return read_sidecar_record<AudioMeta>(audio); }

std::vector<LibraryAudio> scan_audios(const fs::path& dir) {
  std::vector<LibraryAudio> rows;
  std::error_code ec;
  fs::directory_iterator it(dir, ec), end;
  if (ec) return {};
  for (; it != end; it.increment(ec)) {
    // An error partway through ends the scan but keeps the rows found so far; only a folder that
    // cannot be opened gives none.
    if (ec) break;
    // Looks at this folder only, not below it. An entry whose type cannot be read counts as no
    // regular file and is skipped.
    if (!it->is_regular_file(ec) || !is_audio_path(it->path())) continue;
    LibraryAudio row;
    row.path = it->path();
    row.name = base::text::lossy_utf8(it->path().filename().string());
    row.url = "/audios/" + base::percent_encode(row.name);
    rows.push_back(std::move(row));
  }
  return rows;
}

std::vector<LibraryAudio> sort_audios(std::vector<LibraryAudio> rows) {
  struct Keyed {
    LibraryAudio row;
    std::optional<std::pair<std::int64_t, std::int64_t>> mtime;
  };
  // Each time is read once, before sorting: a comparison that stats afresh
  // sees a file change or vanish mid-sort and breaks the sort's ordering rules.
  std::vector<Keyed> keyed;
  keyed.reserve(rows.size());
  for (auto& row : rows) {
    // The time is read before the row is moved, as the move may leave its path empty.
    auto mtime = mtime_of(row.path);
    keyed.push_back({std::move(row), mtime});
  }
  // Rows with a known time come first, newer before older, and equal or missing times fall back to
  // the name. Times 10, none and 20 come out as 20, 10, none.
  std::stable_sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    if (a.mtime.has_value() != b.mtime.has_value()) return a.mtime.has_value();
    if (a.mtime && *a.mtime != *b.mtime) return *a.mtime > *b.mtime;
    return a.row.name < b.row.name;
  });
  rows.clear();
  for (auto& k : keyed) rows.push_back(std::move(k.row));
  return rows;
}

std::vector<LibraryAudio> list_audios_in(const fs::path& dir) {
  return sort_audios(scan_audios(dir));
}

std::vector<LibraryAudio> list_audios() {
  auto dir = audios_dir();
  if (!dir.ok()) return {};
  return list_audios_in(*dir);
}

}  // namespace tv
