#pragma once
// What the application root keeps of the open video's background pipeline
// (transcription, clip generation, analysis progress, the "import finished"
// banner and the language question), and how each job message changes it.
// The root holds these values in its signals; the rules live here so they
// are tested without a window.

#include <filesystem>
#include <optional>
#include <utility>

#include "clips/autogen/clip_gen_event.h"
#include "clips/import/link_import_cells.h"
#include "media/lang_prompt/language_question.h"
#include "media/transcribe/transcribe_job.h"

namespace tv {

struct AnalysisCell {
  std::filesystem::path video;
  bool faces_phase = false;
  double fraction = 0.0;
};

struct PipelineCells {
  int current_view = 0;
  std::optional<std::pair<std::filesystem::path, double>> transcription_progress;
  std::optional<std::pair<std::filesystem::path, ClipGenEvent>> clip_generation_event;
  std::optional<AnalysisCell> analysis_progress;
  std::optional<std::filesystem::path> import_finished_banner;
  std::optional<LanguageRequest> language_request;
};

// A progress message sets the cell; the closing one clears it only while it
// still names this video.
void on_transcription_progress(PipelineCells& cells, const TranscribeProgress& message);

// Stores the event; a finished generation shown on the Imports view sets the
// banner once nothing else of the video is running or pending. True when the
// event is final, so the caller clears it after its pause with
// `clear_clip_event_of`.
bool on_clip_generation_event(PipelineCells& cells, const std::filesystem::path& video,
                              ClipGenEvent event);
void clear_clip_event_of(PipelineCells& cells, const std::filesystem::path& video);

// A newer question replaces an unanswered one, whose worker wakes with no
// answer as its reply is dropped.
void on_language_request(PipelineCells& cells, LanguageRequest request);

}  // namespace tv
