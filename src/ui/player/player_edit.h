#pragma once
// One trim or crop started from the player's tools, seen from the player: the
// tool's busy flag, status and progress while the job runs. The job itself
// belongs to the video (render/video_edit): it outlives the player, refuses a
// second edit of the same video, reloads the stage and starts the re-import
// at its own end, whoever is still mounted.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "clips/autogen/clip_gen_event.h"
#include "reactive/reactive.h"
#include "render/trim_crop.h"

namespace tv::render {
struct EditHooks;
}

namespace tv {

struct TrimEdit {
  double start_secs = 0, end_secs = 0;
};
struct CropEdit {
  float x = 0, y = 0, w = 0, h = 0;
};
using ToolEdit = std::variant<TrimEdit, CropEdit>;

// A tool's cells in the player.
struct ToolCells {
  rx::Signal<bool> mode;
  rx::Signal<bool> busy;
  rx::Signal<std::optional<std::string>> status;
  rx::Signal<render::JobProgress> progress;
};

// Shown when the video already has a trim or crop running (a player mounted
// again while its job runs cannot start a second one).
inline constexpr const char* kEditAlreadyRunning = "This video is already being trimmed or cropped.";

// Runs the edit: busy with "Trimming…" / "Cropping…" and the job's progress,
// then the outcome's text; success closes the tool. A task of the player
// (cancelled with it; the job runs on).
rx::Task<void> run_tool_edit(rx::Handle player, std::filesystem::path video, ToolEdit edit,
                             ToolCells tool, std::shared_ptr<const render::EditHooks> hooks);

// Where a re-import reports, each call on the loop thread.
struct ImportReporters {
  std::function<void(const std::filesystem::path&, std::optional<double>)> transcription;
  std::function<void(const std::filesystem::path&, const ClipGenEvent&)> clips;
  std::function<void(const std::filesystem::path&, bool faces, std::optional<double>)> analysis;
};
// The real jobs, re-importing into the reporters (nothing: when the
// reporters' work ends for the video).
std::shared_ptr<const render::EditHooks> real_edit_hooks(ImportReporters reporters);

}  // namespace tv
