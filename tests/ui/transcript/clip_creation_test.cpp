// A clip from a transcript selection: the status texts, the clip opened in
// the editor and the list revisions, on a virtual loop against the local
// backend; the blocking job's own failure through a step that throws.

#include "ui/transcript/clip_creation.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "reactive/async/executor.h"
#include "reactive/async/virtual_loop.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// Members are built in the order they are declared and destroyed in reverse. The temporary home
// therefore exists before the backend, and the loop, which keeps a pointer to the clock, is built
// after it and destroyed before it.
class ClipCreation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
    backend_test::sign_in_this_device(backend_);
    video_ = *original_videos_dir() / "vid" / "vid.mp4";
    testsupport::write_text(video_, "video");
    VideoInfo info;
    info.uuid = "vid";
    ASSERT_TRUE(write_video_info(video_, info).ok());
    // Word i runs from i * 1000 to i * 1000 + 800 ms, so words 3 to 5 span 3000 to 5800. The cases
    // that leave out the times expect exactly these numbers.
    Json words = Json::array();
    for (int i = 0; i < 10; ++i)
      words.push_back({{"w", "word" + std::to_string(i)}, {"s", i * 1000}, {"e", i * 1000 + 800}});
    testsupport::write_text(transcript_json_path(video_), Json{{"words", words}}.dump());
  }

  // Runs the callback and settles. The status shown while the title is asked
  // for is read on the loop: the retitle step posts the reading there before
  // it returns, so it runs before the task resumes.
  void create(const TranscriptSelection& selection, ClipCreationSteps steps = {}) {
    // The given step is copied out first because the wrapper takes its place in the same field and
    // still has to call it.
    auto retitle = steps.retitle;
    steps.retitle = [this, retitle](const std::string& v, const std::string& c) {
      rx::executor().post([this] { seen_.push_back(cells_.status.peek().value_or("<none>")); });
      return retitle(v, c);
    };
    create_clip_from_selection(video_, selection, cells_, scope_, std::move(steps));
    // Read before the loop has run, so this is the status that the call itself sets, not one from
    // the task it starts.
    seen_.push_back(cells_.status.peek().value_or("<none>"));
    loop_.settle();
    seen_.push_back(cells_.status.peek().value_or("<none>"));
  }

  // Both word indexes are inclusive and the times are milliseconds, with -1 for a time the page
  // could not give. The five zeros fill the remaining fields, which these tests do not look at.
  static TranscriptSelection words(std::int64_t first, std::int64_t last, std::int64_t start_ms,
                                   std::int64_t end_ms) {
    return {"the selected words", first, last, start_ms, end_ms, 0, 0, 0, 0, 0};
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  fs::path video_;
  base::FakeClock clock_;
  rx::VirtualLoop loop_{&clock_};
  rx::TaskScope scope_;
  ClipCreationCells cells_;
  // The readings of one create() in order: right after the call, while the title is asked for, and
  // once the loop has settled. A run that fails before the title step leaves only two.
  std::vector<std::string> seen_;
};

TEST_F(ClipCreation, ATitledClipIsOpenedAndTheStatusClearsLater) {
  create(words(2, 4, 2000, 4800));
  EXPECT_EQ(seen_, (std::vector<std::string>{"Creating clip\u2026", "Generating title\u2026",
                                             "Clip created"}));
  ASSERT_TRUE(cells_.open_clip.peek());
  const auto& [path, clip] = *cells_.open_clip.peek();
  EXPECT_EQ(path, video_);
  EXPECT_EQ(clip.video_uuid, "vid");
  EXPECT_EQ(clip.start_ms, 2000);
  EXPECT_EQ(clip.end_ms, 4800);
  EXPECT_TRUE(clip.title);
  // A clip that is made moves the revision twice, with or without a title. The failing cases in
  // the next test move it once.
  EXPECT_EQ(cells_.clips_revision.peek(), 2u);
  // Pins the delay to exactly 2500 ms: the status is still there after 2499 and gone one
  // millisecond later.
  loop_.advance(2499);
  EXPECT_TRUE(cells_.status.peek());
  loop_.advance(1);
  EXPECT_FALSE(cells_.status.peek());
}

