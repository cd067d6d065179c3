#include "media/library/library.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <map>
#include <mutex>
#include <thread>

#include "app/local_logs.h"
#include "app/sync/cloud_delete.h"
#include "app/sync/tombstones.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/covers.h"
#include "media/jobs.h"
#include "media/library/folders.h"
#include "media/scene_report.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kVideoExtensions[] = {"mp4", "mov", "m4v", "mkv", "webm"};

std::mutex& deleter_mutex() {
  static std::mutex m;
  return m;
}

CloudPrefixDeleter& cloud_deleter() {
  // Never destroyed: a detached job may still use it while the process exits.
  static CloudPrefixDeleter& d = *new CloudPrefixDeleter(delete_cloud_prefixes);
  return d;
}

bool all_hex(std::string_view s) {
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isxdigit(c); });
}

// UUID text in the forms a UUID parser accepts: 32 hex digits, or 8-4-4-4-12
// (bare, in braces, or after "urn:uuid:"), in either case.
bool parses_as_uuid(std::string_view s) {
  if (s.size() == 32) return all_hex(s);
  if (s.size() == 38 && s.front() == '{' && s.back() == '}')
    s = s.substr(1, 36);
  else if (s.size() == 45 && s.substr(0, 9) == "urn:uuid:")
    s = s.substr(9);
  if (s.size() != 36) return false;
  for (std::size_t i = 0; i < s.size(); ++i) {
    const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
    if (dash ? s[i] != '-' : !std::isxdigit(static_cast<unsigned char>(s[i]))) return false;
  }
  return true;
}

// The extension after the last dot, none when the only dot leads the name.
std::optional<std::string> extension_of(const std::string& name) {
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return std::nullopt;
  return name.substr(dot + 1);
}

std::string ascii_lower(std::string s) {
  for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

bool is_video_file(const fs::path& p) {
  const std::string name = p.filename().string();
  auto ext = extension_of(name);
  if (!ext) return false;
  const std::string stem = name.substr(0, name.size() - ext->size() - 1);
  if (!base::text::is_valid_utf8(stem) || !parses_as_uuid(stem)) return false;
  if (!base::text::is_valid_utf8(*ext)) return false;
  const std::string lower = ascii_lower(*ext);
  if (std::find(std::begin(kVideoExtensions), std::end(kVideoExtensions), lower) ==
      std::end(kVideoExtensions))
    return false;
  std::error_code ec;
  return fs::is_regular_file(fs::status(p, ec));
}

// The library is listed again every few hundred milliseconds while the
// window is open: a video's cover line is written when its cover state
// changes, not at every listing.
void diag_cover_once(const std::string& row_path, const std::string& line) {
  static std::mutex mu;
  static auto& last = *new std::map<std::string, std::string>;  // never destroyed: pool threads
  {
    std::lock_guard lock(mu);
    std::string& seen = last[row_path];
    if (seen == line) return;
    seen = line;
  }
  base::diag("library", "{}", line);
}

void fill_cover(LibraryVideo& row) {
  const std::string row_path = row.path.string();
  auto cover = cover_existing_for(row.path);
  if (!cover) {
    diag_cover_once(row_path, fmt::format("no cover yet for {}", row_path));
    return;
  }
  struct stat st {};
  if (::stat(cover->c_str(), &st) != 0) {
    base::diag("library", "cover_existing_for returned {} but metadata err: {}", cover->string(),
               std::error_code(errno, std::generic_category()).message());
    return;
  }
  const std::int64_t stamp = std::max<std::int64_t>(0, st.st_mtim.tv_sec);
  row.cover_url =
      fmt::format("/covers/{}?v={}", base::percent_encode(base::text::lossy_utf8(row_path)), stamp);
  diag_cover_once(row_path, fmt::format("cover OK for {}: cover={} size={}B", row_path,
                                        cover->string(), static_cast<std::uint64_t>(st.st_size)));
}

void fill_scenes(LibraryVideo& row) {
  auto report = read_scene_report(row.path);
  if (!report) return;
  row.duration_secs = report->duration;
  row.scene_count = static_cast<std::uint32_t>(report->scenes.size());
  row.face_count =
      static_cast<std::uint32_t>(std::count_if(report->scenes.begin(), report->scenes.end(),
                                               [](const Scene& s) { return s.face.has_value(); }));
  row.source_size = std::make_pair(report->source_width, report->source_height);
}

// The record with the file's facts brought up to date, read once under its
// lock and written back only when the facts changed; nothing without one.
std::optional<VideoInfo> refresh_file_facts(const fs::path& video) {
  auto ext = extension_of(video.filename().string());
  if (!ext || !base::text::is_valid_utf8(*ext)) return read_video_info(video);
  const std::string lower = ascii_lower(*ext);
  std::error_code ec;
  const auto size = fs::file_size(video, ec);
  if (ec) return read_video_info(video);
  std::optional<VideoInfo> current;
  // Import threads update stage states in the same record; the locked update
  // keeps either side from reverting the other.
  (void)update_video_info(video, [&](VideoInfo& info) {
    const bool changed = info.ext != lower || info.video_bytes != size;
    info.ext = lower;
    info.video_bytes = size;
    current = info;
    return changed;
  });
  return current;
}

// One listing row for a video folder with its record, or nothing when the
// folder holds no listable video.
std::optional<LibraryRowRecord> row_for(const fs::path& folder) {
  LibraryVideo row;
  auto file = find_video_file(folder);
  std::optional<VideoInfo> info;
  if (file) {
    // The record as the refresh left it, so the row shows the file's size now.
    info = refresh_file_facts(*file);
    row.path = *file;
    row.has_local_file = true;
  } else {
    info = read_video_info(folder / "info.json");
  }
  if (!file) {
    const std::string name = folder.filename().string();
    if (!base::text::is_valid_utf8(name) || !info || info->import_status.any_pending() ||
        !info->ext)
      return std::nullopt;
    row.path = folder / (name + "." + *info->ext);
  }
  if (info) {
    row.video_bytes = info->video_bytes;
    row.title = info->title && !info->title->empty() ? *info->title : info->original_filename;
    row.file_name = video_file_name(*info);
  } else {
    row.title = base::text::lossy_utf8(row.path.filename().string());
  }
  fill_cover(row);
  fill_scenes(row);
  row.id = base::text::lossy_utf8(row.path.stem().string());
  return LibraryRowRecord{std::move(row), std::move(info)};
}

base::Error refusal(const fs::path& folder) {
  return base::make_error("refusing to delete: {} is not a strict descendant of the library root",
                          folder.string());
}

}  // namespace

