// The page's watch over playing videos: one that stands still where it
// should move (the engine leaving it at its first frame) is loaded again from
// where it stood, a few times at most; one that moves, or has reason not to
// (paused, ended, seeking, waiting for data, at rate 0), is left alone.

#include <string>
#include <vector>

#include "page_fixture.h"

namespace tv::desktop::testing {
namespace {

using base::json::Json;

class VideoStallWatchTest : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    // A stand-in for a video element: what the watch reads, and counts of
    // what it calls. A load starts the video over, as the engine's does.
    js("window.fakeVideo = (o) => Object.assign({paused: false, ended: false, seeking: false, "
       "playbackRate: 1, readyState: 4, currentTime: 0, loads: 0, plays: 0, "
       "load() { this.loads++; this.currentTime = 0; }, "
       "play() { this.plays++; return Promise.resolve(); }}, o); 0");
  }

  // Looks at a fake video `looks` times, running `between` (a statement on
  // `v` and the look's index `i`) before each; the video's loads, plays and
  // time at the end.
  Json after_looks(const std::string& video, int looks, const std::string& between = "") {
    return js("(() => { const v = fakeVideo(" + video +
              "); const memo = {time: v.currentTime, still: 0, reloads: 0}; "
              "for (let i = 0; i < " +
              std::to_string(looks) + "; ++i) { " + between +
              "; "
              "__tvVideoWatch.look(v, memo); } return [v.loads, v.plays, v.currentTime]; })()");
  }
};

TEST_F(VideoStallWatchTest, AVideoStandingStillWhilePlayingIsLoadedAgainFromWhereItStood) {
  ASSERT_EQ(js("[__tvVideoWatch.stillLooks, __tvVideoWatch.mostReloads]"), (Json{3, 2}));
  // Two looks without progress are not yet a stall; the third is.
  EXPECT_EQ(after_looks("{}", 2), (Json{0, 0, 0}));
  EXPECT_EQ(after_looks("{}", 3), (Json{1, 1, 0}));
  EXPECT_EQ(after_looks("{currentTime: 1.5}", 3), (Json{1, 1, 1.5}));
  // Loads that do not help end: two, however long it stands.
  EXPECT_EQ(after_looks("{}", 30), (Json{2, 2, 0}));
}

TEST_F(VideoStallWatchTest, AVideoThatMovesBetweenItsReloadsMayBeReloadedAgain) {
  // Stands three looks, then moves, four times over: each stall is a new
  // one, and each reload keeps the time the video had reached.
  EXPECT_EQ(after_looks("{}", 16, "if (i % 4 === 3) v.currentTime += 0.5"), (Json{4, 4, 2}));
}

TEST_F(VideoStallWatchTest, VideosThatMoveOrHaveReasonToStandAreLeftAlone) {
  struct Case {
    const char* name;
    const char* video;
    const char* between;
  };
  const std::vector<Case> cases = {
      {"moving", "{}", "v.currentTime += 0.1"},       {"paused", "{paused: true}", ""},
      {"ended", "{ended: true, currentTime: 3}", ""}, {"seeking", "{seeking: true}", ""},
      {"waiting for data", "{readyState: 2}", ""},    {"at rate 0", "{playbackRate: 0}", ""},
  };
  for (const Case& c : cases) {
    const Json result = after_looks(c.video, 10, c.between);
    EXPECT_EQ(result[0], Json(0)) << c.name;
    EXPECT_EQ(result[1], Json(0)) << c.name;
  }
}

}  // namespace
}  // namespace tv::desktop::testing
