/*
 * Drives a Reconciler one tick at a time against a recording host and player, and checks what it
 * sends, installs, releases, shows and publishes. A test writes wishes into DesiredPlayerState,
 * puts built players into the BuiltSlot, moves the fake clock and calls tick; the results are then
 * read from what the fakes recorded. Time passes only through the fake clock, so every delay is
 * checked to the millisecond. PUBLISHED_SOURCE_MS and OVERLAY_EPOCH are globals that outlive a
 * fixture, so tests must reset them or compare differences. The last test calls overlay_rect
 * directly, without a reconciler.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "native_player/reconcile/reconciler.h"
#include "player_fixture.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using testing::RecordingView;

// Keeps the latest value of each host setting plus counters and the scripts in the order they were
// run. It owns no player: `installed` is a bare pointer, good only while the reconciler keeps that
// player.
struct FakeHost final : PlayerHost {
  bool main_window = true;
  bool layer = false, layer_shown = false, overlay = false, overlay_shown = false;
  int placeholder_shows = 0, installs = 0, layer_places = 0;
  StageRect layer_rect, overlay_rect;
  PlayerHandle* installed = nullptr;
  std::vector<std::string> scripts;
  std::string title;

  bool has_main_window() override { return main_window; }
  bool video_layer_exists() override { return layer; }
  base::Status create_video_layer() override {
    layer = true;
    return base::ok_status();
  }
  void place_video_layer(const StageRect& r) override {
    layer_rect = r;
    ++layer_places;
  }
  void show_video_layer(bool s) override { layer_shown = s; }
  void install_view(PlayerHandle& p) override {
    installed = &p;
    ++installs;
    // Installing a view also makes the layer visible, so layer_shown can turn true without a
    // show_video_layer call.
    layer_shown = true;
  }
  void show_placeholder() override {
    // Cleared so that the pointer does not outlast the player, which is released when the video is
    // cleared.
    installed = nullptr;
    ++placeholder_shows;
  }
  bool overlay_exists() override { return overlay; }
  void create_overlay(const std::string&) override { overlay = true; }
  void place_overlay(const StageRect& r) override { overlay_rect = r; }
  void show_overlay(bool s) override { overlay_shown = s; }
  void run_overlay_script(const std::string& s) override { scripts.push_back(s); }
  std::string overlay_title() override { return title; }
  int overlay_loads() override { return loads; }
  // A test raises this by hand to act as a page that has finished loading.
  int loads = 0;
  void set_overlay_editing(bool e) override { editing_changes.push_back(e); }
  void set_overlay_message_sink(std::function<void(const std::string&)>) override {}
  std::vector<bool> editing_changes;

  // Scripts that make the call (one script may carry several).
  int count(const std::string& call) const {
    // Counts scripts rather than occurrences, because one push names its function twice:
    // "window.overlaySetData && window.overlaySetData({})" must count as one.
    return static_cast<int>(std::count_if(scripts.begin(), scripts.end(),
                                          [&](const std::string& s) { return s.find(call) != std::string::npos; }));
  }
};

// Turns a command into text so that a whole sequence can be compared as a list of strings. Gaps
// are reduced to their number, so {{2000, 3000}} becomes "gaps 1" and their bounds are not
// checked.
std::string describe(const Cmd& c) {
  return std::visit(
      [](const auto& v) -> std::string {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, cmd::Play>) return "play";
        if constexpr (std::is_same_v<T, cmd::Pause>) return "pause";
        if constexpr (std::is_same_v<T, cmd::Seek>) return "seek " + std::to_string(v.ms);
        if constexpr (std::is_same_v<T, cmd::SetRange>) return fmt::format("range {}..{}", v.start_ms, v.end_ms);
        if constexpr (std::is_same_v<T, cmd::SetRate>) return fmt::format("rate {}", v.rate);
        if constexpr (std::is_same_v<T, cmd::SetGaps>) return fmt::format("gaps {}", v.gaps.size());
        // The fallback for every alternative without a branch above; a new command type would read
        // as "stop" until it gets its own.
        return "stop";
      },
      c);
}

// Records commands as text and reports whatever clock the test sets. Its destruction is visible in
// two ways: the feed leaves the pump and the optional flag turns true.
struct FakePlayer final : PlayerHandle {
  // `released` may be null. Otherwise the flag must outlive the player; the tests declare it after
  // the fixture, so they have to see the player released before they end.
  FakePlayer(Pump& pump, float rate, bool* released) : pump_(pump), released_(released) {
    feed_ = std::make_shared<AudioFeed>(100, 2, std::make_shared<PlaybackClock>(48000));
    // The rate travels with the feed, which is how a test can later find the pump running at the
    // rate its player was built with.
    feed_->rate = rate;
  }
  ~FakePlayer() override {
    pump_.detach(feed_.get());
    if (released_) *released_ = true;
  }
  void send(Cmd c) override { sent.push_back(describe(c)); }
  std::int64_t clock_ms() override { return clock; }
  std::shared_ptr<FrameView> view() override { return view_; }
  AvSync& av() override { return av_; }
  std::shared_ptr<AudioFeed> feed() override { return feed_; }

  std::vector<std::string> sent;
  std::int64_t clock = 0;
  Pump& pump_;
  bool* released_;
  std::shared_ptr<RecordingView> view_ = std::make_shared<RecordingView>(2, 2);
  AvSync av_;
  std::shared_ptr<AudioFeed> feed_;
};

struct ReconcilerFixture {
  base::FakeClock clock;
  DesiredPlayerState desired{clock, nullptr};
  BuiltSlot built;
  FakeHost host;
  Pump pump{48000, 2};
  // Declared after the pump and the slot, so it is destroyed before them. The 30 is the overlay
  // latency in milliseconds: while playing, a clock of 1030 reaches the page as 1000.
  Reconciler rec{{desired, built, host, clock, &pump, 30}};
  const StageRect stage{10, 20, 640, 360};

  // Hands ownership to the slot and returns a bare pointer for checks. That pointer dangles once
  // the player is replaced or the video cleared.
  FakePlayer* deposit(const std::string& path, float rate = 1.0f, bool* released = nullptr) {
    auto p = std::make_unique<FakePlayer>(pump, rate, released);
    FakePlayer* raw = p.get();
    built.deposit(path, std::move(p));
    return raw;
  }
  // Opens a video and installs its built player.
  FakePlayer* open(const std::string& path, float rate = 1.0f, bool* released = nullptr) {
    desired.set_desired_video(path);
    FakePlayer* p = deposit(path, rate, released);
    tick();
    return p;
  }
  void tick(bool visible = true) { rec.tick(visible, stage); }
};

// Install and wish happen at the same fake time, so 249 ms must still hold play back and the 250th
// lets it out. Pause has no such wait and goes on the very next tick.
TEST(Reconciler, PlayWaitsForTheOverlayPageButPauseGoesAtOnce) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  f.desired.set_desired_playing(true);
  f.tick();
  f.clock.advance_ms(249);
  f.tick();
  EXPECT_TRUE(p->sent.empty());
  f.clock.advance_ms(1);
  f.tick();
  EXPECT_EQ(p->sent, (std::vector<std::string>{"play"}));
  f.tick();  // the same wish is not sent again
  f.desired.set_desired_playing(false);
  f.tick();
  EXPECT_EQ(p->sent, (std::vector<std::string>{"play", "pause"}));
}

// A seek belongs to the player that was there when it was asked for. The installing tick uses it
// up, so a new player does not start at a position meant for something else.
TEST(Reconciler, ASeekWithoutAPlayerIsLostEvenJustBeforeAnInstall) {
  ReconcilerFixture f;
  f.desired.set_desired_video("/v/a.mp4");
  f.desired.set_desired_seek(4000);
  FakePlayer* p = f.deposit("/v/a.mp4");
  f.tick();
  EXPECT_EQ(f.rec.player(), p);
  // A second tick shows that the seek was dropped, not merely put off by the install.
  f.tick();
  EXPECT_TRUE(p->sent.empty());
  f.desired.set_desired_seek(100);
  // Only the latest seek before a tick counts: 100 is overwritten by 200 and never sent.
  f.desired.set_desired_seek(200);
  f.tick();
  EXPECT_EQ(p->sent, (std::vector<std::string>{"seek 200"}));
}

// Range, rate and gaps are lasting wishes, unlike a seek: they may be set before any player exists
// and are repeated to every player installed later.
TEST(Reconciler, WishesGoOutOnceAndAgainToEachNewPlayer) {
  ReconcilerFixture f;
  f.desired.set_desired_range(1000, 5000);
  f.desired.set_desired_rate(1.5f);
  f.desired.set_desired_gaps({{2000, 3000}});
  FakePlayer* a = f.open("/v/a.mp4");
  f.tick();
  // One tick more than needed, so that a wish sent twice would show up in the list.
  f.tick();
  // The order is the reconciler's own, not that of the setters: the rate was set before the gaps
  // but goes out after them.
  const std::vector<std::string> all{"range 1000..5000", "gaps 1", "rate 1.5"};
  EXPECT_EQ(a->sent, all);
  f.desired.set_desired_video("/v/b.mp4");
  FakePlayer* b = f.deposit("/v/b.mp4");
  f.tick();
  f.tick();
  EXPECT_EQ(b->sent, all);
  EXPECT_EQ(f.rec.path(), "/v/b.mp4");
}

TEST(Reconciler, AHiddenStageKeepsItsPlayerAndSendsNothing) {
  ReconcilerFixture f;
  bool released = false;
  FakePlayer* p = f.open("/v/a.mp4", 1.0f, &released);
  f.desired.set_desired_seek(700);
  f.tick(false);
  EXPECT_FALSE(f.host.layer_shown);
  EXPECT_FALSE(f.host.overlay_shown);
  EXPECT_FALSE(released);
  EXPECT_TRUE(p->sent.empty());
  // The wish still names a.mp4, yet path() ends up as b.mp4: it follows the installed build, not
  // the wish.
  f.deposit("/v/b.mp4");  // a build finished while hidden waits
  f.tick(false);
  EXPECT_EQ(f.rec.player(), p);
  f.tick();
  EXPECT_TRUE(f.host.layer_shown);
  EXPECT_TRUE(released);  // replaced by the waiting build on the visible tick
  EXPECT_EQ(f.rec.path(), "/v/b.mp4");
}

// Unlike an install, a release does not wait for the stage to be visible; only the placeholder
// does. Both cases must leave the pump without a feed.
TEST(Reconciler, ClearingTheVideoReleasesThePlayerAndShowsBlackOnlyWhenVisible) {
  for (bool visible : {true, false}) {
    ReconcilerFixture f;
    bool released = false;
    f.open("/v/a.mp4", 1.0f, &released);
    f.desired.set_desired_video(std::nullopt);
    f.tick(visible);
    EXPECT_TRUE(released);
    EXPECT_EQ(f.rec.player(), nullptr);
    EXPECT_EQ(f.host.placeholder_shows, visible ? 1 : 0);
    EXPECT_EQ(f.pump.attached(), nullptr);
  }
}

// The slot holds one build, so depositing c destroys b at once, while a stays installed and
// audible until the tick that swaps it for c.
TEST(Reconciler, OfTwoQuickBuildsTheLastIsInstalledWithItsSoundAndRate) {
  ReconcilerFixture f;
  bool a_released = false, b_released = false;
  FakePlayer* a = f.open("/v/a.mp4", 1.0f, &a_released);
  EXPECT_EQ(f.pump.attached(), a->feed());
  // Two builds finish before the next tick: the earlier is released from
  // the slot, the later replaces the installed player.
  f.desired.set_desired_video("/v/b.mp4");
  f.deposit("/v/b.mp4", 1.5f, &b_released);
  f.desired.set_desired_video("/v/c.mp4");
  FakePlayer* c = f.deposit("/v/c.mp4", 0.5f);
  EXPECT_TRUE(b_released);
  EXPECT_FALSE(a_released);
  EXPECT_EQ(f.pump.attached(), a->feed());  // a build alone changes no sound
  f.tick();
  EXPECT_TRUE(a_released);
  EXPECT_EQ(f.rec.player(), c);
  EXPECT_EQ(f.pump.attached(), c->feed());
  EXPECT_EQ(f.pump.rate(), 0.5f);
  // Nobody has wished to play, so attaching the new feed must not start the sound.
  EXPECT_TRUE(f.pump.paused.load());
  EXPECT_EQ(f.host.installed, c);
}

TEST(Reconciler, ThePublishedPositionIsTheClockLessTheOverlayLatencyOnlyWhilePlaying) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  p->clock = 12345;
  f.tick();
  // Paused on a line's first word: that word's time, or the line would not show.
  EXPECT_EQ(PUBLISHED_SOURCE_MS.load(), 12345);
  f.desired.set_desired_playing(true);
  // Gets past the 250 ms during which play is held back; until play has been sent the latency is
  // not taken off.
  f.clock.advance_ms(250);
  f.tick();
  f.tick();
  // 12345 less the latency of 30.
  EXPECT_EQ(PUBLISHED_SOURCE_MS.load(), 12315);
  f.desired.set_desired_playing(false);
  f.tick();
  f.tick();
  EXPECT_EQ(PUBLISHED_SOURCE_MS.load(), 12345);
  // The value is global, so it is put back for whichever test runs next in this process.
  PUBLISHED_SOURCE_MS = 0;
}

TEST(OverlayWindow, ANewEpochResetsThePageAndPushesDataAndTimeAgain) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  f.desired.set_desired_overlay_data(R"({"subs":{"lines":[]}})");
  p->clock = 1000;
  // Beyond the first half second, in which data is pushed on every tick; otherwise the extra push
  // below could not be put down to the epoch.
  f.clock.advance_ms(600);
  f.tick();
  const int data = f.host.count("window.overlaySetData"), times = f.host.count("window.setCurrentMs");
  EXPECT_EQ(f.host.count("window.overlayReset"), 0);
  OVERLAY_EPOCH.fetch_add(1);
  // Far less than the spacing of repeated pushes, so the one extra data push can only come from
  // the new epoch.
  f.clock.advance_ms(10);
  f.tick();
  EXPECT_EQ(f.host.count("window.overlayReset"), 1);
  EXPECT_EQ(f.host.count("window.overlaySetData"), data + 1);
  EXPECT_EQ(f.host.count("window.setCurrentMs"), times + 1);
}

// While editing, unchanged data is never pushed again; a page that finished
// loading after the pushes gets the data and the paused time once more.
TEST(OverlayWindow, APageLoadedAfterThePushesGetsDataAndTimeAgainWhileEditing) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  f.desired.set_overlay_editing(true);
  p->clock = 2000;
  f.clock.advance_ms(600);
  f.desired.set_desired_overlay_data(R"({"subs":{"lines":[]}})");
  f.tick();
  // Two seconds of ticks. Outside editing the same data would be repeated up to five times a
  // second; here both counts must stay at one.
  for (int i = 0; i < 20; ++i) {
    f.clock.advance_ms(100);
    f.tick();
  }
  EXPECT_EQ(f.host.count("window.overlaySetData"), 1);
  EXPECT_EQ(f.host.count("window.setCurrentMs"), 1);
  // The load count moving from 0 to 1 triggers one more push of each; the second tick below shows
  // that it does not repeat.
  f.host.loads = 1;
  f.tick();
  f.tick();
  EXPECT_EQ(f.host.count("window.overlaySetData"), 2);
  EXPECT_EQ(f.host.count("window.setCurrentMs"), 2);
  // rfind with position 0 is a "starts with" test, since more calls may follow in the same script.
  // The time is the full 2000 because a paused clock loses no latency.
  EXPECT_EQ(f.host.scripts.back().rfind("window.setCurrentMs && window.setCurrentMs(2000)", 0), 0u);
}

// No video is opened: overlay data reaches the page without a player. The first loop ticks at 0,
// 10, ... 490 ms and pushes each time. Five pushes in the next second fit a spacing of 200 ms
// counted from 490: 690, 890, 1090, 1290 and 1490.
TEST(OverlayWindow, UnchangedDataIsPushedAtMostFiveTimesASecondAfterHalfASecond) {
  ReconcilerFixture f;
  f.desired.set_desired_overlay_data(R"({"subs":{"lines":[{"words":[{"text":"Hi","start_ms":1200,"end_ms":2400}]}]}})");
  testsupport::DiagCapture diag;
  for (int i = 0; i < 50; ++i) {  // the first half second: every tick
    f.tick();
    f.clock.advance_ms(10);
  }
  EXPECT_EQ(f.host.count("window.overlaySetData"), 50);
  EXPECT_TRUE(diag.contains("[overlay/data/line0] Hi[1200,2400)"));
  f.host.scripts.clear();
  for (int i = 0; i < 100; ++i) {  // the next second
    f.tick();
    f.clock.advance_ms(10);
  }
  EXPECT_EQ(f.host.count("window.overlaySetData"), 5);
}

// The data is pasted into a script as the argument of a call, so text like this would close the
// call and run as code of its own. Only what parses as JSON may be pasted.
TEST(OverlayWindow, DataThatIsNotJsonNeverReachesThePage) {
  ReconcilerFixture f;
  testsupport::DiagCapture diag;
  f.desired.set_desired_overlay_data("1); alert(document.cookie); (2");
  for (int i = 0; i < 30; ++i) {
    f.tick();
    f.clock.advance_ms(100);
  }
  EXPECT_EQ(f.host.count("window.overlaySetData"), 0);
  EXPECT_TRUE(diag.contains("[overlay/data] (unparseable json, 30 bytes)"));
  // Rejected data must not block the overlay: the next valid data goes out on the first tick.
  f.desired.set_desired_overlay_data("{}");
  f.tick();
  EXPECT_EQ(f.host.scripts.back(), "window.overlaySetData && window.overlaySetData({})");
}

TEST(OverlayWindow, TimeIsPushedOnChangesOfTenMsOrMore) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  f.desired.set_desired_playing(true);
  f.clock.advance_ms(250);
  f.tick();
  p->clock = 1030;
  f.tick();
  EXPECT_EQ(f.host.scripts.back(), "window.setCurrentMs && window.setCurrentMs(1000)");
  const int pushes = f.host.count("window.setCurrentMs");
  // Page time 1009, only 9 ms past the 1000 last sent, so nothing goes out; 1040 below gives 1010
  // and is pushed.
  p->clock = 1039;
  f.tick();
  EXPECT_EQ(f.host.count("window.setCurrentMs"), pushes);
  p->clock = 1040;
  f.tick();
  EXPECT_EQ(f.host.count("window.setCurrentMs"), pushes + 1);
  // The timing readout's figures go with the next time, before it, so the
  // readout drawn for that time shows them; a tick whose time has not moved
  // sends nothing at all.
  p->av_.image_ms = 1000;
  p->av_.audio_ms = 1010;
  // New audio and image figures alone must not cause a script; they wait for the next time push.
  const std::size_t sent = f.host.scripts.size();
  f.tick();
  EXPECT_EQ(f.host.scripts.size(), sent);
  p->clock = 1060;
  f.tick();
  EXPECT_EQ(f.host.scripts.back(),
            "window.setAvSync && window.setAvSync(1010, 1000); window.setCurrentMs && window.setCurrentMs(1030)");
}

// A playing clock reaches the page only where the caption can change (a
// word's start, the line's end), not with every picture; new data is drawn
// at the clock's time, not the last one sent.
TEST(OverlayWindow, APlayingTimeIsPushedOnlyWhereTheCaptionCanChange) {
  ReconcilerFixture f;
  FakePlayer* p = f.open("/v/a.mp4");
  // Starts inside an object on purpose: the opening brace and the subtitle settings are put in
  // front of it below, so the two data sets differ only in style.
  const std::string words = R"("subs":{"lines":[{"words":[{"start_ms":1000,"end_ms":1300},)"
                            R"({"start_ms":1300,"end_ms":1600}]}]}})";
  f.desired.set_desired_overlay_data(R"({"subtitle":{"enabled":true},)" + words);
  f.desired.set_desired_playing(true);
  f.clock.advance_ms(250);
  auto times = [&] {
    std::vector<std::int64_t> out;
    // Searching with the parenthesis skips the guard "window.setCurrentMs &&" and finds the call
    // itself. The searched text is 13 characters long, so the number starts at +13, and stoll
    // stops at the closing parenthesis.
    for (const std::string& s : f.host.scripts)
      if (auto at = s.find("setCurrentMs("); at != std::string::npos) out.push_back(std::stoll(s.substr(at + 13)));
    return out;
  };
  p->clock = 800;
  f.tick();
  f.tick();  // playing from here, the page at 770
  ASSERT_EQ(times().back(), 770);
  f.host.scripts.clear();
  for (std::int64_t clock = 833; clock <= 1730; clock += 33) {  // page times 803, 836, ...
    f.clock.advance_ms(33);
    p->clock = clock;
    f.tick();
  }
  // The first page times at or past each change: 1001 for the word at 1000, 1331 for the word at
  // 1300 (1298 was too early) and 1628 for the line's end at 1600 (1595 was too early).
  EXPECT_EQ(times(), (std::vector<std::int64_t>{1001, 1331, 1628}));
  f.host.scripts.clear();
  f.desired.set_desired_overlay_data(R"({"subtitle":{"enabled":true,"style":"bouncing"},)" + words);
  p->clock = 1760;
  f.tick();
  // The new data comes with 1760 - 30 = 1730, although the page was last told 1628.
  EXPECT_EQ(times(), (std::vector<std::int64_t>{1730}));
}

// At 9:16 the full height of 720 gives a width of 405, and x = 100 + (1280 - 405) / 2 = 537.5.
// Without an aspect, or with one wider than the stage such as 3.0, the overlay keeps the whole
// stage.
TEST(OverlayWindow, TheCropNarrowsTheOverlayAroundTheStageCentre) {
  struct Case {
    std::optional<float> aspect;
    StageRect want;
  };
  const StageRect stage{100, 50, 1280, 720};
  for (const Case& k : {Case{9.0f / 16.0f, {537.5, 50, 405, 720}}, Case{std::nullopt, stage},
                        Case{3.0f, stage}}) {
    const StageRect r = overlay_rect(stage, k.aspect);
    EXPECT_NEAR(r.x, k.want.x, 1e-3);
    EXPECT_NEAR(r.w, k.want.w, 1e-3);
    EXPECT_EQ(r.y, k.want.y);
    EXPECT_EQ(r.h, k.want.h);
  }
}

}  // namespace
}  // namespace tv::player
