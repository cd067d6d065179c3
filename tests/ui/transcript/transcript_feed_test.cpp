// The transcript feed on a virtual loop: polled every two seconds, sent when
// the controller is up and the file changed, ended when the video changes.

#include "ui/transcript/transcript_feed.h"

#include <gtest/gtest.h>

#include "media/transcript_file.h"
#include "reactive/headless/headless_host.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// What the feed reads, held outside the component so that a test can change it while mounted.
// Orientation 0 is sent as "horizontal" and 1 as "vertical".
struct FeedModel {
  OpenVideoCell open_video;
  ControllerCell controller;
  rx::Signal<std::uint8_t> orientation{0};
  rx::Signal<bool> subtitles{true};
  rx::EvalHandle page_script;
};
// FeedRoot takes no props and finds its model here, so this has to be set before the mount.
FeedModel* g_feed = nullptr;

rx::El FeedRoot(rx::Cx& cx) {
  // Evaluated on the first render only, so rendering again opens no second channel. It also comes
  // before the feed's hook, which makes it the first eval that sent() looks up.
  cx.once([&] {
    // Receives forever, so the channel stays open to stand in for the page's controller.
    g_feed->page_script = cx.eval("for (;;) await recv();");
    return 0;
  });
  use_transcript_feed(cx, g_feed->open_video, g_feed->controller, g_feed->orientation,
                      g_feed->subtitles);
  return rx::el("div");
}

class TranscriptFeed : public ::testing::Test {
 protected:
  void SetUp() override {
    g_feed = &model_;
    video_ = dir_.path() / "v" / "talk.mp4";
    host_.mount(rx::component(FeedRoot));
  }
  std::vector<Json> sent() { return host_.sent_to_eval(host_.eval_ids().at(0)); }
  std::size_t count(const testsupport::DiagCapture& diag, const std::string& needle) {
    std::size_t n = 0;
    // Counts lines, not occurrences: a line that holds the text twice adds one.
    for (const auto& l : diag.lines()) n += l.find(needle) != std::string::npos;
    return n;
  }

  testsupport::TempDir dir_;
  // Declared before the host and so destroyed after it, since the mounted component reads the
  // model.
  FeedModel model_;
  rx::headless::HeadlessHost host_;
  fs::path video_;
};

TEST_F(TranscriptFeed, SendsOncePerChangeAfterTheControllerIsUp) {
  testsupport::DiagCapture diag;
  model_.open_video.set(video_);
  host_.settle();
  host_.advance(2000);
  EXPECT_EQ(count(diag, "[subs] poll start video=talk.mp4"), 1u);
  EXPECT_EQ(count(diag, "transcript file missing"), 1u);  // logged at tick 0 only

  const Json transcript = {{"text", "a b c"},
                           {"words", {{{"w", "a"}, {"s", 0}}, {{"w", "b"}, {"s", 1}}, {{"w", "c"}, {"s", 2}}}}};
  testsupport::write_text(transcript_json_path(video_), transcript.dump());
  host_.advance(2000);
  // At rest (the file unchanged, the controller still down) nothing new is
  // written: the waiting is told when it starts and the sending ends it.
  const std::size_t lines_once_read = diag.lines().size();
  // Thirty more polls over an unchanged file. The line count has to stay the same, so a poll that
  // logged each time would fail here.
  for (int i = 0; i < 30; ++i) host_.advance(2000);
  EXPECT_EQ(diag.lines().size(), lines_once_read);
  EXPECT_EQ(count(diag, "controller not up yet (3 words ready)"), 1u);
  EXPECT_EQ(count(diag, "no 3-word repeats within 8s in 3 words"), 1u);
  EXPECT_TRUE(sent().empty());

  // The controller is the very channel that sent() reads, so what the feed sends to it shows up
  // there.
  model_.controller.set(model_.page_script);
  host_.settle();
  // The switches go out as soon as the channel is set.
  EXPECT_EQ(sent(), (std::vector<Json>{{{"cmd", "mode"}, {"v", "horizontal"}},
                                       {{"cmd", "subtitles"}, {"on", true}}}));
  // Three polls yield one transcript: the two switches and it make three messages, and the later
  // polls do not send the unchanged file again.
  host_.advance(2000);
  host_.advance(2000);
  host_.advance(2000);
  ASSERT_EQ(sent().size(), 3u);
  EXPECT_EQ(sent()[2], (Json{{"cmd", "transcript"}, {"data", transcript}}));
  EXPECT_EQ(count(diag, "sent transcript (3 words)"), 1u);

  model_.subtitles.set(false);
  host_.settle();
  EXPECT_EQ(sent().back(), (Json{{"cmd", "subtitles"}, {"on", false}}));
  EXPECT_TRUE(diag.contains("[subs] toggle on=false: sent"));

  // The old feed notices the switch only at its next poll. Tick 0 ran on opening and 35 intervals
  // have passed since, so the one advanced below is tick 36.
  model_.open_video.set(dir_.path() / "w" / "other.mp4");
  host_.settle();
  host_.advance(2000);
  EXPECT_TRUE(diag.contains("[subs] poll exit video=talk.mp4 tick=36 (switched away, sent_ok=true)"));
}

// No video is opened here, so the switches do not depend on a transcript being polled.
TEST_F(TranscriptFeed, TheSwitchesWaitForTheController) {
  testsupport::DiagCapture diag;
  model_.subtitles.set(false);
  host_.settle();
  EXPECT_TRUE(diag.contains(
      "[subs] toggle on=false: controller not up yet (will retry on controller-ready)"));
  EXPECT_TRUE(sent().empty());
  // Changed while nothing can be sent. Once the controller is up each switch goes out once with
  // its current value, and the earlier toggle is not sent a second time.
  model_.orientation.set(1);
  model_.controller.set(model_.page_script);
  host_.settle();
  EXPECT_EQ(sent(), (std::vector<Json>{{{"cmd", "mode"}, {"v", "vertical"}},
                                       {{"cmd", "subtitles"}, {"on", false}}}));
}

}  // namespace
}  // namespace tv
