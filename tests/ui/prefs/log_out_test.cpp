#include "ui/prefs/log_out.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>

#include "app/record_writes.h"
#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// An editor's save still queued when the user signs out lands before the
// wipe, never after it: a file left behind would be the next account's.
TEST(LogOutWipe, QueuedSavesLandBeforeTheFolderIsEmptied) {
  testsupport::TempHome home;
  const fs::path support = app_support_dir().value();
  fs::create_directories(support / "workspaces");

  std::mutex mu;
  std::condition_variable cv;
  bool started = false, open = false;
  const fs::path late = support / "workspaces" / "late.json";
  queue_record_write(late, [&] {
    std::unique_lock lk(mu);
    started = true;
    cv.notify_all();
    cv.wait(lk, [&] { return open; });
    fs::create_directories(late.parent_path());
    std::ofstream(late) << "{}";
  });
  {
    std::unique_lock lk(mu);
    cv.wait(lk, [&] { return started; });
  }

  SignOutSteps steps;
  steps.stop_sync = [](std::chrono::milliseconds) { return true; };
  steps.cancel_renders = [](std::chrono::milliseconds) { return true; };
  // The save goes on only once the wipe has stopped everything else.
  steps.stop_imports = [&](const fs::path&, std::chrono::milliseconds) {
    {
      std::lock_guard lk(mu);
      open = true;
    }
    cv.notify_all();
    return true;
  };
  steps.remove_entry = [](const fs::path& p, bool folder) {
    std::error_code ec;
    folder ? fs::remove_all(p, ec) : fs::remove(p, ec);
    return ec;
  };
  steps.pause = [](std::chrono::milliseconds) {};
  stop_writers_and_wipe(steps);
  EXPECT_TRUE(fs::is_empty(support));
}

}  // namespace
}  // namespace tv
