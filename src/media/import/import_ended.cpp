#include "media/import/import_ended.h"

#include <map>
#include <mutex>

#include "media/import_status.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// By the video's folder: the sync walk names a video by its folder and
// the file name it assumes there, which need not be the file's own.
fs::path key_of(const fs::path& video) { return video.lexically_normal().parent_path(); }

struct Ended {
  std::mutex mu;
  std::map<fs::path, EndedSteps> steps;
};

Ended& ended() {
  static Ended e;
  return e;
}

std::optional<std::string>& slot(EndedSteps& s, EndedStep step) {
  switch (step) {
    case EndedStep::Analysis: return s.analysis;
    case EndedStep::Transcribing: return s.transcribing;
    case EndedStep::VideoTitle: return s.video_title;
    case EndedStep::Clips: break;
  }
  return s.clips;
}

}  // namespace

void note_import_ended(const fs::path& video, std::string reason, EndedStep step) {
  std::lock_guard lock(ended().mu);
  slot(ended().steps[key_of(video)], step) = std::move(reason);
}

void clear_import_ended(const fs::path& video, EndedStep step) {
  std::lock_guard lock(ended().mu);
  auto it = ended().steps.find(key_of(video));
  if (it == ended().steps.end()) return;
  slot(it->second, step).reset();
  if (!it->second.any()) ended().steps.erase(it);
}

void forget_import_ended(const fs::path& video) {
  std::lock_guard lock(ended().mu);
  ended().steps.erase(key_of(video));
}

EndedSteps ended_steps(const fs::path& video) {
  std::lock_guard lock(ended().mu);
  auto it = ended().steps.find(key_of(video));
  return it == ended().steps.end() ? EndedSteps{} : it->second;
}

std::optional<std::string> import_ended_reason(const fs::path& video) {
  const EndedSteps s = ended_steps(video);
  if (s.analysis) return s.analysis;
  if (s.transcribing) return s.transcribing;
  if (s.clips) return s.clips;
  // A title that failed while the clips are still being made leaves the
  // import running until they are.
  if (s.video_title && !read_import_status(video).any_pending()) return s.video_title;
  return std::nullopt;
}

}  // namespace tv
