#pragma once
// The workspace's video library ("original-videos"): listing it for the
// screens and deleting a video.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"
#include "media/library/video_info.h"

namespace tv {

struct LibraryVideo {
  std::filesystem::path path;  // the video file, or where a cloud-only file would be
  std::string title;
  bool has_local_file = false;
  std::optional<std::string> cover_url;  // "/covers/<encoded path>?v=<mtime>"
  std::optional<std::uint64_t> video_bytes;
  // From the scene report; present together or absent together.
  std::optional<double> duration_secs;
  std::optional<std::uint32_t> scene_count;
  std::optional<std::uint32_t> face_count;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> source_size;
  // The file's stem (lossy UTF-8): the key of favourites, collections and the
  // clips folder, worked out once when the row is built.
  std::string id;
  // The imported file's own name (video_file_name): the card's tooltip.
  std::string file_name;

  bool operator==(const LibraryVideo&) const = default;
};

// The file in a video folder whose stem is a UUID and whose extension is a
// video one (mp4, mov, m4v, mkv, webm in any case).
std::optional<std::filesystem::path> find_video_file(const std::filesystem::path& video_dir);

// Every listable video, sorted case-insensitively by title. Never fails.
std::vector<LibraryVideo> scan_library();
// The row `scan_library` makes for one video folder; nothing when the folder
// holds no listable video.
std::optional<LibraryVideo> library_row(const std::filesystem::path& folder);
// The same row with the record it was made from (nothing when info.json is
// missing or damaged), so a caller needing more of it reads it no second time.
struct LibraryRowRecord {
  LibraryVideo row;
  std::optional<VideoInfo> info;
};
std::optional<LibraryRowRecord> library_row_with_record(const std::filesystem::path& folder);
// The listing's order: lower-cased title, ascending, equal titles kept in place.
void sort_library_rows(std::vector<LibraryVideo>& rows);

// Keeps `ext` and `video_bytes` of the record in step with the file.
void record_video_file_facts(const std::filesystem::path& video);

// Removes the video's folder, tombstones and audits it and starts the deletion
// of its cloud copies. Refuses anything but a direct child of the library
// folder (no "." or ".." components).
base::Status delete_video(const std::filesystem::path& video);

// The cloud deletion of workspace-relative folder prefixes that `delete_video`
// starts on a thread of its own, nobody waiting for it. By default the sync's
// `delete_cloud_prefixes`; tests install a recorder (nullptr restores it).
using CloudPrefixDeleter =
    std::function<void(std::string workspace_id, std::vector<std::string> prefixes)>;
void set_cloud_prefix_deleter(CloudPrefixDeleter deleter);
// Starts the cloud deletion of the current workspace's relative paths (a
// folder ends in "/") through the installed deleter; nothing while the
// workspace id is not a UUID.
void start_cloud_deletion(std::vector<std::string> prefixes);

// "1:05–2:30", "1:02:03–end".
std::string format_download_section(const DownloadSection& section);

}  // namespace tv
