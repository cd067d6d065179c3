/*
 * Stores, trims and removes a video's scene report and extracts its thumbnails. Writes of the
 * report come together in write_report_locked, which expects its caller to hold the lock, checks
 * for cancellation, rounds the numbers and replaces the file atomically. The partial save looks at
 * the stored report under that same lock before it writes, so it can't overwrite faces that
 * arrived first. Thumbnails take no lock and go through run_still_ffmpeg.
 */
#include "media/analysis/scene_files.h"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/fs.h"
#include "media/analysis/still_frame.h"
#include "media/analysis/video_probe.h"
#include "media/import_status.h"
#include "media/metadata_dir.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Rounds by scaling: 1.23456789 becomes 1234567.89, then 1234568, then 1.234568.
double round6(double v) { return std::round(v * 1'000'000.0) / 1'000'000.0; }
float round6(float v) { return static_cast<float>(round6(static_cast<double>(v))); }

// The caller holds the report's lock.
base::Status write_report_locked(const fs::path& path, const SceneReport& report,
                                 const std::atomic<bool>* cancel) {
  // Must be read with the lock held. Checked earlier, the flag could be raised and the report
  // removed before this write, which would then bring the old report back.
  if (cancel && cancel->load()) return base::Error("cancelled");
  TV_TRY(make_parent_dir(path));
  auto written = base::atomic_write(path, serialize_scene_report(round_scene_report(report)));
  if (!written.ok()) return written.error().wrap("write sidecar " + path.string());
  return base::ok_status();
}

// Whether the stored report of the current schema already has faces. Read
// quietly: a stale report here is simply replaced.
bool stored_report_has_faces(const fs::path& path) {
  auto text = base::read_file(path);
  if (!text.ok()) return false;
  auto report = parse_scene_report(*text);
  // Another schema version counts as having no faces, which lets the partial save replace it.
  if (!report.ok() || report->schema_version != kSceneSchemaVersion) return false;
  return std::any_of(report->scenes.begin(), report->scenes.end(),
                     [](const Scene& s) { return s.face.has_value(); });
}

}  // namespace

fs::path scene_thumb_path(const fs::path& video, std::size_t index) {
  return metadata_dir_path(video) / "thumbs" / fmt::format("scene_{}.webp", index);
}

SceneReport round_scene_report(const SceneReport& report) {
  SceneReport out = report;
  // The version is stamped here whatever the input says, so each report written through this file
  // carries the current one.
  out.schema_version = kSceneSchemaVersion;
  out.duration = round6(out.duration);
  for (Scene& scene : out.scenes) {
    scene.start = round6(scene.start);
    // Points into the copy, so the caller's report keeps its full precision.
    if (Face* f = scene.face ? &*scene.face : nullptr) {
      f->x = round6(f->x);
      f->y = round6(f->y);
      f->w = round6(f->w);
      f->h = round6(f->h);
      f->score = round6(f->score);
    }
  }
  return out;
}

base::Status write_scene_report(const fs::path& video, const SceneReport& report,
                                const std::atomic<bool>* cancel) {
  const fs::path path = scene_report_path(video);
  auto lock = base::lock_path(path);
  return write_report_locked(path, report, cancel);
}

void remove_scene_files(const fs::path& video, bool whole_folder) {
  const fs::path path = scene_report_path(video);
  auto lock = base::lock_path(path);
  // Filled in but not read: its purpose is to pick the overloads that don't throw.
  std::error_code ec;
  if (whole_folder)
    fs::remove_all(path.parent_path(), ec);
  else
    fs::remove(path, ec);
}

base::Status save_scenes_partial(const fs::path& video, const std::vector<Scene>& scenes,
                                 double duration, const std::atomic<bool>* cancel) {
  // Probed before the lock is taken, so other writers don't wait while the video is opened. Only
  // the frame size is used from it; the duration is the caller's.
  auto probe = probe_video_stream(video);
  if (!probe.ok()) return probe.error().wrap("probe for partial-save dims");
  SceneReport report{kSceneSchemaVersion, duration, probe->width, probe->height, scenes};
  {
    const fs::path path = scene_report_path(video);
    // Held across both the look for faces and the write. Between two separate locks a checkpoint
    // could land and be overwritten. The block releases it before the import stage is set.
    auto lock = base::lock_path(path);
    // The partial save runs on a thread of its own; a checkpoint or the final
    // report may already be there, and their faces must not be lost.
    if (!stored_report_has_faces(path)) TV_TRY(write_report_locked(path, report, cancel));
  }
  // Also reached when the write was skipped, since a report with faces holds scenes too. A failed
  // write has already returned.
  set_import_stage(video, ImportStage::Scenes, StepStatus::done());
  return base::ok_status();
}

base::Status extract_scene_thumb(const fs::path& video, const fs::path& thumb, double secs) {
  TV_TRY(make_parent_dir(thumb));
  // With -ss ahead of -i, ffmpeg seeks in the input instead of decoding everything up to that
  // time. The list ends without an output name because run_still_ffmpeg appends its temporary.
  const std::vector<std::string> args = {
      "-hide_banner", "-loglevel", "error",        "-ss",     seek_text(secs), "-i",
      video.string(), "-frames:v", "1",            "-vf",     "scale=-2:360",  "-c:v",
      "libwebp",      "-quality",  "70",           "-an",     "-sn",           "-dn",
      "-y"};
  std::string why;
  auto accepted = run_still_ffmpeg(args, thumb, &why);
  if (!accepted.ok()) return base::Error("could not launch ffmpeg", accepted.error());
  // A false result means ffmpeg ran but left no acceptable picture; an error, handled above, means
  // it never started.
  if (!*accepted) return base::Error(why).wrap("ffmpeg thumbnail extract failed");
  return base::ok_status();
}

}  // namespace tv
