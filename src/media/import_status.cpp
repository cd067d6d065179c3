/*
 * Maps each import stage to its name and its field in a video's record, and reads or changes that
 * record on disk. Reads fall back to a default status when there is no record, while writes go
 * through update_video_info and only log a failure, so callers are not told that a status was not
 * stored.
 */
#include "media/import_status.h"

#include "base/log.h"
#include "media/import/import_ended.h"

namespace tv {

std::string_view import_stage_name(ImportStage stage) {
  switch (stage) {
    case ImportStage::Downloading: return "Downloading";
    case ImportStage::Scenes: return "Scenes";
    case ImportStage::Faces: return "Faces";
    case ImportStage::Transcribing: return "Transcribing";
    case ImportStage::Clips: return "Clips";
    case ImportStage::ClipTitles: return "ClipTitles";
  }
  return "Unknown";
}

StepStatus& stage_status(ImportStatus& status, ImportStage stage) {
  switch (stage) {
    case ImportStage::Downloading: return status.downloading;
    case ImportStage::Scenes: return status.scenes;
    case ImportStage::Faces: return status.faces;
    case ImportStage::Transcribing: return status.transcribing;
    case ImportStage::Clips: return status.clips;
    case ImportStage::ClipTitles: return status.clip_titles;
  }
  // Reached only by a value outside the enum; a reference must still refer to something.
  return status.clip_titles;
}

const StepStatus& stage_status(const ImportStatus& status, ImportStage stage) {
  // Shares the selection above. The cast adds no write, as that overload only picks a member, and
  // the result is const again.
  return stage_status(const_cast<ImportStatus&>(status), stage);
}

ImportStatus read_import_status(const std::filesystem::path& path_in_folder) {
  if (auto info = read_video_info(path_in_folder)) return info->import_status;
  return ImportStatus{};
}

void set_import_stage(const std::filesystem::path& video_path, ImportStage stage,
                      StepStatus status) {
  // Set inside the callback, which runs only when there is a record to change, so a missing record
  // can be told apart from a failed write.
  bool had_record = false;
  auto written = update_video_info(video_path, [&](VideoInfo& info) {
    had_record = true;
    stage_status(info.import_status, stage) = std::move(status);
    return true;
  });
  if (!had_record) {
    base::diag("import-status", "no info.json for {}", video_path.string());
    return;
  }
  if (!written.ok())
    base::diag("import-status", "save err for {}: {}", video_path.string(),
               written.error().chain());
}

bool import_still_running(const std::filesystem::path& video_folder) {
  const std::string name = video_folder.filename().string();
  // The file is named after its folder: "abc" leads to "abc/abc.mp4".
  const std::filesystem::path video = video_folder / (name + ".mp4");
  // An import that ended on a failure holds nothing back: its stage waits
  // for a retry that may never come.
  return read_import_status(video).any_pending() && !import_ended_reason(video);
}

}  // namespace tv
