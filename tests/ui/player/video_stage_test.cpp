// The video stage over a recording fake of the player's desired state and
// scripted files: local and cloud-only videos, the download overlay, Retry,
// fetches that end after the stage moved on, seeks, the clock mirror, the
// stage messages and the release at unmount.

#include "ui/player/video_stage.h"

#include <gtest/gtest.h>

#include "player_fakes.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using base::json::Json;
using rx::El;
using rx::el;
using testing::Gate;
using testing::RecordingWishes;
using testing::ScriptedFiles;

// The signals shared by a test and the mounted components. A test writes path, paused, rate, gaps,
// seek and shown; the stage writes current_ms and empties seek. Paused starts true, which is why a
// mount logs "playing 0".
struct StageModel {
  rx::Signal<std::optional<fs::path>> path;
  rx::Signal<bool> paused{true};
  rx::Signal<double> rate{1.0};
  rx::Signal<std::int64_t> current_ms{0};
  rx::Signal<std::vector<player::Gap>> gaps;
  rx::Signal<std::optional<std::int64_t>> seek;
  rx::Signal<bool> shown{true};
  // A plain int, not a signal, so counting a render from inside that render cannot schedule
  // another one.
  int clock_renders = 0;
};
// The components below are plain functions that get only a Cx, so they reach the running test's
// model through this pointer. It has to be set before the mount and stay set until the last render
// is over.
StageModel* g_stage = nullptr;

// read() subscribes this component to the clock, so a write that changes current_ms draws it
// again. The count therefore shows whether the stage wrote the signal, not just what value it
// holds.
El ClockReader(rx::Cx&) {
  ++g_stage->clock_renders;
  return el("span").cls("clock").text(std::to_string(g_stage->current_ms.read()));
}

El StageHarness(rx::Cx&) {
  StageModel& m = *g_stage;
  // Drawing a bare div instead of the tree below unmounts the stage. The tests use this to watch
  // what it releases.
  if (!m.shown.read()) return el("div");
  VideoStageProps p;
  p.cls = "vertical";
  p.path = m.path;
  p.paused = m.paused;
  p.rate = m.rate;
  p.current_ms = m.current_ms;
  p.gaps = m.gaps;
  p.seek_request = m.seek;
  p.range_start_ms = 0;
  p.range_end_ms = 9000;
  return el("div").children(rx::component(VideoStage, std::move(p), "VideoStage"),
                            rx::component(ClockReader, "ClockReader"));
}

// Members are destroyed in reverse order, so model_ goes before host_, and host_ before the fakes.
// TearDown therefore unmounts the stage while the signals and the fakes it calls still exist.
class VideoStageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    g_stage = &model_;
    host_.mount(rx::component(StageHarness));
  }
  void TearDown() override {
    // Hiding the stage renders StageHarness once more, and that render dereferences g_stage, so
    // the pointer is cleared only after the settle.
    model_.shown.set(false);
    host_.settle();
    g_stage = nullptr;
  }
  // Gives "" when there is no label as well as when the label is empty; tests that care about the
  // overlay's absence look for its element instead.
  std::string overlay_label() {
    auto* label = host_.find(".cloud-fetching-label");
    return label ? rx::headless::text_content(label) : "";
  }

  testsupport::DiagCapture diag_;
  RecordingWishes wishes_;
  ScriptedFiles files_;
  rx::headless::HeadlessHost host_;
  StageModel model_;
};

