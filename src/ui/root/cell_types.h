#pragma once
// The value types of the root's cells that no other module defines. The
// live-capture question and the link-import rows belong to screens not built
// yet: each is a minimal shape here, and moves to its owner (same name) when
// that screen lands.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "clips/autogen/clip_gen_event.h"
#include "clips/import/link_import_cells.h"
#include "media/jobs.h"
#include "media/scene_report.h"
#include "ui/prefs/workspace_dialog.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

// The open video: its file and the page address "/videos/<percent-encoded path>".
struct OpenVideo {
  std::filesystem::path path;
  std::string url;
  bool operator==(const OpenVideo&) const = default;
};

// Scene and face analysis of the open video, as the panes show it.
namespace scene_view {
struct Analysing {
  double progress = 0;
  bool faces_phase = false;
  bool operator==(const Analysing&) const = default;
};
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};
struct Ready {
  std::vector<Scene> scenes;
  double duration = 0;
  std::optional<std::pair<std::uint32_t, std::uint32_t>> source_size;
};
}  // namespace scene_view
using SceneViewState =
    std::variant<std::monostate, scene_view::Analysing, scene_view::Failed, scene_view::Ready>;

// Progress rows of the running pipelines, each naming its video.
struct VideoAnalysisProgress {
  std::filesystem::path video;
  bool faces_phase = false;
  double fraction = 0;
  bool operator==(const VideoAnalysisProgress&) const = default;
};
struct TranscriptionProgress {
  std::filesystem::path video;
  double fraction = 0;
  bool operator==(const TranscriptionProgress&) const = default;
};
struct ClipGenerationEvent {
  std::filesystem::path video;
  ClipGenEvent event;
  bool operator==(const ClipGenerationEvent&) const = default;
};

// How long to record a live stream: the broadcast's title and the one-shot
// reply the waiting download wakes on.
using LiveDurationRequest = LiveDurationPrompt;

// One link import in progress, or a download restarted at launch: its row
// is keyed by `path` (the link until the video folder exists).
using PendingImport = ActiveDownload;

// The scene and face analysis of one run; replaced (not set) by the next run.
using AnalysisCancelHolder = std::shared_ptr<CancelFlag>;

}  // namespace tv