void start_cloud_deletion(std::vector<std::string> prefixes) {
  const std::string workspace = current_workspace_id();
  if (!is_workspace_id(workspace)) return;
  CloudPrefixDeleter deleter;
  {
    std::lock_guard g(deleter_mutex());
    deleter = cloud_deleter();
  }
  std::thread(deleter, workspace, std::move(prefixes)).detach();
}

void set_cloud_prefix_deleter(CloudPrefixDeleter deleter) {
  std::lock_guard g(deleter_mutex());
  cloud_deleter() = deleter ? std::move(deleter) : CloudPrefixDeleter(delete_cloud_prefixes);
}

std::optional<fs::path> find_video_file(const fs::path& video_dir) {
  std::error_code ec;
  fs::directory_iterator it(video_dir, ec);
  if (ec) return std::nullopt;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    if (is_video_file(it->path())) return it->path();
  }
  return std::nullopt;
}

std::optional<LibraryVideo> library_row(const fs::path& folder) {
  auto found = row_for(folder);
  if (!found) return std::nullopt;
  return std::move(found->row);
}

std::optional<LibraryRowRecord> library_row_with_record(const fs::path& folder) {
  return row_for(folder);
}

void sort_library_rows(std::vector<LibraryVideo>& rows) {
  base::text::stable_sort_by_lower(rows, [](const LibraryVideo& row) -> const std::string& { return row.title; });
}

std::vector<LibraryVideo> scan_library() {
  std::vector<LibraryVideo> rows;
  auto library = original_videos_dir();
  if (!library.ok()) return rows;
  std::error_code ec;
  fs::directory_iterator it(*library, ec);
  if (ec) return rows;
  for (const fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::error_code dir_ec;
    if (!fs::is_directory(it->path(), dir_ec)) continue;
    if (auto row = row_for(it->path())) rows.push_back(std::move(row->row));
  }
  sort_library_rows(rows);
  return rows;
}

void record_video_file_facts(const fs::path& video) { (void)refresh_file_facts(video); }

base::Status delete_video(const fs::path& video) {
  if (!video.has_parent_path()) return base::Error("video has no parent directory");
  const fs::path folder = video.parent_path();
  auto library = original_videos_dir();
  if (!library.ok()) return library.error();
  // Only one video folder directly inside the library may go; ".." anywhere in
  // the path could otherwise pass a lexical prefix check.
  if (base::has_dot_components(video) || !base::is_direct_child(*library, folder))
    return refusal(folder);

  // Jobs of the video stop before its folder goes, so none writes into it.
  JobRegistry::global().cancel_video(video);
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return base::Error::from_errno("rm -rf " + folder.string(), ec.value());

  const std::string uuid = folder.filename().string();
  if (base::text::is_valid_utf8(uuid)) {
    add_tombstone(uuid);
    record_deletion_audit(
        "user_delete_video", "", uuid,
        "user explicitly deleted this video (tombstoned; cloud copies will be mirror-deleted)");
    start_cloud_deletion({"original-videos/" + uuid + "/", "clips/" + uuid + "/"});
  }
  std::error_code still_ec;
  const bool still = fs::exists(fs::symlink_status(folder, still_ec));
  base::diag("library", "deleted {} ({})", folder.string(),
             still ? "WARNING: still on disk" : "clean");
  return base::ok_status();
}

std::string format_download_section(const DownloadSection& section) {
  auto whole = [](double v) -> std::uint64_t {
    if (std::isnan(v) || v < 0) return 0;
    if (v >= 18446744073709551616.0) return UINT64_MAX;
    return static_cast<std::uint64_t>(v);
  };
  auto label = [](std::uint64_t s) {
    if (s < 3600) return fmt::format("{}:{:02}", s / 60, s % 60);
    return fmt::format("{}:{:02}:{:02}", s / 3600, (s % 3600) / 60, s % 60);
  };
  const std::string start = label(whole(section.start_secs));
  if (section.end_secs) return start + "\u2013" + label(whole(*section.end_secs));
  return start + "\u2013end";
}

}  // namespace tv
