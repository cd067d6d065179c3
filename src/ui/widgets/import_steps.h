#pragma once
// The six progress rows of one video's import (source, scenes, faces,
// transcription, clips, clip titles) as the Imports pane and the video cards
// show them while a stage runs, and the markup of one row.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "clips/autogen/clip_gen_event.h"
#include "media/analysis/analysis_phase.h"
#include "media/import/import_ended.h"
#include "media/library/library.h"
#include "reactive/element.h"

namespace tv {

namespace import_step {
struct Pending {
  bool operator==(const Pending&) const = default;
};
struct Running {
  std::optional<std::int32_t> percent;  // none: runs without a share
  bool operator==(const Running&) const = default;
};
struct Done {
  bool operator==(const Done&) const = default;
};
struct Skipped {
  std::string reason;
  bool operator==(const Skipped&) const = default;
};
}  // namespace import_step
using ImportStepStatus =
    std::variant<import_step::Pending, import_step::Running, import_step::Done, import_step::Skipped>;

struct ImportStep {
  std::string label;
  ImportStepStatus status;
  bool operator==(const ImportStep&) const = default;
};

// The live scene and face analysis of a new import, as the root keeps it;
// its phase means nothing unless it is this video's.
struct LiveAnalysis {
  bool this_video = false;
  AnalysisPhase phase = AnalysisPhase::Scenes;
  double fraction = 0;
};

// The progress signals of the pipelines that run, each naming its video.
struct PipelineProgress {
  struct Transcribe {
    std::filesystem::path video;
    double fraction = 0;
  };
  struct Clips {
    std::filesystem::path video;
    ClipGenEvent event;
  };
  struct Analysis {
    std::filesystem::path video;
    AnalysisPhase phase = AnalysisPhase::Scenes;
    double fraction = 0;
  };
  std::optional<Transcribe> transcribe;
  std::optional<Clips> clipgen;
  std::optional<Analysis> analysis;
};

// Empty when nothing runs for this video (without touching the disk),
// otherwise the six rows in order. An import that ended on a failure
// (`ended` holds why) keeps its rows from the disk, the step that failed
// (the transcription, or the clip step left pending) skipped with the reason.
std::vector<ImportStep> build_import_steps(const LibraryVideo& video, const LiveAnalysis& live,
                                           const PipelineProgress& progress,
                                           const EndedSteps& ended = {});

// "YouTube", "Vimeo", "TikTok", "Instagram", "X" for their hosts; another
// host's first label with a capital; "URL" when there is no host.
std::string platform_label(std::string_view source_url);

// The row and its bar, as two sibling elements.
rx::El card_progress_row(const ImportStep& step);

}  // namespace tv
