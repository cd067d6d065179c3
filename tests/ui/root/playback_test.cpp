/*
 * Checks when the library player is paused and when playback changes hands. The first tests call
 * plain functions on a bare set of root cells, with nothing mounted, and the cells carry the state
 * from one call to the next: the paused flag, the owner and an epoch that moves with each claim by
 * the play button. The poll tests add a fake clock and a virtual loop. They change the revision or
 * workspace that the poll's callbacks return, move time forward and read the cells again.
 */
#include "ui/root/playback.h"

#include <gtest/gtest.h>

#include "base/clock.h"
#include "reactive/async/virtual_loop.h"

namespace tv {
namespace {

// Root cells as the root makes them, with a video open and the player
// playing.
struct Cells : RootCells {
  // The armed flag is a shared pointer that has to be filled here, before
  // pause_on_leaving_transcript uses it. It starts true, which is why the first run of that effect
  // can pause.
  Cells() {
    leave_transcript_armed = std::make_shared<bool>(true);
    player_paused.set(true);
  }
};

OpenVideo video() { return OpenVideo{"/w/v.mp4", "tv://app/videos/v.mp4"}; }
OpenClip clip() { return OpenClip{"/w/v.mp4", Clip{}}; }

TEST(PlaybackEffects, TheLibraryPlayerPausesWheneverItDoesNotOwnPlayback) {
  struct Case {
    std::uint8_t owner;
    bool paused_after;
  };
  // The claim comes first because the effect looks at the current owner. With the library as owner
  // the player goes on; with the preview or nobody as owner it is paused.
  for (const Case& k : {Case{kOwnerLibrary, false}, Case{kOwnerPreview, true}, Case{kOwnerNone, true}}) {
    Cells c;
    c.player_paused.set(false);
    claim_playback(c, k.owner);
    pause_when_not_owner(c);
    EXPECT_EQ(c.player_paused.peek(), k.paused_after) << int(k.owner);
  }
}

// Follows the armed flag through a series of steps. A visit to the transcript arms it, leaving
// fires it once, and further moves between other views find it spent. A clip opened over the
// transcript counts as leaving, although the view itself has not changed.
TEST(PlaybackEffects, LeavingTheTranscriptPausesOncePerStay) {
  // Each step changes the view and/or opens a clip, then the effect runs;
  // `paused` is whether it paused the (playing) library player.
  struct Step {
    AppView view;
    bool clip;
    bool paused;
  };
  const std::vector<Step> steps{
      {view::kToday, false, true},  // the first run fires (armed at start)
      {view::kTranscript, false, false},
      {view::kTranscript, false, false},
      {view::kVideoClips, false, true},       // leaving the transcript
      {view::kMetadata, false, false},   // between other views: nothing more
      {view::kTranscript, false, false},
      {view::kTranscript, true, true},   // a clip opened on the transcript
      {view::kTranscript, true, false},
  };
  // One set of cells serves all the steps, because the armed flag left by one step decides the
  // next.
  Cells c;
  c.open_video.set(video());
  for (std::size_t i = 0; i < steps.size(); ++i) {
    // The player is set playing again before each step, so a pause left by an earlier step is not
    // counted twice.
    c.player_paused.set(false);
    c.current_view.set(steps[i].view);
    c.open_clip.set(steps[i].clip ? std::optional<OpenClip>(clip()) : std::nullopt);
    pause_on_leaving_transcript(c);
    EXPECT_EQ(c.player_paused.peek(), steps[i].paused) << "step " << i;
  }
}

// The flag is armed and the view is not the transcript, so the absence of an open video is the one
// thing that keeps the player going.
TEST(PlaybackEffects, WithoutAnOpenVideoNothingPauses) {
  Cells c;
  c.player_paused.set(false);
  c.current_view.set(view::kVideoClips);
  pause_on_leaving_transcript(c);
  EXPECT_FALSE(c.player_paused.peek());
}

TEST(VideoFrame, PlayPausePlayClaimsPlaybackTwice) {
  Cells c;
  claim_playback(c, kOwnerPreview);
  // Read after the preview's claim, so the differences below count the library's claims alone: 1
  // after play and pause, 2 after the second play.
  const auto epoch = c.PLAYBACK_EPOCH.peek();
  // Cells starts with the player paused, so the first toggle is a play.
  toggle_library_playback(c);  // play
  EXPECT_EQ(c.playback_owner.peek(), kOwnerLibrary);
  EXPECT_FALSE(c.player_paused.peek());
  toggle_library_playback(c);  // pause: no claim
  EXPECT_EQ(c.PLAYBACK_EPOCH.peek(), epoch + 1);
  toggle_library_playback(c);  // play again
  EXPECT_EQ(c.PLAYBACK_EPOCH.peek(), epoch + 2);
  EXPECT_EQ(c.playback_owner.peek(), kOwnerLibrary);
}

// The transcript and metadata pages show both the player and the navigation, video clips and
// translation the navigation alone, and an open clip hides both.
TEST(VideoFrame, NavigationInTheFourVideoViewsThePlayerInTwo) {
  struct Case {
    AppView view;
    bool clip;
    bool player, nav;
  };
  for (const Case& k : {Case{view::kTranscript, false, true, true}, Case{view::kVideoClips, false, false, true},
                        Case{view::kMetadata, false, true, true}, Case{view::kTranslation, false, false, true},
                        Case{view::kToday, false, false, false}, Case{view::kTranscript, true, false, false}}) {
    EXPECT_EQ(frame_shows_player(k.view, k.clip), k.player) << k.view << k.clip;
    EXPECT_EQ(frame_shows_navigation(k.view, k.clip), k.nav) << k.view << k.clip;
  }
  Cells c;
  c.current_view.set(view::kVideoClips);
  c.player_paused.set(false);
  // Choosing the pane that is already shown must change nothing: the epoch stays 0 and the player
  // goes on playing.
  switch_video_pane(c, view::kVideoClips);  // the current view's button
  EXPECT_EQ(c.current_view.peek(), view::kVideoClips);
  EXPECT_EQ(c.PLAYBACK_EPOCH.peek(), 0u);
  EXPECT_FALSE(c.player_paused.peek());
}

// The order of the members matters. The loop takes the clock's address, and the poll refers to the
// cells and the signal, so each is declared after what it uses and destroyed before it. The
// callbacks capture this, so a fixture must stay where it was built.
struct PollFixture {
  base::FakeClock clock;
  rx::VirtualLoop loop{&clock};
  Cells cells;
  rx::Signal<std::uint64_t> revision_signal{0};
  std::uint64_t revision = 5;
  std::string workspace = "ws-a";
  int reloads = 0;
  WorkspaceRevisionPoll poll{cells, revision_signal,
                             {[this] { return revision; }, [this] { return workspace; }, [this] { ++reloads; }}};

