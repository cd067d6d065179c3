#include "ui/root/playback.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "reactive/async/virtual_loop.h"

namespace tv {
namespace {

TEST(PlaybackOwner, ClaimAndReleaseAlwaysMoveTheEpoch) {
  RootPlaybackCells c;
  claim_playback(c.playback, kOwnerPreview);
  EXPECT_EQ(c.playback.owner.peek(), kOwnerPreview);
  release_playback(c.playback);
  release_playback(c.playback);  // nobody owned it: still a new epoch
  EXPECT_EQ(c.playback.owner.peek(), kOwnerNone);
  EXPECT_EQ(c.playback.epoch.peek(), 3u);
}

TEST(PlaybackEffects, TheLibraryPlayerPausesWheneverItDoesNotOwnPlayback) {
  struct Case {
    std::uint8_t owner;
    bool paused_after;
  };
  for (const Case& k : {Case{kOwnerLibrary, false}, Case{kOwnerPreview, true}, Case{kOwnerNone, true}}) {
    RootPlaybackCells c;
    c.player_paused.set(false);
    claim_playback(c.playback, k.owner);
    pause_when_not_owner(c);
    EXPECT_EQ(c.player_paused.peek(), k.paused_after) << int(k.owner);
  }
}

TEST(PlaybackEffects, LeavingTheTranscriptPausesOncePerStay) {
  // Each step changes the view and/or opens a clip, then the effect runs;
  // `paused` is whether it paused the (playing) library player.
  struct Step {
    int view;
    bool clip;
    bool paused;
  };
  const std::vector<Step> steps{
      {kViewToday, false, true},  // the first run fires (armed at start)
      {kViewTranscript, false, false},
      {kViewTranscript, false, false},
      {kViewClips, false, true},       // leaving the transcript
      {kViewMetadata, false, false},   // between other views: nothing more
      {kViewTranscript, false, false},
      {kViewTranscript, true, true},   // a clip opened on the transcript
      {kViewTranscript, true, false},
  };
  RootPlaybackCells c;
  c.open_video.set("/w/v.mp4");
  bool armed = true;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    c.player_paused.set(false);
    c.current_view.set(steps[i].view);
    c.open_clip.set(steps[i].clip ? std::optional<std::string>("clip") : std::nullopt);
    pause_on_leaving_transcript(c, armed);
    EXPECT_EQ(c.player_paused.peek(), steps[i].paused) << "step " << i;
  }
}

TEST(PlaybackEffects, WithoutAnOpenVideoNothingPauses) {
  RootPlaybackCells c;
  c.player_paused.set(false);
  bool armed = true;
  c.current_view.set(kViewClips);
  pause_on_leaving_transcript(c, armed);
  EXPECT_FALSE(c.player_paused.peek());
}

TEST(VideoFrame, PlayPausePlayClaimsPlaybackTwice) {
  RootPlaybackCells c;
  claim_playback(c.playback, kOwnerPreview);
  const auto epoch = c.playback.epoch.peek();
  toggle_library_playback(c);  // play
  EXPECT_EQ(c.playback.owner.peek(), kOwnerLibrary);
  EXPECT_FALSE(c.player_paused.peek());
  toggle_library_playback(c);  // pause: no claim
  EXPECT_EQ(c.playback.epoch.peek(), epoch + 1);
  toggle_library_playback(c);  // play again
  EXPECT_EQ(c.playback.epoch.peek(), epoch + 2);
  EXPECT_EQ(c.playback.owner.peek(), kOwnerLibrary);
}

TEST(VideoFrame, NavigationInTheFourVideoViewsThePlayerInTwo) {
  struct Case {
    int view;
    bool clip;
    bool player, nav;
  };
  for (const Case& k : {Case{kViewTranscript, false, true, true}, Case{kViewClips, false, false, true},
                        Case{kViewMetadata, false, true, true}, Case{kViewTranslation, false, false, true},
                        Case{kViewToday, false, false, false}, Case{kViewTranscript, true, false, false}}) {
    EXPECT_EQ(frame_shows_player(k.view, k.clip), k.player) << k.view << k.clip;
    EXPECT_EQ(frame_shows_navigation(k.view, k.clip), k.nav) << k.view << k.clip;
  }
  RootPlaybackCells c;
  c.current_view.set(kViewClips);
  c.player_paused.set(false);
  switch_video_pane(c, kViewClips);  // the current view's button
  EXPECT_EQ(c.current_view.peek(), kViewClips);
  EXPECT_EQ(c.playback.epoch.peek(), 0u);
  EXPECT_FALSE(c.player_paused.peek());
}

struct PollFixture {
  base::FakeClock clock;
  rx::VirtualLoop loop{&clock};
  RootPlaybackCells cells;
  rx::Signal<std::uint64_t> revision_signal{0};
  std::uint64_t revision = 5;
  std::string workspace = "ws-a";
  int reloads = 0;
  WorkspaceRevisionPoll poll{cells, revision_signal,
                             {[this] { return revision; }, [this] { return workspace; }, [this] { ++reloads; }}};

  PollFixture() {
    cells.current_view.set(kViewTranscript);
    cells.open_video.set("/w/v.mp4");
    cells.open_clip.set("clip");
    claim_playback(cells.playback, kOwnerLibrary);
    poll.start();
    loop.settle();
  }
  void after(std::int64_t ms) {
    loop.advance(ms);
    loop.settle();
  }
};

TEST(WorkspaceRevisionPoll, TheSameWorkspaceOnlyMovesTheSignal) {
  PollFixture f;
  EXPECT_EQ(f.revision_signal.peek(), 5u);
  f.revision = 7;
  f.after(400);
  EXPECT_EQ(f.revision_signal.peek(), 7u);
  EXPECT_EQ(f.cells.open_video.peek(), "/w/v.mp4");
  EXPECT_EQ(f.cells.playback.owner.peek(), kOwnerLibrary);
  EXPECT_EQ(f.cells.current_view.peek(), kViewTranscript);
  EXPECT_EQ(f.reloads, 0);
}

TEST(WorkspaceRevisionPoll, ASwitchReleasesClosesShowsTodayAndReloadsItsLists) {
  for (const std::string next : {"ws-b", ""}) {  // another workspace, or signed out
    PollFixture f;
    const auto epoch = f.cells.playback.epoch.peek();
    f.revision = 6;
    f.workspace = next;
    f.after(399);
    EXPECT_EQ(f.cells.current_view.peek(), kViewTranscript);  // not yet
    f.after(1);
    EXPECT_EQ(f.cells.playback.owner.peek(), kOwnerNone);
    EXPECT_EQ(f.cells.playback.epoch.peek(), epoch + 1);
    EXPECT_FALSE(f.cells.open_clip.peek());
    EXPECT_FALSE(f.cells.open_video.peek());
    EXPECT_EQ(f.cells.current_view.peek(), kViewToday);
    EXPECT_EQ(f.reloads, 1);
    EXPECT_EQ(f.revision_signal.peek(), 6u);
  }
}

TEST(WorkspaceRevisionPoll, ASwitchAndBackBetweenTwoChecksIsNoSwitch) {
  PollFixture f;
  f.revision = 9;  // two bumps: to ws-b and back to ws-a
  f.after(400);
  EXPECT_EQ(f.cells.open_video.peek(), "/w/v.mp4");
  EXPECT_EQ(f.revision_signal.peek(), 9u);
}

}  // namespace
}  // namespace tv
