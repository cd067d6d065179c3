#pragma once
// Capturing a broadcast that is still live. yt-dlp records it from its start;
// a watcher thread interrupts yt-dlp once enough is captured (a number of
// minutes, or, without a limit, as many fragments as the broadcast had when
// the capture began); afterwards partial files are rebuilt into the video.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "base/error.h"
#include "media/import/import_events.h"

namespace tv {

// Whether the link is live now; an error when yt-dlp cannot be had or run.
base::Result<bool> probe_live_stream(std::string_view link,
                                     const std::optional<std::string>& cookies);

// The container duration in seconds when FFmpeg can open the file and knows
// one above 0.
std::optional<double> media_duration_secs(const std::filesystem::path& file);

// The playable seconds captured so far: the whole-video partial file's, else
// the shortest of the per-format partials' (the shortest limits playback).
std::optional<double> captured_duration(const std::filesystem::path& part_path);

// The unsigned number after the first `key` and its colon ("index": 40);
// nothing when the key, the colon or the digits are missing, or the number
// does not fit 64 bits.
std::optional<std::uint64_t> number_after_key(std::string_view text, std::string_view key);

// "<stem>.f<format>.mp4.part" files beside the video, sorted.
std::vector<std::filesystem::path> list_live_partials(const std::filesystem::path& video);

// The video path followed by ".ytdl".
std::filesystem::path with_ytdl_suffix(const std::filesystem::path& path);

struct LiveWatchParams {
  std::filesystem::path part_path;
  std::filesystem::path state_path;
  LiveMinutes limit;
  // Timing, injectable so a test need not wait minutes.
  std::chrono::milliseconds poll{2000};
  double seconds_per_minute = 60.0;
};

// Runs the watcher on a thread of its own from construction until stop().
// Interrupting yt-dlp means raising `interrupt`, which the process runner
// turns into one SIGINT to the child it alone reaps.
class LiveWatcher {
 public:
  LiveWatcher(LiveWatchParams params, std::atomic<bool>* interrupt);
  ~LiveWatcher() { stop(); }
  LiveWatcher(const LiveWatcher&) = delete;
  LiveWatcher& operator=(const LiveWatcher&) = delete;

  // Sets the stop flag and joins; a watcher asleep wakes at once.
  void stop();

 private:
  void run();
  // Sleeps one poll; false when stopped meanwhile.
  bool nap();
  bool check_limit(double cap);
  bool check_snapshot(std::optional<std::uint64_t>& target);

  LiveWatchParams params_;
  std::atomic<bool>* interrupt_;
  std::mutex mu_;
  std::condition_variable cv_;
  bool stopping_ = false;
  std::thread thread_;
};

// What the yt-dlp stage does after a live capture ended.
struct LiveFinish {
  bool rebuilt = false;  // false: go on with the usual checks
  base::Status outcome;  // when rebuilt: the download's result
};

// Rebuilds the video from yt-dlp's partial files when the video file itself
// is missing. The watcher must have been stopped first.
LiveFinish finish_live_capture(const std::filesystem::path& video);

}  // namespace tv
