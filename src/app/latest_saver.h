#pragma once
// Saves the latest of a stream of values, one save at a time, off the caller's
// thread. Saves started on separate threads can finish in any order, so an
// older set of stars could overwrite a newer one; here a value submitted
// while a save runs waits, and only the newest waiting value for the same
// file is written next. Values for different files never replace each other:
// a star clicked in one workspace is still written there after a switch.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace tv {

template <class T>
class LatestSaver {
 public:
  using Save = std::function<void(const std::filesystem::path& target, const T& value)>;
  // Runs the saving loop away from the submitting thread.
  using Start = std::function<void(std::function<void()> drain)>;

  explicit LatestSaver(Save save, Start start = on_new_thread) : s_(std::make_shared<Shared>()) {
    s_->save = std::move(save);
    s_->start = std::move(start);
  }

  // Queues `value` for `target`, replacing any value for that file not yet
  // being written. The target is fixed here, by the caller, never at write.
  void submit(std::filesystem::path target, T value) {
    {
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
    }
    s_->start([s = s_] { drain(s); });
  }

  // Blocks until every submitted value is written (tests, shutdown).
  void flush() {
    std::unique_lock lk(s_->mu);
    s_->idle.wait(lk, [&] { return !s_->running; });
  }

  // As flush, for at most `bound`; false when values were still unwritten.
  bool flush_within(std::chrono::milliseconds bound) {
    std::unique_lock lk(s_->mu);
    return s_->idle.wait_for(lk, bound, [&] { return !s_->running; });
  }

  // Blocks until no value for a file `covers` accepts waits or is being
  // written; values for other files may still be saving when it returns.
  void flush_where(const std::function<bool(const std::filesystem::path&)>& covers) {
    std::unique_lock lk(s_->mu);
    s_->idle.wait(lk, [&] { return !s_->holds(covers); });
  }

 private:
  struct Shared {
    std::mutex mu;
    // Told after every save, and when the loop ends.
    std::condition_variable idle;
    // Oldest first; at most one entry a file.
    std::vector<std::pair<std::filesystem::path, T>> pending;
    std::optional<std::filesystem::path> writing;
    bool running = false;
    Save save;
    Start start;

    bool holds(const std::function<bool(const std::filesystem::path&)>& covers) const {
      if (writing && covers(*writing)) return true;
      for (const auto& entry : pending)
        if (covers(entry.first)) return true;
      return false;
    }
  };

  static void on_new_thread(std::function<void()> drain) { std::thread(std::move(drain)).detach(); }

  static void drain(const std::shared_ptr<Shared>& s) {
    std::unique_lock lk(s->mu);
    while (!s->pending.empty()) {
      auto [target, value] = std::move(s->pending.front());
      s->pending.erase(s->pending.begin());
      s->writing = target;
      lk.unlock();
      s->save(target, value);
      lk.lock();
      s->writing.reset();
      s->idle.notify_all();
    }
    s->running = false;
    s->idle.notify_all();
  }

  std::shared_ptr<Shared> s_;
};

}  // namespace tv