// The rows share one fixture and run in order. The third removes the transcript and nothing writes
// it back, so a row that needs word timings has to stand before it. The fourth can follow because
// its creation step throws without reading any file.
TEST_F(ClipCreation, EachEndingHasItsStatus) {
  const struct {
    const char* name;
    TranscriptSelection selection;
    // Runs after the cells are reset and just before the clip is asked for, to script a backend
    // reply or remove a file.
    std::function<void()> before;
    ClipCreationSteps steps;
    std::string status;
    std::uint64_t revisions;
    bool opened;
    // Start and end of the opened clip. With both given as -1 they come from the transcript: words
    // 3 to 5 yield 3000 and 5800.
    std::optional<std::pair<std::int64_t, std::int64_t>> times;
  } cases[] = {
      {"no model", words(0, 1, 0, 1800), [this] { backend_.script("POST", "/api/llm/chat", {500, "down"}); },
       {}, "Clip created (no title)", 2, true, {{0, 1800}}},
      {"times the page could not give", words(3, 5, -1, -1), [] {}, {}, "Clip created", 2, true,
       {{3000, 5800}}},
      {"times and no transcript", words(3, 5, -1, 5800),
       [this] { fs::remove(transcript_json_path(video_)); }, {},
       "Clip failed: selection has no timing", 1, false, std::nullopt},
      {"the job gave no result", words(0, 1, 0, 1800), [] {},
       {[](const fs::path&, const TranscriptSelection&) -> base::Result<Clip> {
          // An exception, unlike a returned error, gives the job no result at all, so the status
          // is the bare "Clip failed" with no message after it.
          throw std::runtime_error("boom");
        }},
       "Clip failed", 1, false, std::nullopt},
  };
  for (const auto& c : cases) {
    // The cells outlive a row, so the clip and the revision are cleared here for the counts to
    // start from zero. The status needs no reset, as the end of each row lets it expire.
    cells_.open_clip.set(std::nullopt);
    cells_.clips_revision.set(0);
    seen_.clear();
    c.before();
    // A fresh capture for each row keeps a line logged by an earlier failure from satisfying this
    // one.
    testsupport::DiagCapture diag;
    create(c.selection, c.steps);
    EXPECT_EQ(cells_.status.peek(), c.status) << c.name;
    EXPECT_EQ(cells_.clips_revision.peek(), c.revisions) << c.name;
    EXPECT_EQ(cells_.open_clip.peek().has_value(), c.opened) << c.name;
    if (c.times) {
      EXPECT_EQ(cells_.open_clip.peek()->second.start_ms, c.times->first) << c.name;
      EXPECT_EQ(cells_.open_clip.peek()->second.end_ms, c.times->second) << c.name;
    }
    if (!c.opened) {
      // Only the job that threw ends in the bare status. A returned error puts its message after a
      // colon and is logged under the other prefix.
      const char* line = c.status == "Clip failed" ? "[clips] join err: " : "[clips] create err: ";
      EXPECT_TRUE(diag.contains(line)) << c.name;
    }
    // Failures clear after the same delay as successes, which also leaves the status empty for the
    // next row.
    loop_.advance(2500);
    EXPECT_FALSE(cells_.status.peek()) << c.name;
  }
}

TEST_F(ClipCreation, ACreationErrorShowsOnlyItsOwnMessage) {
  // A file where the video's clip folder would go.
  testsupport::write_text(*clips_dir() / "vid", "in the way");
  testsupport::DiagCapture diag;
  create(words(0, 1, 0, 1800));
  const std::string status = cells_.status.peek().value_or("");
  // Has to stop the test on a mismatch, since the message below is cut out by the length of this
  // prefix.
  ASSERT_EQ(status.rfind("Clip failed: ", 0), 0u) << status;
  std::string logged;
  for (const auto& l : diag.lines())
    if (l.find("[clips] create err: ") != std::string::npos) logged = l;
  // The log carries the causes after the message; the status does not.
  const std::string message = status.substr(std::string("Clip failed: ").size());
  // For a status "Clip failed: M" the log must hold "M: " followed by a cause. The colon after the
  // message is what proves that the status left something out.
  EXPECT_NE(logged.find(message + ": "), std::string::npos) << logged;
}

// Covers both no path at all and a path that names no video file. The status and the revision keep
// their initial values even after the loop has settled, so no job was started for either.
TEST_F(ClipCreation, NoOpenVideoDoesNothing) {
  create_clip_from_selection(std::nullopt, words(0, 1, 0, 1800), cells_, scope_);
  create_clip_from_selection(fs::path(".."), words(0, 1, 0, 1800), cells_, scope_);
  loop_.settle();
  EXPECT_FALSE(cells_.status.peek());
  EXPECT_EQ(scope_.live_tasks(), 0u);
  EXPECT_EQ(cells_.clips_revision.peek(), 0u);
}

}  // namespace
}  // namespace tv