TEST_F(VideoStageTest, MarkupAndTheWishesOfAMount) {
  EXPECT_EQ(*host_.get(".video-stage")->attr("class"), "video-stage vertical");
  ASSERT_NE(host_.find("canvas#video-stage-canvas.video-stage-canvas"), nullptr);
  // The range comes first, so a build started by the path begins there.
  EXPECT_EQ(wishes_.log.front(), "range 0 9000");
  EXPECT_LT(wishes_.find("range 0 9000"), wishes_.find("video none"));
  EXPECT_EQ(wishes_.count("playing 0"), 1u);
  EXPECT_EQ(wishes_.count("rate 1"), 1u);
  // Three signals change before one settle, and each must reach the player as a single wish, with
  // no repeat of the others.
  model_.paused.set(false);
  model_.rate.set(1.25);
  model_.gaps.set({{1000, 2000}, {3000, 4000}});
  host_.settle();
  EXPECT_EQ(wishes_.count("playing 1"), 1u);
  EXPECT_EQ(wishes_.count("rate 1.25"), 1u);
  EXPECT_EQ(wishes_.count("gaps 2"), 1u);
  // A seek is forwarded once and the request is consumed.
  model_.seek.set(1500);
  host_.settle();
  EXPECT_EQ(wishes_.count("seek 1500"), 1u);
  // The stage empties the request itself. If it stayed set, a later render could send the same
  // seek again, which the second settle below would show.
  EXPECT_FALSE(model_.seek.peek().has_value());
  host_.settle();
  EXPECT_EQ(wishes_.count("seek 1500"), 1u);
}

TEST_F(VideoStageTest, LocalVideosAreMarkedPlayedAndReleased) {
  files_.add_local("/w/a.mp4");
  files_.add_local("/w/b.mp4");
  model_.path.set(fs::path("/w/a.mp4"));
  host_.settle();
  EXPECT_EQ(files_.log, (std::vector<std::string>{"touch /w/a.mp4", "mark /w/a.mp4"}));
  EXPECT_EQ(wishes_.log.back(), "video /w/a.mp4");

  model_.path.set(fs::path("/w/b.mp4"));
  host_.settle();
  model_.path.set(fs::path("/w/b.mp4"));  // the same file again: nothing to hand over
  host_.settle();
  // The hand-over order is touch b, unmark a, mark b. Setting b a second time touches it again but
  // leaves the marks alone, so the file in use is never released in between.
  EXPECT_EQ(files_.log, (std::vector<std::string>{"touch /w/a.mp4", "mark /w/a.mp4",
                                                  "touch /w/b.mp4", "unmark /w/a.mp4",
                                                  "mark /w/b.mp4", "touch /w/b.mp4"}));
  // Unmount: the held path leaves the in-use set, the stage hides, the video
  // and any crop composite are cleared.
  const std::size_t before = wishes_.log.size();
  model_.shown.set(false);
  host_.settle();
  EXPECT_EQ(files_.log.back(), "unmark /w/b.mp4");
  // Only the entries added since `before` are compared, which pins the exact set and order of the
  // release without listing what the mount logged.
  EXPECT_EQ(std::vector<std::string>(wishes_.log.begin() + static_cast<long>(before),
                                     wishes_.log.end()),
            (std::vector<std::string>{"rect 0 0 0 0 0", "video none", "crop none"}));
}

// The fetch holds `gate` by reference, so it must be let through before the test body returns.
TEST_F(VideoStageTest, ACloudOnlyVideoPlaysOnlyAfterItsDownload) {
  Gate gate;
  files_.set_fetch([&](const fs::path&) {
    gate.wait();
    return base::Status();
  });
  // The loop runs only what needs no clock: the download waits on the gate.
  model_.path.set(fs::path("/w/cloud.mp4"));
  host_.loop().run_ready();
  EXPECT_NE(host_.find(".cloud-fetching .cloud-fetching-spinner"), nullptr);
  EXPECT_EQ(overlay_label(), "Downloading from cloud\u2026");
  EXPECT_EQ(wishes_.count("video /w/cloud.mp4"), 0u);

  gate.open();
  testing::settle_until(host_, [&] { return wishes_.count("video /w/cloud.mp4") == 1; });
  EXPECT_EQ(host_.find(".cloud-fetching"), nullptr);
  // A downloaded video is marked as in use but not touched, unlike a video that was local from the
  // start.
  EXPECT_EQ(files_.log, (std::vector<std::string>{"mark /w/cloud.mp4"}));
}

