// The launch's missing titles: asked for one video at a time, and a title the
// backend will not give ends the round instead of one failing request per
// video of the library.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/online.h"
#include "app/backend/signed_in_device.h"
#include "media/import/library_repair.h"
#include "media/import/missing_titles.h"
#include "media/import_status.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using namespace std::chrono_literals;

// More than one video is needed to tell a round that stops at the first failure from one that asks
// for each.
constexpr int kVideos = 4;

class MissingTitles : public ::testing::Test {
 protected:
  void SetUp() override {
    // ONLINE is shared by the whole process, so it is set here and again in TearDown for whichever
    // test runs next.
    ONLINE.store(true);
    for (int i = 0; i < kVideos; ++i) {
      const fs::path video = home_.path() / ("v" + std::to_string(i)) / "v.mp4";
      testsupport::write_text(video, "x");
      VideoInfo info;
      info.uuid = "v" + std::to_string(i);
      info.original_filename = "talk.mp4";
      // With every step done and a transcript on disk, the title is the one thing left unset in
      // the record.
      info.import_status = {StepStatus::done(), StepStatus::done(), StepStatus::done(),
                            StepStatus::done(), StepStatus::done(), StepStatus::done()};
      ASSERT_TRUE(write_video_info(video, info).ok());
      testsupport::write_text(transcript_json_path(video),
                              Json{{"text", "Growing beans at home"}, {"words", Json::array()}}.dump());
      videos_.push_back(video);
    }
  }
  // The maker set by NeverTwoAtOnce refers to that test's local variables, so it must be removed
  // before anything else can call it.
  void TearDown() override {
    set_missing_title_maker(nullptr);
    ONLINE.store(true);
  }

  // The titles are made in the background, so nothing may be checked before the wait returns. A
  // failed ASSERT leaves only this helper, not the calling test.
  void heal_all() {
    for (const fs::path& v : videos_) self_heal_video_folder(v);
    ASSERT_TRUE(wait_missing_titles_idle(30s));
  }

  // Reads each record again from disk, so a title counts only once it has been saved.
  std::size_t titled() const {
    return static_cast<std::size_t>(std::count_if(videos_.begin(), videos_.end(), [](const fs::path& v) {
      auto info = read_video_info(v);
      return info && info->title;
    }));
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  std::vector<fs::path> videos_;
};

TEST_F(MissingTitles, AskedOneAfterAnotherUntilOneFails) {
  backend_test::sign_in_this_device(backend_);
  const struct {
    const char* name;
    int status;
    std::size_t requests, titled;
  } cases[] = {
      {"the backend answers: every video gets its title", 200, kVideos, kVideos},
      {"the backend refuses: one request, the rest wait for the next launch", 500, 1, 0},
  };
  for (const auto& c : cases) {
    backend_.reset();
    // The first case leaves titles behind, and a video that has one would not be asked for again.
    for (const fs::path& v : videos_) {
      auto info = *read_video_info(v);
      info.title.reset();
      ASSERT_TRUE(write_video_info(v, info).ok());
    }
    // The scripted refusal lasts for 100 requests, far more than four videos can use, so a second
    // request would fail too and show up in the count.
    if (c.status != 200)
      backend_.script("POST", "/api/llm/chat", {.status = c.status, .body = R"({"error":"no"})", .times = 100});
    heal_all();
    EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), c.requests) << c.name;
    EXPECT_EQ(titled(), c.titled) << c.name;
  }
  // The walk goes on after the failure: what it still finds waits too.
  self_heal_video_folder(videos_.back());
  ASSERT_TRUE(wait_missing_titles_idle(30s));
  // The count is not reset after the refusing case, so 1 means this later video sent nothing. That
  // case must stay last in the table.
  EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), 1u);
}

TEST_F(MissingTitles, NeverTwoAtOnce) {
  std::atomic<int> running{0}, most{0}, made{0};
  set_missing_title_maker([&](const fs::path&) {
    most = std::max(most.load(), ++running);
    std::this_thread::sleep_for(20ms);  // long enough for a second worker to overlap
    --running;
    ++made;
    return true;
  });
  heal_all();
  EXPECT_EQ(made.load(), kVideos);
  EXPECT_EQ(most.load(), 1);
}

}  // namespace
}  // namespace tv
