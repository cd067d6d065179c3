/*
 * Finds unfinished downloads and mends or clears what is stored beside a video. The scan and the
 * repairs judge a folder by comparing its info.json and import stages with the files really on
 * disk. Repairs either correct the stages or hand the video to a title starter, which is a
 * replaceable function shared under a mutex. The wipe functions only delete files; they leave the
 * import stages as they are.
 */
#include "media/import/library_repair.h"

#include <mutex>
#include <system_error>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/covers.h"
#include "media/import/missing_titles.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "media/library/video_info.h"
#include "media/metadata_dir.h"
#include "media/scene_report.h"
#include "media/transcribe/audio_extract.h"
#include "media/transcript_file.h"
#include "media/video_metadata/metadata_file.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

using base::exists_quietly;

void remove_file_quietly(const fs::path& p) { base::remove_quietly(p); }
void remove_tree_quietly(const fs::path& p) { base::remove_quietly(p, true); }

std::mutex& starter_mu() {
  static std::mutex mu;
  return mu;
}

// Returns a reference to shared state, so hold starter_mu() for as long as it is used.
TitleStarter& starter() {
  // Never destroyed: a detached job may still use it while the process exits.
  static TitleStarter& s = *new TitleStarter;
  return s;
}

void start_missing_title(const fs::path& video) {
  TitleStarter custom;
  {
    std::lock_guard lk(starter_mu());
    // Copied under the lock and called after it is released, so a slow starter blocks nobody and
    // one that installs another starter cannot deadlock.
    custom = starter();
  }
  if (custom) return custom(video);
  queue_missing_title(video);
}

// The metadata folder of a video that has a folder of its own; nothing for a
// bare path, whose fallback folder is shared by every such path.
std::optional<fs::path> own_metadata_dir(const fs::path& video) {
  // Both "a.mp4" (no parent) and "/a.mp4" (parent is the root) give nothing.
  if (!video.has_parent_path() || video.parent_path() == video.root_path()) return std::nullopt;
  return metadata_dir_path(video);
}

}  // namespace

void set_missing_title_starter(TitleStarter s) {
  std::lock_guard lk(starter_mu());
  starter() = std::move(s);
}

std::vector<PendingDownload> scan_pending_downloads() {
  std::vector<PendingDownload> out;
  auto library = original_videos_dir();
  if (!library.ok()) return out;
  std::error_code ec;
  // An error while opening or advancing ends the loop, and the entries gathered so far are still
  // returned.
  for (fs::directory_iterator it(*library, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    // Uses its own error code, so one unreadable entry is skipped without ending the scan.
    // is_directory follows links, hence the separate symlink test.
    if (!it->is_directory(type_ec) || it->is_symlink(type_ec)) continue;
    const fs::path folder = it->path();
    if (find_video_file(folder)) continue;
    const std::string name = folder.filename().string();
    if (!base::text::is_valid_utf8(name)) continue;
    // The file need not exist: folder "abc" gives "abc/abc.mp4", which serves to find the record
    // and later as the download's target.
    const fs::path placeholder = folder / (name + ".mp4");
    auto info = read_video_info(placeholder);
    if (!info || !info->source_url || !info->import_status.downloading.is_pending()) continue;
    out.push_back({placeholder, *info->source_url, info->title.value_or(info->original_filename)});
  }
  return out;
}

void self_heal_video_folder(const fs::path& video) {
  // 1. The record in the writer's form.
  if (auto info = read_video_info(video)) {
    if (auto written = write_video_info(video, *info); !written) {
      base::diag("resume", "materialise info.json err for {}: {}", video.string(),
                 written.error().chain());
    }
  }
  // 2. A scene report that cannot be read.
  const fs::path report = scene_report_path(video);
  // A report that does not exist is no reason for a reset; only one that is present but unreadable
  // is.
  if (exists_quietly(report) && !read_scene_report(video)) {
    base::diag("resume",
               "self-heal: scenes.json stale (version mismatch) for {} — resetting Scenes+Faces",
               video.string());
    set_import_stage(video, ImportStage::Scenes, StepStatus::pending());
    set_import_stage(video, ImportStage::Faces, StepStatus::pending());
  }
  // 3. A download whose file is already there.
  if (read_import_status(video).downloading.is_pending() && exists_quietly(video)) {
    base::diag("resume", "self-heal: downloading -> Done (mp4 already on disk) for {}",
               video.string());
    set_import_stage(video, ImportStage::Downloading, StepStatus::done());
  }
  // 4. A title that transcription should have made.
  auto info = read_video_info(video);
  // A title of blanks only, such as "  ", counts as missing, and so does a record that cannot be
  // read.
  const bool title_missing =
      !info || !info->title || base::text::trim(*info->title).empty();
  // Both are needed: a finished stage alone does not prove there is a transcript, and a transcript
  // may be present while transcription is due to run again.
  if (title_missing && !read_import_status(video).transcribing.is_pending() &&
      exists_quietly(transcript_json_path(video))) {
    start_missing_title(video);
  }
}

void wipe_derived_video_files(const fs::path& video) {
  if (auto metadata = own_metadata_dir(video)) remove_tree_quietly(*metadata);
  remove_file_quietly(transcription_audio_path(video));
  remove_file_quietly(video_cover_path(video));
  // Guarded like the metadata folder, so a bare path never removes a file it may share with
  // others.
  if (own_metadata_dir(video)) remove_file_quietly(metadata_json_path(video));
  const std::string stem = video.stem().string();
  // The stem becomes a folder name for a recursive delete. An empty stem, "." or ".." names no
  // folder of its own and could point at a parent holding other videos' clips.
  if (!stem.empty() && stem != "." && stem != ".." && base::text::is_valid_utf8(stem)) {
    if (auto clips = video_clips_dir(stem); clips.ok()) remove_tree_quietly(*clips);
  }
}

void wipe_scene_files(const fs::path& video) {
  if (auto metadata = own_metadata_dir(video)) {
    // Only the scene results go; whatever else the metadata folder holds stays, unlike in
    // wipe_derived_video_files.
    remove_file_quietly(*metadata / "scenes.json");
    remove_tree_quietly(*metadata / "thumbs");
  }
  remove_file_quietly(video_cover_path(video));
}

}  // namespace tv
