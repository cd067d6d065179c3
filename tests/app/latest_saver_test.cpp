#include "app/latest_saver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

namespace tv {
namespace {

// The first save blocks until released, so later submissions pile up behind it.
struct GatedLog {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool open = false;
  std::vector<int> saved;

  void save(int v) {
    std::unique_lock lk(mu);
    started = true;
    cv.notify_all();
    cv.wait(lk, [&] { return open; });
    saved.push_back(v);
  }
};

TEST(LatestSaver, OnlyTheNewestWaitingValueFollowsTheRunningSave) {
  GatedLog log;
  LatestSaver<int> saver([&](const int& v) { log.save(v); });
  saver.submit(1);
  {
    std::unique_lock lk(log.mu);
    log.cv.wait(lk, [&] { return log.started; });
  }
  for (int v : {2, 3, 4}) saver.submit(v);
  {
    std::lock_guard lk(log.mu);
    log.open = true;
  }
  log.cv.notify_all();
  saver.flush();
  EXPECT_EQ(log.saved, (std::vector<int>{1, 4}));

  saver.submit(5);
  saver.flush();
  EXPECT_EQ(log.saved.back(), 5) << "an idle saver starts again";
}

}  // namespace
}  // namespace tv