  PollFixture() {
    cells.current_view.set(view::kTranscript);
    cells.open_video.set(video());
    cells.open_clip.set(clip());
    claim_playback(cells, kOwnerLibrary);
    // Started once the cells are filled. The first check needs no time to pass: after the settle
    // the signal already holds 5.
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
  EXPECT_EQ(f.cells.open_video.peek(), video());
  EXPECT_EQ(f.cells.playback_owner.peek(), kOwnerLibrary);
  EXPECT_EQ(f.cells.current_view.peek(), view::kTranscript);
  EXPECT_EQ(f.reloads, 0);
}

TEST(WorkspaceRevisionPoll, ASwitchReleasesClosesShowsTodayAndReloadsItsLists) {
  // Both kinds of switch give the same result, since an empty workspace name differs from "ws-a"
  // just as "ws-b" does.
  for (const std::string next : {"ws-b", ""}) {  // another workspace, or signed out
    PollFixture f;
    const auto epoch = f.cells.PLAYBACK_EPOCH.peek();
    f.revision = 6;
    f.workspace = next;
    // 399 ms and then 1 ms more pin the check to 400 ms: nothing may happen before it is due.
    f.after(399);
    EXPECT_EQ(f.cells.current_view.peek(), view::kTranscript);  // not yet
    f.after(1);
    EXPECT_EQ(f.cells.playback_owner.peek(), kOwnerNone);
    EXPECT_EQ(f.cells.PLAYBACK_EPOCH.peek(), epoch + 1);
    EXPECT_FALSE(f.cells.open_clip.peek());
    EXPECT_FALSE(f.cells.open_video.peek());
    EXPECT_EQ(f.cells.current_view.peek(), view::kToday);
    EXPECT_EQ(f.reloads, 1);
    EXPECT_EQ(f.revision_signal.peek(), 6u);
  }
}

TEST(WorkspaceRevisionPoll, ASwitchAndBackBetweenTwoChecksIsNoSwitch) {
  PollFixture f;
  // The revision has moved but the workspace name is the same at both checks, so the signal
  // follows to 9 and the open video stays.
  f.revision = 9;  // two bumps: to ws-b and back to ws-a
  f.after(400);
  EXPECT_EQ(f.cells.open_video.peek(), video());
  EXPECT_EQ(f.revision_signal.peek(), 9u);
}

}  // namespace
}  // namespace tv
