#include "app/latest_saver.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "app/collections.h"
#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

// A writer whose first write blocks until the test lets it go, so that the
// test can queue values behind a write in progress.
struct GatedWriter {
  std::mutex mu;
  std::condition_variable cv;
  bool first_started = false;
  bool released = false;
  std::vector<int> written;

  void write(int v) {
    std::unique_lock lock(mu);
    if (written.empty() && !first_started) {
      first_started = true;
      cv.notify_all();
      cv.wait(lock, [&] { return released; });
    }
    written.push_back(v);
  }
  void wait_first_started() {
    std::unique_lock lock(mu);
    cv.wait(lock, [&] { return first_started; });
  }
  void release() {
    std::lock_guard lock(mu);
    released = true;
    cv.notify_all();
  }
};

TEST(LatestSaver, ValuesQueuedBehindARunningWriteCollapseIntoTheNewest) {
  base::ThreadPool pool(4);
  GatedWriter w;
  LatestSaver<int> saver([&](const int& v) { w.write(v); }, &pool);
  saver.submit(1);
  w.wait_first_started();
  // Free threads are waiting in the pool: a second writer would start now if
  // the saver let it.
  for (int v : {2, 3, 4}) saver.submit(v);
  w.release();
  saver.wait_idle();
  EXPECT_EQ(w.written, (std::vector<int>{1, 4}));
  saver.submit(5);
  saver.wait_idle();
  EXPECT_EQ(w.written, (std::vector<int>{1, 4, 5}));
}

TEST(LatestSaver, FavouritesSavedInQuickSuccessionEndWithTheLastSet) {
  testsupport::TempHome home;
  create_default_workspace();
  Favorites f;
  for (int i = 0; i < 50; ++i) {
    f.clips.insert("clip-" + std::to_string(i));
    save_favorites_latest(f);
  }
  Collection c{"u1", "Picked", {}};
  for (int i = 0; i < 20; ++i) {
    c.members.insert("v" + std::to_string(i));
    save_collections_latest(CollectionKind::Videos, {c});
  }
  wait_for_latest_saves();
  EXPECT_EQ(load_favorites(), f);
  EXPECT_EQ(load_collections(CollectionKind::Videos), std::vector<Collection>{c});
}

}  // namespace
}  // namespace tv
