#pragma once
// A clip made from the passage selected in the transcript view: created,
// titled by the language model, opened in the editor, with each step shown
// in a short status text that clears itself 2.5 s after the last one.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>

#include "base/error.h"
#include "clips/clip_record.h"
#include "clips/selection_clip.h"
#include "clips/titles/clip_titles.h"
#include "reactive/reactive.h"

namespace tv {

inline constexpr std::int64_t kClipStatusClearMs = 2500;

// The root's cells this flow writes.
struct ClipCreationCells {
  rx::Signal<std::optional<std::string>> status;  // clip_create_status
  rx::Signal<std::uint64_t> clips_revision;
  rx::Signal<std::optional<std::pair<std::filesystem::path, Clip>>> open_clip;
};

// The blocking work, run on the blocking pool.
struct ClipCreationSteps {
  std::function<base::Result<Clip>(const std::filesystem::path&, const TranscriptSelection&)>
      create = create_selection_clip;
  std::function<std::optional<Clip>(const std::string& video_uuid, const std::string& clip_uuid)>
      retitle = [](const std::string& v, const std::string& c) { return retitle_clip(v, c); };
};

// The task: "Generating title…" once the clip exists, then "Clip created" or
// "Clip created (no title)" and the clip opened; "Clip failed: <message>" for
// a creation error, "Clip failed" when the job gave no result.
rx::Task<void> run_clip_creation(std::filesystem::path video, std::string video_uuid,
                                 TranscriptSelection selection, ClipCreationCells cells,
                                 ClipCreationSteps steps = {});

// The callback the transcript pane calls with the user's selection. Does
// nothing without an open video or a video name; otherwise shows
// "Creating clip…" and starts the task in `scope`.
void create_clip_from_selection(const std::optional<std::filesystem::path>& open_video,
                                const TranscriptSelection& selection,
                                const ClipCreationCells& cells, rx::TaskScope& scope,
                                ClipCreationSteps steps = {});
// The same, the task owned by a component (the root) through its handle.
void create_clip_from_selection(const std::optional<std::filesystem::path>& open_video,
                                const TranscriptSelection& selection,
                                const ClipCreationCells& cells, const rx::Handle& owner,
                                ClipCreationSteps steps = {});

}  // namespace tv
