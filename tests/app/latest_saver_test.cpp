/*
 * Checks that values submitted while a save is running are reduced to the newest one for each
 * target. GatedLog takes the place of the real save: it holds the first call open while the test
 * submits more, then records the order in which saves complete. Each case waits for the first save
 * to start, submits the rest, opens the gate and flushes before comparing.
 */
#include "app/latest_saver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tv {
namespace {

using Write = std::pair<std::string, int>;

// The first save blocks until released, so later submissions pile up behind it.
struct GatedLog {
  std::mutex mu;
  std::condition_variable cv;
  bool started = false;
  bool open = false;
  std::vector<Write> saved;

  void save(const std::filesystem::path& target, int v) {
    std::unique_lock lk(mu);
    started = true;
    cv.notify_all();
    // open is never reset, so only saves that arrive before release() block here.
    cv.wait(lk, [&] { return open; });
    saved.emplace_back(target.string(), v);
  }
  void wait_started() {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return started; });
  }
  void release() {
    {
      std::lock_guard lk(mu);
      open = true;
    }
    cv.notify_all();
  }
};

// In the second case 4 takes over the place of the waiting 2, so "a" is still written ahead of
// "b".
TEST(LatestSaver, NewestWaitingValueOfEachFileFollowsTheRunningSave) {
  struct Case {
    const char* name;
    std::vector<Write> behind;  // submitted while the first save ("a", 1) runs
    std::vector<Write> written;
  };
  const std::vector<Case> cases = {
      {"same file: only the newest", {{"a", 2}, {"a", 3}, {"a", 4}}, {{"a", 1}, {"a", 4}}},
      {"another file is never replaced",
       {{"a", 2}, {"b", 3}, {"a", 4}},
       {{"a", 1}, {"a", 4}, {"b", 3}}},
      {"nothing behind", {}, {{"a", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Declared before the saver, whose callback refers to it, so that it is destroyed after the
    // saver.
    GatedLog log;
    LatestSaver<int> saver([&](const std::filesystem::path& t, const int& v) { log.save(t, v); });
    saver.submit("a", 1);
    // Without this wait the value 1 might still be queued and be replaced by 2, and the expected
    // first write would be missing.
    log.wait_started();
    for (const auto& [target, v] : c.behind) saver.submit(target, v);
    log.release();
    saver.flush();
    EXPECT_EQ(log.saved, c.written);

    saver.submit("c", 5);
    saver.flush();
    EXPECT_EQ(log.saved.back(), (Write{"c", 5})) << "an idle saver starts again";
  }
}

}  // namespace
}  // namespace tv