TEST_F(VideoStageTest, AFailedDownloadShowsItsTextAndRetries) {
  files_.set_fetch([](const fs::path&) -> base::Status {
    return base::Error("Offline \u2014 can't reach Tessarvolde.");
  });
  model_.path.set(fs::path("/w/cloud.mp4"));
  host_.settle();
  ASSERT_NE(host_.find(".cloud-fetching.cloud-error"), nullptr);
  // A failure whose text begins with "Offline" gets the overlay's own offline sentence, while the
  // original text goes to the diagnostics. The thrown exception further down gets the general
  // sentence.
  EXPECT_EQ(overlay_label(), "Offline \u2014 can't download this video right now.");
  EXPECT_TRUE(diag_.contains("[video-stage] fetch cloud video failed: Offline"));

  // An exception from the fetch has to end in the same error overlay as a returned error, with
  // Retry still there to click.
  files_.set_fetch([](const fs::path&) -> base::Status { throw std::runtime_error("worker died"); });
  host_.click(host_.get_text("Retry"));
  host_.settle();
  EXPECT_EQ(overlay_label(), "Couldn't download this video.");

  files_.set_fetch([](const fs::path&) { return base::Status(); });
  host_.click(host_.get_text("Retry"));
  host_.settle();
  // One fetch from the path change and one for each Retry click.
  EXPECT_EQ(files_.fetch_count(), 3);
  EXPECT_EQ(host_.find(".cloud-fetching"), nullptr);
  EXPECT_EQ(wishes_.count("video /w/cloud.mp4"), 1u);
}

// A file the cloud could not give yet (a restore after signing in is still
// bringing it) plays once it arrives, without a click.
TEST_F(VideoStageTest, AFailedDownloadPlaysWhenTheFileArrives) {
  files_.set_fetch([](const fs::path&) -> base::Status { return base::Error("not in the cloud yet"); });
  model_.path.set(fs::path("/w/restoring.mp4"));
  host_.settle();
  ASSERT_NE(host_.find(".cloud-fetching.cloud-error"), nullptr);
  host_.advance(3000);
  host_.settle();
  // Three seconds pass with the file still absent: waiting alone must not hand a missing file to
  // the player.
  EXPECT_EQ(wishes_.count("video /w/restoring.mp4"), 0u);
  files_.add_local(fs::path("/w/restoring.mp4"));
  host_.advance(1000);
  host_.settle();
  EXPECT_EQ(host_.find(".cloud-fetching"), nullptr);
  EXPECT_EQ(wishes_.count("video /w/restoring.mp4"), 1u);
  // The count stays at the first failed fetch, so the stage found the file by looking for it
  // locally and not by downloading again.
  EXPECT_EQ(files_.fetch_count(), 1);
}

// A download that ends after the stage moved to another video changes
// nothing: the old video never becomes the one played or held.
TEST_F(VideoStageTest, AStaleDownloadIsIgnored) {
  Gate gate;
  files_.set_fetch([&](const fs::path&) {
    gate.wait();
    return base::Status();
  });
  files_.add_local("/w/local.mp4");
  files_.set_bytes({1'500'000, 4'000'000});  // the first poll reads at once
  model_.path.set(fs::path("/w/cloud.mp4"));
  host_.loop().run_ready();
  // 1.5 of 4.0 million bytes is 37.5%. The label rounds that to 38%, while the bar's width keeps
  // the decimal.
  EXPECT_EQ(overlay_label(), "Downloading from cloud \u2014 38% \u00b7 1.5 / 4.0 MB");
  EXPECT_EQ(*host_.get(".cloud-fetching-bar div")->attr("style"), "width: 37.5%;");

  model_.path.set(fs::path("/w/local.mp4"));
  host_.loop().run_ready();
  EXPECT_EQ(host_.find(".cloud-fetching"), nullptr) << "a path change clears the fetch";
  EXPECT_EQ(wishes_.log.back(), "video /w/local.mp4");

  // The old fetch now ends with success, after its path has been replaced. Its result must be
  // dropped: no "video" wish, no mark and no overlay for the cloud file.
  gate.open();
  host_.settle();
  EXPECT_EQ(wishes_.count("video /w/cloud.mp4"), 0u);
  EXPECT_EQ(wishes_.log.back(), "video /w/local.mp4");
  EXPECT_EQ(files_.log, (std::vector<std::string>{"touch /w/local.mp4", "mark /w/local.mp4"}));
  EXPECT_EQ(host_.find(".cloud-fetching"), nullptr);
}

