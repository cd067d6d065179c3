/*
 * Fills in missing media by walking the library's video folders, the ready clips and the images
 * folder one after another. For video covers, scene thumbnails and clip covers, a pass first looks
 * for the finished picture, then asks the memory of earlier failures, and starts an extraction
 * only when both leave work to do. Failures are logged and not returned, so one bad file does not
 * stop the rest. Images take a separate route, where the thumbnail and the sidecar data are
 * repaired independently.
 */
#include "clips/startup/media_backfill.h"

#include <algorithm>
#include <set>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "clips/clip_record.h"
#include "media/images/image_files.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "media/scene_report.h"
#include "media/startup/picture_failures.h"

namespace tv {

namespace fs = std::filesystem;

namespace {


// The entries of a folder resolved afresh; empty when it cannot be listed.
std::vector<fs::directory_entry> list_folder(const base::Result<fs::path>& dir) {
  std::vector<fs::directory_entry> out;
  if (!dir.ok()) return out;
  std::error_code ec;
  // The error-code overloads report a bad folder through ec instead of throwing. A failed open or
  // step ends the loop and keeps the entries gathered so far.
  for (fs::directory_iterator it(*dir, ec), end; !ec && it != end; it.increment(ec))
    out.push_back(*it);
  return out;
}

// The video file of each video folder (links are not followed out).
std::vector<fs::path> library_videos() {
  std::vector<fs::path> out;
  for (const auto& e : list_folder(original_videos_dir())) {
    std::error_code ec;
    // is_directory follows links, so without the is_symlink test a link to a folder elsewhere
    // would be taken for a video folder.
    if (!e.is_symlink(ec) && e.is_directory(ec))
      if (auto video = find_video_file(e.path())) out.push_back(*video);
  }
  return out;
}

// Keeps a failure the video's file is to blame for, so that later starts
// leave this kind of picture alone until the file changes.
void remember_failure(const fs::path& video, PictureKind kind, const base::Error& error) {
  // A failure with another cause is not noted, so the next start tries that picture again.
  if (blames_the_file(error)) note_picture_failure(video, kind, error);
}

void backfill_video_covers(const MediaMakers& m) {
  // Either maker may be unset, and the pass then does nothing rather than call it.
  if (!m.video_cover_path || !m.extract_video_cover) return;
  int made = 0;
  for (const auto& video : library_videos()) {
    // Testing the path first means the failure memory is asked only about videos that lack a
    // cover.
    if (base::exists_no_follow(m.video_cover_path(video))) continue;
    if (picture_failed_before(video, PictureKind::VideoCover)) continue;
    if (auto done = m.extract_video_cover(video); done.ok()) {
      ++made;
    } else {
      base::diag("library", "cover backfill err for {}: {}", video.string(), done.error().chain());
      remember_failure(video, PictureKind::VideoCover, done.error());
    }
  }
  if (made > 0) base::diag("library", "backfilled {} missing video cover(s)", made);
}

void backfill_scene_thumbs(const MediaMakers& m) {
  if (!m.scene_thumb_path || !m.extract_scene_thumb) return;
  int made = 0;
  for (const auto& video : library_videos()) {
    // Without a report there are no scene start times to take pictures at.
    auto report = read_scene_report(video);
    if (!report) continue;
    bool checked_memory = false;
    for (std::size_t i = 0; i < report->scenes.size(); ++i) {
      const fs::path thumb = m.scene_thumb_path(video, i);
      if (base::exists_no_follow(thumb)) continue;
      // std::exchange returns the old flag, so the memory is asked at most once per video, at its
      // first missing thumbnail. If scenes 0 to 4 have theirs and 5 does not, the question is put
      // at 5 and not again at 6.
      if (!std::exchange(checked_memory, true) && picture_failed_before(video, PictureKind::SceneThumbs))
        break;
      // A negative scene start is raised to 0, the beginning of the video.
      const double at = std::max(0.0, report->scenes[i].start);
      if (auto done = m.extract_scene_thumb(video, thumb, at); done.ok()) {
        ++made;
      } else {
        base::diag("thumb", "backfill scene {}: {}", i, done.error().chain());
        // A video that gave no picture at one time will not at the next:
        // an hour's 300 scenes would be 300 failing decoders.
        remember_failure(video, PictureKind::SceneThumbs, done.error());
        // Thumbnails already made stay. If the failure was not remembered, the next start goes on
        // from the first scene still without one.
        break;
      }
    }
  }
  if (made > 0) base::diag("library", "backfilled {} missing scene thumbnail(s)", made);
}

void backfill_clip_covers() {
  int made = 0;
  // As with scene thumbnails: a video that gave no picture for one clip will
  // not for its others, and a library of unreadable sources would otherwise
  // start two failing decoders per clip.
  std::set<std::string> unreadable_videos;
  for (const auto& clip : list_ready_clips()) {
    if (clip_cover_path(clip.video_uuid, clip.uuid)) continue;
    if (unreadable_videos.contains(clip.video_uuid)) continue;
    auto video = video_path_for_uuid(clip.video_uuid);
    if (!video) continue;
    if (picture_failed_before(*video, PictureKind::ClipCovers)) {
      // Putting the remembered failure into the set spares the video's remaining clips both the
      // path lookup and another query of the memory.
      unreadable_videos.insert(clip.video_uuid);
      continue;
    }
    if (auto done = extract_clip_cover(*video, clip.start_ms, clip.video_uuid, clip.uuid); done.ok()) {
      ++made;
    } else {
      base::diag("clips", "cover backfill err for a clip of {}: {}", clip.video_uuid, done.error().chain());
      remember_failure(*video, PictureKind::ClipCovers, done.error());
      unreadable_videos.insert(clip.video_uuid);
    }
  }
  if (made > 0) base::diag("clips", "backfilled {} missing clip cover(s)", made);
}

std::string lower_extension(const fs::path& p) {
  const std::string ext = p.extension().string();
  // extension() includes the dot, so "photo.JPG" yields ".JPG" and then "jpg". A size below 2
  // means no extension or a lone dot, and both give an empty result.
  if (ext.size() < 2 || !base::text::is_valid_utf8(ext)) return "";
  return base::text::to_lower(ext.substr(1));
}

void backfill_images() {
  int made = 0;
  for (const auto& e : list_folder(images_dir())) {
    const fs::path image = e.path();
    const std::string name = image.filename().string();
    std::error_code ec;
    if (e.is_symlink(ec) || !e.is_regular_file(ec) || !base::text::is_valid_utf8(name) ||
        name.ends_with("-small.webp") || !is_image_path(image))
      continue;
    if (auto thumb = image_thumb_path(image); thumb && !base::exists_no_follow(*thumb)) {
      // Unlike the video passes, a failure here is only logged, so the thumbnail is tried again at
      // the next start.
      if (auto done = make_image_thumb(image); done.ok())
        ++made;
      else
        base::diag("images", "thumb backfill err for {}: {}", image.string(), done.error().chain());
    }
    ImageMeta meta = read_image_meta(image);
    const std::string ext = lower_extension(image);
    const auto size = fs::file_size(image, ec);
    // On failure file_size returns the largest value of its type, which must not be stored as a
    // size. 0 stands for unknown.
    const std::uint64_t bytes = ec ? 0 : size;
    // The sidecar is rewritten when the extension differs, or when a size is now known and none
    // was stored. With a matching extension, a stored 0 and a file of 2048 bytes lead to a write,
    // while a stored 1000 is left alone. An empty file with a matching extension is skipped, or it
    // would be rewritten at every start.
    if (meta.orig_ext == ext && !(bytes > 0 && meta.orig_bytes == 0)) continue;
    meta.orig_ext = ext;
    meta.orig_bytes = bytes;
    if (auto written = write_image_meta(image, meta); !written.ok())
      base::diag("images", "sidecar backfill err for {}: {}", image.string(),
                 written.error().chain());
  }
  if (made > 0) base::diag("images", "backfilled {} image thumbnail(s)", made);
}

}  // namespace

// The passes run one after another on the calling thread. Only the first two use the makers.
void backfill_media_assets(const MediaMakers& makers) {
  backfill_video_covers(makers);
  backfill_scene_thumbs(makers);
  backfill_clip_covers();
  backfill_images();
}

}  // namespace tv
