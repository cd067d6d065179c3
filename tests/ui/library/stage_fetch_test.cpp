/*
 * Covers the state of a video's download from the cloud as the stage shows it: the message for a
 * failure, the effect of a path change or of a fetch that ends, and the overlay text meanwhile. It
 * works on plain values, with no download running. A fetch's end arrives with the path it was for
 * and is compared with the path now on the stage, so one that comes late for an earlier video has
 * no effect.
 */
#include "ui/library/stage_fetch.h"

#include <gtest/gtest.h>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

TEST(StageFetch, FailureTexts) {
  // A wrapped error reads "download: timed out", the context first. The last row shows that the
  // words "not found" alone don't select the text for a video missing from the cloud; the general
  // text is used, with the error on its second line.
  const std::pair<base::Error, const char*> cases[] = {
      {base::Error("file not found in cloud: a/b.mp4"), "This video isn't available in the cloud."},
      {base::Error("GET 404"), "This video isn't available in the cloud."},
      {base::Error("Offline: no network"), "Offline \u2014 can't download this video right now."},
      {base::Error("couldn't reach Tessarvolde"),
       "Offline \u2014 can't download this video right now."},
      {base::Error("timed out").wrap("download"),
       "Couldn't download this video from the cloud.\ndownload: timed out"},
      {base::Error("not found").wrap("download"),
       "Couldn't download this video from the cloud.\ndownload: not found"},
  };
  for (const auto& [error, want] : cases) EXPECT_EQ(fetch_failure_text(error), want);
}

// Only an end for the path the stage still shows changes anything; moving
// the stage clears the old fetch's flag and counters.
TEST(StageFetch, EndsAndPathChanges) {
  testsupport::DiagCapture quiet;
  const fs::path a = "/lib/a/a.mp4", b = "/lib/b/b.mp4";
  StageFetch stage{.path = a, .fetching = true, .progress = FetchBytes{1, 2}};

  stage_path_changed(stage, a);
  EXPECT_TRUE(stage.fetching) << "the same path keeps its fetch";
  stage_path_changed(stage, b);
  // Compares the whole state with a fresh one, so a leftover flag, counter or error would show.
  EXPECT_EQ(stage, (StageFetch{.path = b}));

  stage.fetching = true;
  const StageFetch before = stage;
  // Success and failure are both tried for the path the stage has left, while a fetch for the new
  // one is marked as running.
  EXPECT_FALSE(apply_fetch_end(stage, a, base::ok_status()));
  EXPECT_FALSE(apply_fetch_end(stage, a, base::Status(base::Error("Offline"))));
  EXPECT_EQ(stage, before) << "a stale end changes nothing";

  EXPECT_TRUE(apply_fetch_end(stage, b, base::Status(base::Error("GET 404"))));
  EXPECT_EQ(stage.error, "This video isn't available in the cloud.");
  EXPECT_FALSE(stage.fetching);

  // Cleared by hand, so that the message checked next can only come from the next end.
  stage.error.reset();
  stage.fetching = true;
  // A fetch that ends without any status still counts as failed and gets a message of its own.
  EXPECT_TRUE(apply_fetch_end(stage, b, std::nullopt));
  EXPECT_EQ(stage.error, "Couldn't download this video.");
  stage = StageFetch{.path = b, .fetching = true};
  EXPECT_TRUE(apply_fetch_end(stage, b, base::ok_status()));
  EXPECT_EQ(stage, (StageFetch{.path = b}));
}

TEST(StageFetch, OverlayTexts) {
  EXPECT_EQ(fetch_overlay_text(std::nullopt).text, "Downloading from cloud\u2026");
  // With a total of 0 there is no percentage to work out, hence no bar.
  EXPECT_FALSE(fetch_overlay_text(FetchBytes{5, 0}).bar_percent.has_value());
  // 1.5 of 4.0 million bytes is 37.5 %: the text rounds it to 38, while the bar keeps the
  // fraction.
  auto half = fetch_overlay_text(FetchBytes{1'500'000, 4'000'000});
  EXPECT_EQ(half.text, "Downloading from cloud \u2014 38% \u00b7 1.5 / 4.0 MB");
  EXPECT_EQ(half.bar_percent, 37.5f);
  EXPECT_EQ(fetch_overlay_text(FetchBytes{9, 4}).bar_percent, 100.0f) << "clamped";
}

}  // namespace
}  // namespace tv
