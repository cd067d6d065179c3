/*
 * Works through untitled videos on one detached thread that lives only while there is something to
 * do. A single mutex guards the queue, the worker flag, the failure time and the maker, and it is
 * released while a title is being made so that callers can go on queueing. A failure empties the
 * queue and starts a pause during which new requests are dropped.
 */
#include "media/import/missing_titles.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "base/log.h"
#include "media/lang_prompt/video_title.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// After a title that could not be had, the videos the launch walk goes on
// finding wait for the next launch too.
constexpr auto kPauseAfterFailure = std::chrono::minutes(10);

struct TitleQueue {
  std::mutex mu;
  std::condition_variable idle;
  std::deque<fs::path> waiting;
  bool working = false;
  std::optional<std::chrono::steady_clock::time_point> failed_at;
  TitleMaker maker;
};

// Never destroyed: the detached worker may still use it while the process exits.
TitleQueue& queue() {
  static TitleQueue& q = *new TitleQueue;
  return q;
}

bool make_title(const TitleMaker& custom, const fs::path& video) {
  if (custom) return custom(video);
  base::diag("resume", "self-heal: generating missing title for {}", video.string());
  return generate_title_after_transcribe(video);
}

void drain() {
  TitleQueue& q = queue();
  std::unique_lock lk(q.mu);
  while (!q.waiting.empty()) {
    const fs::path video = q.waiting.front();
    q.waiting.pop_front();
    // Copied under the lock, because the maker may be replaced while this title is being made.
    const TitleMaker custom = q.maker;
    lk.unlock();
    const bool made = make_title(custom, video);
    lk.lock();
    if (!made) {
      q.failed_at = std::chrono::steady_clock::now();
      if (!q.waiting.empty())
        base::diag("resume", "no title for {}; {} more left for the next launch", video.string(),
                   q.waiting.size());
      q.waiting.clear();
    }
  }
  // Cleared under the same lock hold that found the queue empty. A video queued just before is
  // therefore seen by this worker, and one queued just after starts a new worker.
  q.working = false;
  q.idle.notify_all();
}

}  // namespace

void queue_missing_title(const fs::path& video) {
  TitleQueue& q = queue();
  std::lock_guard lk(q.mu);
  // The steady clock keeps the pause independent of changes to the system time.
  if (q.failed_at && std::chrono::steady_clock::now() - *q.failed_at < kPauseAfterFailure) return;
  if (std::find(q.waiting.begin(), q.waiting.end(), video) == q.waiting.end())
    q.waiting.push_back(video);
  if (q.working) return;
  q.working = true;
  // The new thread first waits for the mutex held here, so it starts on a consistent queue.
  std::thread(drain).detach();
}

void set_missing_title_maker(TitleMaker maker) {
  TitleQueue& q = queue();
  std::lock_guard lk(q.mu);
  q.maker = std::move(maker);
  q.failed_at.reset();
}

bool wait_missing_titles_idle(std::chrono::milliseconds bound) {
  TitleQueue& q = queue();
  std::unique_lock lk(q.mu);
  return q.idle.wait_for(lk, bound, [&] { return !q.working && q.waiting.empty(); });
}

}  // namespace tv
