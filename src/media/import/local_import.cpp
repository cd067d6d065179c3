/*
 * Brings a picked video or audio file into the workspace under a fresh UUID name and writes its
 * metadata beside it. A video is first tested for reasons not to copy: it already lies in the
 * library, or an earlier copy matches its name and size. Otherwise its folder is made, filled and
 * described in that order, and a failed copy or description undoes the folder. Audio gets no
 * duplicate check, and its copy is kept even when the metadata cannot be written.
 */
#include "media/import/local_import.h"

#include <algorithm>
#include <string>
#include <system_error>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/file_copy.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/work_priority.h"
#include "base/unicode.h"
#include "media/audios/audio_library.h"
#include "media/covers.h"
#include "media/images/image_files.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "media/library/video_info.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::uint64_t now_secs() {
  // A clock set before 1970 gives a negative number, which would wrap to a huge unsigned one; it
  // is recorded as 0 instead.
  return static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs()));
}

std::optional<std::uint64_t> size_of(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  if (ec) return std::nullopt;
  return size;
}

base::Status copy_in(const fs::path& src, const fs::path& dest) {
  // An import's bulk write (gigabytes for a long video): at the lowest
  // best-effort I/O level, so the video playing meanwhile still reads in time.
  auto copied = base::run_lowered(base::WorkPriority::background,
                                  [&] { return base::copy_regular_file(src, dest); });
  if (!copied.ok())
    return copied.error().wrap(fmt::format("fallback copy {} -> {}", src.string(), dest.string()));
  return base::ok_status();
}

// True when `p` names something inside `dir` (lexically, both made absolute).
bool lies_inside(const fs::path& dir, const fs::path& p) {
  const fs::path d = fs::absolute(dir).lexically_normal();
  const fs::path rel = fs::absolute(p).lexically_normal().lexically_relative(d);
  // With dir /lib/videos, /lib/videos/a/b.mp4 gives "a/b.mp4" and counts as inside; /lib/x.mp4
  // gives "../x.mp4" and the directory itself gives ".", and both are refused. Symlinks are not
  // resolved.
  return !rel.empty() && *rel.begin() != ".." && *rel.begin() != ".";
}

// The earlier copy of the same file: same size and the same original name.
std::optional<fs::path> already_imported(const fs::path& videos, const std::string& name,
                                         std::uint64_t size) {
  std::error_code ec;
  fs::directory_iterator it(videos, ec), end;
  if (ec) return std::nullopt;
  for (; it != end; it.increment(ec)) {
    if (ec) break;
    if (!it->is_directory(ec)) continue;
    const auto video = find_video_file(it->path());
    // The size is compared first, so info.json is read only for candidates of equal size. A size
    // that cannot be read is an empty optional, which never equals `size`.
    if (!video || size_of(*video) != size) continue;
    const auto info = read_video_info(*video);
    if (info && info->original_filename == name) return *video;
  }
  return std::nullopt;
}

}  // namespace

base::Result<fs::path> import_local_video(const fs::path& src) {
  auto videos = original_videos_dir();
  if (!videos.ok()) return videos.error();
  if (lies_inside(*videos, src)) return src;
  if (!src.has_filename()) return base::make_error("source path has no filename");
  // The same lossy form is stored in info.json, so a name with invalid bytes still matches its
  // earlier copy.
  const std::string original_filename = base::text::lossy_utf8(src.filename().string());
  TV_TRY(base::require_regular_file(src));
  const auto size = size_of(src);
  if (!size) return base::make_error("stat {}", src.string());
  // Runs before anything is created, so a repeated import leaves no empty folder behind.
  if (auto earlier = already_imported(*videos, original_filename, *size)) return *earlier;

  const std::string uuid = base::uuid_v4();
  const fs::path folder = *videos / uuid;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return base::Error::from_errno("mkdir " + folder.string(), ec.value());
  const std::string ext = src.extension().string();
  const fs::path dest = folder / (uuid + ext);
  if (base::exists_no_follow(dest)) return base::make_error("UUID collision at {}", dest.string());

  // From here on a failure removes the folder: a partial copy would list as a
  // truncated video, a copy without info.json as a video of unknown origin.
  auto fail = [&](const base::Error& e) {
    base::remove_quietly(folder, /*tree=*/true);
    return e;
  };
  if (auto copied = copy_in(src, dest); !copied.ok()) return fail(copied.error());

  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = original_filename;
  info.imported_at_unix = now_secs();
  // For "Trip.MP4" the copy keeps ".MP4" while the record says "mp4". A missing extension, or a
  // name ending in a bare dot, leaves the field unset.
  if (ext.size() > 1) info.ext = base::text::to_lower(ext.substr(1));
  info.video_bytes = size_of(dest);
  if (auto written = write_video_info(dest, info); !written.ok()) return fail(written.error());

  // The video and its record are complete by now, so a failed cover does not fail the import.
  if (auto cover = extract_video_cover(dest, video_cover_path(dest)); !cover.ok())
    base::diag("library", "cover extract err: {}", cover.error().chain());
  return dest;
}

base::Result<fs::path> import_audio_file(const fs::path& src) {
  TV_TRY(base::require_regular_file(src));
  auto dir = audios_dir();
  if (!dir.ok()) return dir.error();
  std::string ext = src.extension().string();
  // "SONG.WAV" becomes "wav"; a source without an extension is stored as "mp3", whatever its
  // content.
  ext = ext.size() > 1 ? base::text::to_lower(ext.substr(1)) : "mp3";
  const fs::path dest = *dir / (base::uuid_v4() + "." + ext);
  TV_TRY(copy_in(src, dest));

  AudioMeta meta;
  meta.title = base::text::lossy_utf8(src.stem().string());
  meta.imported_at = now_secs();
  // Called on the spot to fold two possible failures, no sidecar path and a failed write, into one
  // status that is logged once.
  auto seeded = [&]() -> base::Status {
    auto sidecar = asset_sidecar_path(dest);
    if (!sidecar) return base::make_error("can't derive sidecar path for {}", dest.string());
    return base::atomic_write(*sidecar, base::json::to_pretty(meta));
  }();
  if (!seeded.ok())
    base::diag("audios", "seed sidecar for {} failed: {}", dest.string(), seeded.error().chain());
  return dest;
}

}  // namespace tv
