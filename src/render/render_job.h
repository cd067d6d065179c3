#pragma once
// One render of one clip in one format: everything the job owns for its run.

#include <filesystem>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "render/render_progress.h"

namespace tv::render {

struct RenderJob {
  Clip clip;
  ClipParameters params;    // `format` already set to the format being rendered
  SubtitlesFile subtitles;  // the untranslated lines
  std::filesystem::path source_path;
  ExportFormat format = ExportFormat::Horizontal;
  bool debug_timing = false;
  CancelFlag cancel = std::make_shared<std::atomic<bool>>(false);
  ProgressSender progress = std::make_shared<ProgressChannel>();
};

}  // namespace tv::render
