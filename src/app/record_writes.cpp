#include "app/record_writes.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "app/latest_saver.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Set while this thread runs a queued write.
thread_local bool t_in_queued_write = false;

struct Hold {
  std::mutex mu;
  bool on = false;
  std::vector<std::function<void()>> drains;
};

Hold& hold() {
  static auto* h = new Hold;
  return *h;
}

// One thread, started with the first save and kept for the life of the
// process, runs the drains (the queue runs one at a time): a save then costs
// the window's thread a wake-up, not the start of a thread, which on a loaded
// machine can wait for the scheduler as long as the save itself takes.
class Writer {
 public:
  void run(std::function<void()> drain) {
    {
      std::lock_guard lk(mu_);
      drains_.push_back(std::move(drain));
      if (!started_) {
        started_ = true;
        std::thread([this] { loop(); }).detach();
      }
    }
    wake_.notify_one();
  }

 private:
  void loop() {
    std::unique_lock lk(mu_);
    for (;;) {
      wake_.wait(lk, [&] { return !drains_.empty(); });
      auto drain = std::move(drains_.front());
      drains_.pop_front();
      lk.unlock();
      drain();
      lk.lock();
    }
  }

  std::mutex mu_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> drains_;
  bool started_ = false;
};

Writer& writer() {
  // Never destroyed: its thread may be saving while the process exits.
  static auto* w = new Writer;
  return *w;
}

void start_drain(std::function<void()> drain) {
  {
    std::lock_guard lk(hold().mu);
    if (hold().on) {
      hold().drains.push_back(std::move(drain));
      return;
    }
  }
  writer().run(std::move(drain));
}

LatestSaver<RecordWrite>& queue() {
  // Never destroyed: a write may still be running while the process exits.
  static auto* q = new LatestSaver<RecordWrite>(
      [](const fs::path&, const RecordWrite& write) {
        t_in_queued_write = true;
        write();
        t_in_queued_write = false;
      },
      start_drain);
  return *q;
}

// True when `path` is `target` or lies below it.
bool covered_by(const fs::path& target, const fs::path& path) {
  auto t = target.begin();
  auto p = path.begin();
  for (; t != target.end(); ++t, ++p) {
    if (p == path.end()) return false;
    // A folder given with its trailing separator ends in an empty element.
    if (t->empty() && std::next(t) == target.end()) return true;
    if (*t != *p) return false;
  }
  return true;
}

}  // namespace

void queue_record_write(fs::path target, RecordWrite write) {
  queue().submit(std::move(target), std::move(write));
}

void wait_for_record_writes(const fs::path& target) {
  if (t_in_queued_write) return;
  queue().flush_where([&](const fs::path& path) { return covered_by(target, path); });
}

bool drain_record_writes(std::chrono::milliseconds bound) {
  if (t_in_queued_write) return false;
  return queue().flush_within(bound);
}

HeldRecordWrites::HeldRecordWrites() {
  std::lock_guard lk(hold().mu);
  hold().on = true;
}

HeldRecordWrites::~HeldRecordWrites() { release(); }

void HeldRecordWrites::release() {
  std::vector<std::function<void()>> drains;
  {
    std::lock_guard lk(hold().mu);
    hold().on = false;
    drains = std::exchange(hold().drains, {});
  }
  for (auto& drain : drains) drain();
}

}  // namespace tv
