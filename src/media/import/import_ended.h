#pragma once
// Imports that ended on a failure while a stage stays pending. The stage is
// left pending on purpose, so the next launch (or the user's Retry) runs it
// again; until then the import is over: it no longer counts as importing,
// its row says why, and sync no longer holds the video back. Kept for this
// run of the program only: at the next launch the stage runs again and says
// anew how it went.

#include <filesystem>
#include <optional>
#include <string>

namespace tv {

// The steps whose failure ends an import. The video's title has no stage of
// its own: its failure is known here only, and a Retry asks for it again.
enum class EndedStep { Analysis, Transcribing, VideoTitle, Clips };

// Why each step failed, for those that did in this run.
struct EndedSteps {
  std::optional<std::string> analysis;  // the scenes or faces left pending
  std::optional<std::string> transcribing;
  std::optional<std::string> video_title;
  std::optional<std::string> clips;  // creating or naming the clips
  bool any() const { return analysis || transcribing || video_title || clips; }
};

// Each takes a path to the video file (or any path directly inside the
// video's folder).

// The run of a step ended without doing its work; `reason` is what the
// user is shown.
void note_import_ended(const std::filesystem::path& video, std::string reason,
                       EndedStep step = EndedStep::Clips);

// A new run of the step begins: its failure is no longer the news.
void clear_import_ended(const std::filesystem::path& video, EndedStep step = EndedStep::Clips);

// Every failure of the video forgotten (a Retry runs them all again).
void forget_import_ended(const std::filesystem::path& video);

EndedSteps ended_steps(const std::filesystem::path& video);

// Why the video's import ended, while it stays ended: the first failed step's
// reason. A failed title alone ends it only once no stage is pending (see
// import_has_ended), so this is what the row and the counts read through.
std::optional<std::string> import_ended_reason(const std::filesystem::path& video);

}  // namespace tv
