#include "app/record_writes.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tv {
namespace {

namespace fs = std::filesystem;

// A queued write that runs only once the test lets it.
struct Gate {
  std::mutex mu;
  std::condition_variable cv;
  bool entered = false;
  bool open = false;
  std::atomic<bool> done{false};

  RecordWrite write() {
    return [this] {
      std::unique_lock lk(mu);
      entered = true;
      cv.notify_all();
      cv.wait(lk, [&] { return open; });
      done = true;
    };
  }
  void wait_entered() {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return entered; });
  }
  void release() {
    {
      std::lock_guard lk(mu);
      open = true;
    }
    cv.notify_all();
  }
};

// While a write of /w/clips/v/c/subtitles.json runs, a wait for a path it
// covers returns only after it; a wait for any other path returns at once
// (it would hang the test otherwise).
TEST(RecordWrites, AWaitCoversTheFileAndTheFoldersAboveIt) {
  const fs::path running = "/w/clips/v/c/subtitles.json";
  struct Case {
    const char* name;
    fs::path waited;
    bool covered;
  };
  const std::vector<Case> cases = {
      {"the same file", running, true},
      {"its clip folder", "/w/clips/v/c", true},
      {"the folder written with its separator", "/w/clips/v/c/", true},
      {"the workspace", "/w", true},
      {"another file of the folder", "/w/clips/v/c/params.json", false},
      {"a folder sharing the name's start", "/w/clips/v/c2", false},
      {"a file below the written one's name", "/w/clips/v/c/subtitles.json/x", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Gate gate;
    queue_record_write(running, gate.write());
    gate.wait_entered();
    if (c.covered) {
      bool saw_done = false;
      std::thread waiter([&] {
        wait_for_record_writes(c.waited);
        saw_done = gate.done;
      });
      gate.release();
      waiter.join();
      EXPECT_TRUE(saw_done);
    } else {
      wait_for_record_writes(c.waited);
      EXPECT_FALSE(gate.done);
      gate.release();
    }
    ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
  }
}

TEST(RecordWrites, TheDrainIsBoundedAndWaitsForEveryFile) {
  Gate gate;
  std::atomic<int> later{0};
  queue_record_write("/w/a.json", gate.write());
  gate.wait_entered();
  queue_record_write("/w/b.json", [&] { ++later; });
  EXPECT_FALSE(drain_record_writes(std::chrono::milliseconds(0))) << "a write still runs";
  gate.release();
  EXPECT_TRUE(drain_record_writes(std::chrono::seconds(30)));
  EXPECT_TRUE(gate.done);
  EXPECT_EQ(later, 1);
}

// A queued write may read its own file through a reader that waits for the
// file's writes: it must not wait for itself.
TEST(RecordWrites, AQueuedWriteNeverWaitsForItself) {
  std::atomic<bool> ran{false};
  queue_record_write("/w/a.json", [&] {
    wait_for_record_writes("/w/a.json");
    ran = true;
  });
  ASSERT_TRUE(drain_record_writes(std::chrono::seconds(30)));
  EXPECT_TRUE(ran);
}

TEST(RecordWrites, HeldWritesRunOnReleaseTheNewestOfEachFileInOrder) {
  std::vector<std::string> ran;
  {
    HeldRecordWrites held;
    queue_record_write("/w/a.json", [&] { ran.push_back("a1"); });
    queue_record_write("/w/b.json", [&] { ran.push_back("b1"); });
    queue_record_write("/w/a.json", [&] { ran.push_back("a2"); });
    EXPECT_TRUE(ran.empty());
    held.release();
    EXPECT_EQ(ran, (std::vector<std::string>{"a2", "b1"}));
  }
  EXPECT_TRUE(drain_record_writes(std::chrono::seconds(30)));
}

}  // namespace
}  // namespace tv