TEST_F(VideoStageTest, TheClockIsMirroredOnlyWhenItMoves) {
  const int renders = model_.clock_renders;
  // Time passes but `published` does not change, so the clock reader must not draw again.
  host_.advance(33 * 5);
  EXPECT_EQ(model_.clock_renders, renders) << "an unchanged clock writes nothing";

  // A line is logged when the clock is at least 500 ms from the last logged value, in either
  // direction. After 1000, 1499 is 499 away and stays silent, and 1500 logs. From 1500, 1001 is
  // 499 back and silent, and 900 is 600 back and logs. Measuring from the previous value instead
  // would miss 1500, just 1 ms after 1499.
  const std::pair<std::int64_t, bool> steps[] = {
      {1000, true}, {1200, false}, {1499, false}, {1500, true}, {1001, false}, {900, true}};
  for (const auto& [ms, logged] : steps) {
    const std::size_t lines = diag_.lines().size();
    wishes_.published = ms;
    host_.advance(33);
    // The signal and the text follow each step, including those that log nothing.
    EXPECT_EQ(model_.current_ms.peek(), ms);
    EXPECT_EQ(rx::headless::text_content(host_.get(".clock")), std::to_string(ms));
    EXPECT_EQ(diag_.lines().size(), lines + (logged ? 1 : 0)) << ms;
    if (logged) {
      EXPECT_EQ(diag_.lines().back(), fmt::format("[clock] current_ms={}", ms));
    }
  }
}

TEST_F(VideoStageTest, StageMessagesAreReadLeniently) {
  const int id = testing::eval_id_with(host_, "__tessarvoldeStageRect");
  ASSERT_NE(id, 0);
  // Only a real true counts as visible, so "yes" gives 0. A number that is missing or of another
  // type reads as 0, and a message that is no object gives an all-zero rect. The kind field is not
  // required, as the second case shows.
  const std::pair<Json, const char*> cases[] = {
      {Json{{"kind", "stage_rect"}, {"visible", true}, {"x", 1.5}, {"y", 2}, {"w", 640.25}, {"h", 360}},
       "rect 1 1.5 2 640.25 360"},
      {Json{{"visible", "yes"}, {"x", 1}, {"y", 2}, {"w", 3}, {"h", 4}}, "rect 0 1 2 3 4"},
      {Json{{"visible", true}, {"x", "left"}}, "rect 1 0 0 0 0"},
      {Json::array({1, 2}), "rect 0 0 0 0 0"},
      {Json("stage"), "rect 0 0 0 0 0"},
  };
  for (const auto& [message, want] : cases) {
    host_.eval_send(id, message);
    EXPECT_EQ(wishes_.log.back(), want) << message.dump();
  }
  // The script's channel ends: the native layer hides and the video goes.
  const std::size_t before = wishes_.log.size();
  host_.eval_finish(id);
  // Compared with an unmount, the crop is left alone: only the rect and the video are cleared.
  EXPECT_EQ(std::vector<std::string>(wishes_.log.begin() + static_cast<long>(before),
                                     wishes_.log.end()),
            (std::vector<std::string>{"rect 0 0 0 0 0", "video none"}));
}

}  // namespace
}  // namespace tv
