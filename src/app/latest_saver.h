#pragma once
// Saves the latest of a stream of values, one save at a time, off the caller's
// thread. Saves started on separate threads can finish in any order, so an
// older set of stars could overwrite a newer one; here a value submitted
// while a save runs waits, and only the newest waiting value for the same
// file is written next. Values for different files never replace each other:
// a star clicked in one workspace is still written there after a switch.

#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

namespace tv {

template <class T>
class LatestSaver {
 public:
  using Save = std::function<void(const std::filesystem::path& target, const T& value)>;

  explicit LatestSaver(Save save) : s_(std::make_shared<Shared>()) { s_->save = std::move(save); }

  // Queues `value` for `target`, replacing any value for that file not yet
  // being written. The target is fixed here, by the caller, never at write.
  void submit(std::filesystem::path target, T value) {
    std::lock_guard lk(s_->mu);
    bool replaced = false;
    for (auto& [t, v] : s_->pending)
      if (t == target) {
        v = std::move(value);
        replaced = true;
        break;
      }
    if (!replaced) s_->pending.emplace_back(std::move(target), std::move(value));
    if (s_->running) return;
    s_->running = true;
    std::thread([s = s_] { drain(s); }).detach();
  }

  // Blocks until every submitted value is written (tests, shutdown).
  void flush() {
    std::unique_lock lk(s_->mu);
    s_->idle.wait(lk, [&] { return !s_->running; });
  }

 private:
  struct Shared {
    std::mutex mu;
    std::condition_variable idle;
    // Oldest first; at most one entry a file.
    std::vector<std::pair<std::filesystem::path, T>> pending;
    bool running = false;
    Save save;
  };

  static void drain(const std::shared_ptr<Shared>& s) {
    std::unique_lock lk(s->mu);
    while (!s->pending.empty()) {
      auto [target, value] = std::move(s->pending.front());
      s->pending.erase(s->pending.begin());
      lk.unlock();
      s->save(target, value);
      lk.lock();
    }
    s->running = false;
    s->idle.notify_all();
  }

  std::shared_ptr<Shared> s_;
};

}  // namespace tv
