#pragma once
// What automatic clip generation and clip titling tell whoever shows an
// import's progress, and where they send it.

#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <variant>

#include "base/sender.h"

namespace tv {

namespace clip_gen {

// Clip creation has begun; no count yet.
struct ClipsStarted {
  bool operator==(const ClipsStarted&) const = default;
};
// Topics handled so far out of the topics the model returned.
struct ClipsProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const ClipsProgress&) const = default;
};
// Clips titled so far out of the clips to title.
struct TitlesProgress {
  std::uint64_t done = 0;
  std::uint64_t total = 0;
  bool operator==(const TitlesProgress&) const = default;
};
// Generation has finished with this many clips created; with none, why
// (kNoPassage, kNothingMatched, kClipsNotSaved).
struct ClipsDone {
  ClipsDone(std::uint64_t created_count = 0, std::string why = {})
      : created(created_count), why_none(std::move(why)) {}
  std::uint64_t created = 0;
  std::string why_none;
  bool operator==(const ClipsDone&) const = default;
};
// Generation stopped: "already generated", "transcript missing", "transcript
// unreadable", the model server's failure in words, kTopicsUnreadable.
struct Failed {
  std::string message;
  bool operator==(const Failed&) const = default;
};

inline constexpr const char* kNoPassage = "no passage found";
inline constexpr const char* kNothingMatched = "the server's answer matched nothing";
inline constexpr const char* kClipsNotSaved = "the clips could not be saved";
inline constexpr const char* kTopicsUnreadable = "the model server's answer could not be read";

}  // namespace clip_gen

using ClipGenEvent = std::variant<clip_gen::ClipsStarted, clip_gen::ClipsProgress,
                                  clip_gen::TitlesProgress, clip_gen::ClipsDone, clip_gen::Failed>;

// An event of a new import, tagged with its video.
struct VideoClipGenEvent {
  std::filesystem::path video_path;
  ClipGenEvent event;
  bool operator==(const VideoClipGenEvent&) const = default;
};

// Where one run's events go: a channel of its own (the launch-time resume),
// or the import's channel shared by every video, each event tagged with the
// video's path (a new import). Sending never blocks; events nobody receives
// any more are dropped. Dropping the reporter releases its sender.
class ClipGenReporter {
 public:
  ClipGenReporter(base::Sender<ClipGenEvent> events) : own_(std::move(events)) {}
  ClipGenReporter(std::filesystem::path video, base::Sender<VideoClipGenEvent> events)
      : video_(std::move(video)), tagged_(std::move(events)) {}

  void report(ClipGenEvent event) const {
    if (tagged_)
      tagged_.send(VideoClipGenEvent{video_, std::move(event)});
    else
      own_.send(std::move(event));
  }

 private:
  base::Sender<ClipGenEvent> own_;
  std::filesystem::path video_;
  base::Sender<VideoClipGenEvent> tagged_;
};

}  // namespace tv
