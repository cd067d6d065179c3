// The library player over a recording fake of the desired state and scripted
// trim and crop jobs: its markup before and after the scene analysis, the
// controls, the overlay it feeds, the page messages of its three scripts and
// the tools' jobs (outcomes, the re-import from the job's end, one job per
// video, the reload while the stage shows the edited video).

#include "ui/player/player.h"

#include <gtest/gtest.h>

#include "media/transcript_file.h"
#include "native_player/state/desired_state.h"
#include "player_fakes.h"
#include "player_harness.h"
#include "reactive/component.h"
#include "reactive/mounted.h"
#include "support/testsupport.h"
#include "ui/player/player_edit.h"
#include "ui/player/seek_bounds.h"
#include "ui/support/component_renders.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

using base::json::Json;
using rx::El;
using rx::el;
using rx::headless::text_content;
using testing::Gate;
using testing::g_player;
using testing::PlayerHarness;
using testing::PlayerModel;
using testing::RecordingWishes;
using testing::renders_of;
using testing::ScriptedEdits;
using testing::ScriptedFiles;

// Builds the state of a finished analysis. The size defaults to a landscape frame, so a test that
// only needs a length passes just the seconds.
scene_view::Ready ready(double duration, std::uint32_t w = 1920, std::uint32_t h = 1080) {
  scene_view::Ready r;
  r.duration = duration;
  r.source_size = std::pair{w, h};
  return r;
}

// Mounts the player once per test and drives it from two sides: tests set signals on the model and
// settle the host, or post the messages a page script would send. Results are read back from the
// markup, the wish log and the recorded edits. Whatever changes a signal outside a helper must
// settle or advance the host before reading the markup.
class PlayerTest : public ::testing::Test {
 protected:
  // The hooks and the global model pointer are set before mounting, because the harness component
  // is given no arguments to find them by.
  void SetUp() override {
    model_.hooks = edits_.hooks();
    g_player = &model_;
    host_.mount(rx::component(PlayerHarness));
  }
  // The player is unmounted and the host settled while the pointer still leads to the model;
  // clearing it first would leave a mounted tree with no model behind it.
  void TearDown() override {
    model_.shown.set(false);
    host_.settle();
    g_player = nullptr;
  }

  // Takes the length in seconds. The file is registered before the model names it, and the video
  // and its finished analysis are settled together, so a test starts with the length already
  // known.
  void open(const fs::path& video, double duration) {
    files_.add_local(video);
    model_.open.set(video);
    model_.scenes.set(ready(duration));
    host_.settle();
  }
  std::string attr(const char* selector, const char* name) {
    const std::string* v = host_.get(selector)->attr(name);
    return v ? *v : "<none>";
  }
  // Presence alone counts, as in HTML: a disabled attribute disables whatever its value is.
  bool disabled(rx::headless::DomNode* n) { return n->attr("disabled") != nullptr; }
  std::string text(const char* selector) { return text_content(host_.get(selector)); }
  // The page side of one of the player's scripts posting `message`.
  void post(const char* script_marker, const Json& message) {
    // The script is looked up again for every message, by a piece of its text, because opening a
    // tool or remounting changes which scripts run. Zero means none matched; the assertion then
    // leaves only this helper, and the calling test carries on.
    const int id = testing::eval_id_with(host_, script_marker);
    ASSERT_NE(id, 0) << script_marker;
    host_.eval_send(id, message);
  }
  void open_trim() { host_.click(host_.get("button[title=Trim video]")); }
  void open_crop() { host_.click(host_.get("button[title=Crop video]")); }
  // Posts the box as the page would, without going through the "Export crop" button, which only
  // asks the page for it.
  void export_crop(double x, double y, double w, double h) {
    post("__tessarvoldeCrop", {{"kind", "crop_export"}, {"x", x}, {"y", y}, {"w", w}, {"h", h}});
  }
  // A crop job that succeeds once `release` opens; returns once it runs.
  void start_held_crop(Gate& release) {
    // The script runs off the test's thread, otherwise the wait below would never return. It holds
    // references to the caller's gate and to this local one, so it serves a single run, and the
    // caller's gate must live until the job has ended.
    Gate started;
    edits_.set_script([&](const ToolEdit&, const render::JobProgressSender&) {
      started.open();
      release.wait();
      return base::Status();
    });
    open_crop();
    export_crop(0.25, 0.25, 0.5, 0.5);
    started.wait();
  }
  // Looks for the tool's own status line first and falls back to the toast, which shows once crop
  // mode has closed. Empty means that neither is on screen.
  std::optional<std::string> status() {
    auto* s = host_.find(".crop-status");
    if (!s) s = host_.find(".crop-toast");
    return s ? std::optional(text_content(s)) : std::nullopt;
  }

  testsupport::DiagCapture diag_;
  RecordingWishes wishes_;
  ScriptedFiles files_;
  ScriptedEdits edits_;
  rx::headless::HeadlessHost host_;
  PlayerModel model_;
};

TEST_F(PlayerTest, BeforeTheSceneAnalysisTheStageIsSixteenByNine) {
  // A new analysis starts: its facts are gone until it ends.
  open("/w/v.mp4", 12);
  // Pins a nonzero length first, so that the zero expected further down proves a reset and not
  // merely an initial value.
  EXPECT_EQ(model_.duration.peek(), 12.0);
  model_.scenes.set(scene_view::Analysing{0.5, false});
  host_.settle();
  EXPECT_EQ(attr(".stage", "style"), "--video-aspect: 16 / 9;");
  // The fallback is the bare ratio 16 by 9, not the 1920 by 1080 that the finished analysis had
  // supplied a moment earlier.
  EXPECT_EQ(attr("#video-src-dims", "data-src-w"), "16");
  EXPECT_EQ(attr("#video-src-dims", "data-src-h"), "9");
  EXPECT_EQ(attr("#video-src-dims", "data-dur-ms"), "0");
  EXPECT_EQ(model_.duration.peek(), 0.0);
  EXPECT_TRUE(disabled(host_.get("button[title=Trim video]")));
  // With no length there is nothing to divide by, so the fill is fully hidden; the text has no
  // decimals, unlike the computed "-100.000%" of a video at its start.
  EXPECT_EQ(attr("#video-progress-fill", "style"), "transform: translateX(-100%)");
  // The range is the first wish of all, and its bounds do not come from the video: neither the 12
  // s nor the later 120 s length makes the player send another.
  EXPECT_EQ(wishes_.log.front(), "range 0 4611686018427387903");

  // A portrait size cannot be mistaken for the fallback. At 30 s of 120 s a quarter has played, so
  // the fill is shifted by 25 - 100 = -75 percent.
  model_.scenes.set(ready(120, 1080, 1920));
  model_.position.set(30);
  host_.settle();
  EXPECT_EQ(attr(".stage", "style"), "--video-aspect: 1080 / 1920;");
  EXPECT_EQ(attr("#video-src-dims", "data-dur-ms"), "120000");
  EXPECT_EQ(model_.duration.peek(), 120.0);
  EXPECT_EQ(attr("#video-progress-fill", "style"), "transform: translateX(-75.000%)");
  EXPECT_FALSE(disabled(host_.get("button[title=Trim video]")));
  EXPECT_EQ(wishes_.count("range 0 4611686018427387903"), 1u) << "the range is sent once per mount";
}

TEST_F(PlayerTest, NothingOpenDisablesEveryControl) {
  for (const char* title : {"Play", "Playback speed", "Subtitles off",
                            "Toggle A/V sync debug overlay", "Crop video", "Trim video"})
    EXPECT_TRUE(disabled(host_.get(fmt::format("button[title={}]", title)))) << title;
  EXPECT_EQ(text(".time"), "0:00");
}

TEST_F(PlayerTest, ThePositionFollowsTheNativeClock) {
  open("/w/v.mp4", 3725);
  // The native clock publishes milliseconds and the model holds seconds. Setting it alone changes
  // nothing on the page; the player picks it up when the host's time advances. 61.5 s shows as
  // 1:01, cut and not rounded, and 3725 s is 1 h 2 min 5 s.
  wishes_.published = 61'500;
  host_.advance(33);
  EXPECT_DOUBLE_EQ(model_.position.peek(), 61.5);
  EXPECT_EQ(text(".time"), "1:01");
  EXPECT_EQ(text(".time.right"), "1:02:05");
}

// The clock moves thirty times a second while a video plays: only what shows
// the position renders again, not the player with its stage and controls.
TEST_F(PlayerTest, AMovingClockRendersOnlyWhatShowsThePosition) {
  open("/w/v.mp4", 3725);
  // The first published position is taken before counting starts, so the change away from zero is
  // not charged to the thirty ticks.
  wishes_.published = 1'000;
  host_.advance(33);
  const std::size_t before = host_.runtime().renders();
  const int stage_before = renders_of(host_.runtime().root(), "VideoStage");
  // Guards the comparison below: if no component of that name were found, two equal zeros would
  // pass without proving anything.
  ASSERT_GE(stage_before, 1);
  for (int tick = 1; tick <= 30; ++tick) {
    // The last tick publishes 1000 + 30 * 33 = 1990 ms, still short of two seconds, so the elapsed
    // time stays at 0:01 as well.
    wishes_.published = 1'000 + tick * 33;
    host_.advance(33);
  }
  EXPECT_EQ(renders_of(host_.runtime().root(), "VideoStage"), stage_before);
  EXPECT_LE(host_.runtime().renders() - before, 30u * 2);  // the fill and the elapsed time
  // Two seconds of an hour are under a thousandth of the length: the fill's
  // style has not changed, so no patch repainted it.
  EXPECT_EQ(attr("#video-progress-fill", "style"), "transform: translateX(-100.000%)");
  EXPECT_EQ(text(".time"), "0:01");
}

// In a short video the fill grows visibly every frame; the page is told
// once a second of play, when the clock changes too, so that both changes
// are one frame of the page.
TEST_F(PlayerTest, AShortVideoMovesTheFillWithTheClock) {
  open("/w/v.mp4", 8);
  // Keeps the fill and the clock as one pair and records it when either part differs. Were they to
  // change in separate ticks, a mixed pair would appear as an extra entry and fail the comparison.
  std::vector<std::pair<std::string, std::string>> shown{{attr("#video-progress-fill", "style"), text(".time")}};
  // Seventy ticks reach 2310 ms. The clock passes one second at tick 31 (1023 ms) and two at tick
  // 61 (2013 ms); each second is an eighth of the video, or 12.5 percent of fill.
  for (int tick = 1; tick <= 70; ++tick) {
    wishes_.published = tick * 33;
    host_.advance(33);
    const std::pair<std::string, std::string> now{attr("#video-progress-fill", "style"), text(".time")};
    if (now.first != shown.back().first || now.second != shown.back().second) shown.push_back(now);
  }
  EXPECT_EQ(shown, (std::vector<std::pair<std::string, std::string>>{
                       {"transform: translateX(-100.000%)", "0:00"},
                       {"transform: translateX(-87.500%)", "0:01"},
                       {"transform: translateX(-75.000%)", "0:02"}}));
}

TEST_F(PlayerTest, TheRateButtonCycles) {
  open("/w/v.mp4", 10);
  // Current rate, label and the rate asked for by a click. Rates between the steps are covered
  // too: 1.1 goes up to 1.25, while 1.9 wraps to 1 just as 2 does.
  const std::tuple<double, const char*, double> cases[] = {
      {1.0, "1\u00d7", 1.25}, {1.1, "1.1\u00d7", 1.25}, {1.25, "1.25\u00d7", 1.5},
      {1.75, "1.75\u00d7", 2.0}, {1.9, "1.9\u00d7", 1.0}, {2.0, "2\u00d7", 1.0}};
  for (const auto& [rate, label, next] : cases) {
    // The rate is set afresh for each case, so no case depends on what the previous click did to
    // the model.
    model_.rate.set(rate);
    host_.settle();
    EXPECT_EQ(text("button.speed"), label);
    host_.click(host_.get("button.speed"));
    EXPECT_EQ(model_.rates.back(), next) << rate;
  }
}

TEST_F(PlayerTest, TheOverlayFollowsTheTogglesAndTheVideo) {
  testsupport::TempDir dir;
  const fs::path a = dir.path() / "a" / "a.mp4";
  const fs::path b = dir.path() / "b" / "b.mp4";
  // Only the first video gets a transcript, so the word "hello" in the overlay data can have come
  // from nowhere else.
  testsupport::write_text(transcript_json_path(a),
                          R"({"text":"hello there","words":[{"w":"hello","s":100,"e":400,"sp":"A"},)"
                          R"({"w":"there","s":450,"e":900,"sp":"A"}]})");
  EXPECT_EQ(wishes_.overlay_data, "null");
  open(a, 10);
  // The epoch counts changes of the open video: one for the first, two for the second, three when
  // it is closed. Toggling Debug or captions must not add to it.
  EXPECT_EQ(wishes_.count("epoch"), 1u);
  EXPECT_EQ(wishes_.overlay_data, "null") << "captions and Debug are off";

  host_.click(host_.get_text("Debug"));
  EXPECT_EQ(attr("button[title=Toggle A/V sync debug overlay]", "class"), "ghost crop-toggle on");
  Json data = base::json::parse(wishes_.overlay_data).value_or(Json());
  EXPECT_EQ(data["debug_timing"], true);
  // Debug alone makes the overlay data non-null but must not bring the caption words with it.
  EXPECT_EQ(wishes_.overlay_data.find("hello"), std::string::npos);

  host_.click(host_.get_text("CC"));
  EXPECT_TRUE(model_.subtitles.peek());
  EXPECT_EQ(attr("button.cc", "class"), "icon cc on");
  EXPECT_NE(wishes_.overlay_data.find("hello"), std::string::npos);
  EXPECT_EQ(wishes_.count("epoch"), 1u) << "the same video does not reset the overlay";

  open(b, 10);  // no transcript: no captions, nothing reported
  EXPECT_EQ(wishes_.count("epoch"), 2u);
  EXPECT_EQ(wishes_.overlay_data.find("hello"), std::string::npos);
  model_.open.set(std::nullopt);
  host_.settle();
  EXPECT_EQ(wishes_.count("epoch"), 3u);
  EXPECT_GT(wishes_.overlay_html_sets, 0);
}

TEST_F(PlayerTest, OpeningTrimPausesOnceAndShowsTheWholeRange) {
  open("/w/v.mp4", 3725);
  // Starts from playing, so that opening the tool has something to pause. The pause is a toggle: a
  // second one would start playback again, which is why the count is checked along with the state.
  model_.paused.set(false);
  host_.settle();
  open_trim();
  EXPECT_EQ(model_.toggles, 1);
  EXPECT_TRUE(model_.paused.peek());
  EXPECT_EQ(attr(".trim-handle.start", "style"), "left: 0%;");
  EXPECT_EQ(attr(".trim-handle.end", "style"), "left: 100%;");
  EXPECT_EQ(attr(".trim-band", "style"), "left: 0%; width: 100%;");
  EXPECT_EQ(attr(".trim-playhead", "style"), "left: 0.0000%;");
  // The strip's label lets minutes run past sixty: 3725 s reads 62:05 here, where the player's own
  // length reads 1:02:05.
  EXPECT_EQ(text(".trim-strip-label"), "0:00 \u2192 62:05 (62:05)");
  EXPECT_EQ(host_.find(".video-progress"), nullptr);
  EXPECT_EQ(host_.find(".controls .speed"), nullptr);
}

TEST_F(PlayerTest, TrimMessagesAreClampedAndLenient) {
  open("/w/v.mp4", 50);
  open_trim();
  const char* trim = "__tessarvoldeTrim";
  // Both ends are held to 0..1 separately and are not swapped, so a start past the end stays past
  // it.
  post(trim, {{"kind", "trim_range"}, {"a", 1.3}, {"b", -0.2}});
  EXPECT_EQ(attr(".trim-handle.start", "style"), "left: 100%;");
  EXPECT_EQ(attr(".trim-handle.end", "style"), "left: 0%;");
  // The ends are fractions of the length, here 50 s. The two posts sit on either side of the
  // shortest range the button accepts, and half a second itself is accepted.
  post(trim, {{"kind", "trim_range"}, {"a", 0.0}, {"b", 0.0098}});  // 0.49 s kept
  EXPECT_TRUE(disabled(host_.get_text("Trim & re-import")));
  post(trim, {{"kind", "trim_range"}, {"a", 0.0}, {"b", 0.01}});  // 0.5 s kept
  EXPECT_FALSE(disabled(host_.get_text("Trim & re-import")));

  // A fractional time is dropped whole, not cut down to 1500, and a kind that is not a string is
  // ignored without an error.
  post(trim, {{"kind", "trim_seek"}, {"ms", 1500.5}});
  post(trim, {{"kind", 7}, {"ms", 1200}});
  EXPECT_EQ(wishes_.count("seek 1500"), 0u);
  post(trim, {{"kind", "trim_seek"}, {"ms", 1500}});
  EXPECT_EQ(wishes_.count("seek 1500"), 1u);

  post(trim, {{"kind", "trim_cancel"}});
  EXPECT_EQ(host_.find(".trim-strip"), nullptr);
  ASSERT_NE(host_.find(".video-progress"), nullptr);
}

// A confirmed range shorter than 0.1 s is cut 0.1 s long; the confirmation
// names the three times; success closes the tool, re-imports and reloads the
// stage's file.
TEST_F(PlayerTest, ATrimJobCutsTheConfirmedRange) {
  open("/w/v.mp4", 100);
  open_trim();
  // The confirmation is opened while the whole range is selected, and the range is narrowed
  // afterwards. The other way round the button would be disabled, since 0.0005 of 100 s is only
  // 0.05 s.
  host_.click(host_.get_text("Trim & re-import"));
  post("__tessarvoldeTrim", {{"kind", "trim_range"}, {"a", 0.5}, {"b", 0.5005}});
  // The text follows the range while it is open. Both 50 s and 50.05 s print as 0:50, and the kept
  // length as 0:00.
  EXPECT_EQ(text(".confirm-message"),
            "The video will be hard-cut to 0:50 \u2192 0:50 (0:00). The original file is "
            "replaced, then transcription, scenes, faces, clips, and titles are re-run from "
            "scratch on the trimmed file. This cannot be undone.");
  const std::size_t before = wishes_.log.size();
  host_.click(host_.get("button.danger"));
  EXPECT_EQ(host_.find(".confirm-message"), nullptr);
  // The re-import and the closing of the tool are waited for separately, because seeing the first
  // does not show that the second has reached the markup.
  testing::settle_until(host_, [&] { return !edits_.reimports().empty(); });
  testing::settle_until(host_, [&] { return host_.find(".trim-strip") == nullptr; });

  ASSERT_EQ(edits_.runs().size(), 1u);
  const TrimEdit request = std::get<TrimEdit>(edits_.runs()[0].second);
  EXPECT_DOUBLE_EQ(request.start_secs, 50.0);
  EXPECT_DOUBLE_EQ(request.end_secs, 50.1);
  EXPECT_EQ(edits_.reimports(), (std::vector<fs::path>{"/w/v.mp4"}));
  // The trim tool has no toast: "Re-importing…" is kept but not shown.
  EXPECT_EQ(status(), std::nullopt);
  const std::vector<std::string> after(wishes_.log.begin() + static_cast<long>(before),
                                       wishes_.log.end());
  // The path is the same after the edit, so the reload is visible as the stage letting go of the
  // video and then asking for it again.
  EXPECT_EQ(after, (std::vector<std::string>{"video none", "video /w/v.mp4"}));
}

TEST_F(PlayerTest, AFailedTrimKeepsTheToolOpenWithItsText) {
  open("/w/v.mp4", 100);
  const std::size_t before = wishes_.log.size();
  open_trim();
  // One job returns an error and the other throws. For the wrapped error only the outer text is
  // shown, not the ffmpeg line beneath it; for the exception the page gets a fixed text without
  // "boom".
  const std::pair<ScriptedEdits::Script, const char*> cases[] = {
      {[](const ToolEdit&, const render::JobProgressSender&) -> base::Status {
         return base::Error("ffmpeg exited with 1").wrap("trimmed output is empty");
       },
       "Trim failed: trimmed output is empty"},
      {[](const ToolEdit&, const render::JobProgressSender&) -> base::Status {
         throw std::runtime_error("boom");
       },
       "Trim task crashed"},
  };
  for (const auto& [script, want] : cases) {
    edits_.set_script(script);
    host_.click(host_.get_text("Trim & re-import"));
    host_.click(host_.get("button.danger"));
    // The status may be missing or still say that trimming runs, so the wait ends only at some
    // other text.
    testing::settle_until(host_, [&] { return status() && *status() != "Trimming\u2026"; });
    EXPECT_EQ(status(), want);
    EXPECT_NE(host_.find(".trim-strip"), nullptr);
    EXPECT_FALSE(disabled(host_.get_text("Cancel")));
  }
  EXPECT_TRUE(edits_.reimports().empty());
  EXPECT_EQ(wishes_.find("video none", before), std::string::npos) << "a failed job reloads nothing";
  // Opening again starts over: whole range, no failure text.
  host_.click(host_.get_text("Cancel"));
  open_trim();
  EXPECT_EQ(status(), std::nullopt);
  EXPECT_EQ(attr(".trim-band", "style"), "left: 0%; width: 100%;");
}

TEST_F(PlayerTest, ARunningJobShowsItsProgressAndRefusesCancel) {
  open("/w/v.mp4", 100);
  Gate sent, release;
  edits_.set_script([&](const ToolEdit&, const render::JobProgressSender& progress) {
    // 42.5 percent is printed as 42 in the label but kept in full for the bar's width, and 75 s
    // left becomes 1m15s.
    progress->send({42.5f, true, 75.0f});
    sent.open();
    release.wait();
    return base::Status(base::Error("stopped by the test"));
  });
  open_trim();
  host_.click(host_.get_text("Trim & re-import"));
  host_.click(host_.get("button.danger"));
  // Waits until the job has sent its progress; the host must then advance before that progress
  // shows in the markup.
  sent.wait();
  host_.advance(100);
  EXPECT_EQ(text(".crop-progress-label"), "42% \u2014 1m15s left");
  EXPECT_EQ(attr(".crop-progress-fill", "style"), "width: 42.5%;");
  EXPECT_TRUE(disabled(host_.get_text("Trimming\u2026")));
  EXPECT_TRUE(disabled(host_.get_text("Cancel")));
  post("__tessarvoldeTrim", {{"kind", "trim_cancel"}});
  EXPECT_NE(host_.find(".trim-strip"), nullptr) << "Escape is refused while the job runs";

  release.open();
  testing::settle_until(host_, [&] { return host_.find(".crop-progress") == nullptr; });
  EXPECT_EQ(status(), "Trim failed: stopped by the test");
}

TEST_F(PlayerTest, CropMessagesAndAnInvalidRectangle) {
  open("/w/v.mp4", 100);
  open_crop();
  EXPECT_NE(host_.find(".video-stage.crop-active #crop-box .crop-handle.nw"), nullptr);
  EXPECT_EQ(host_.find_all(".crop-handle").size(), 8u);
  // A box without height is refused before any job starts. The next message, with text for a width
  // and no corner, ends in the same status instead of being silently dropped.
  export_crop(0.25, 0.25, 0.5, 0.0);
  EXPECT_EQ(status(), "Invalid crop rectangle");
  post("__tessarvoldeCrop", {{"kind", "crop_export"}, {"w", "wide"}, {"h", 0.5}});
  EXPECT_EQ(status(), "Invalid crop rectangle");
  EXPECT_TRUE(edits_.runs().empty());
  post("__tessarvoldeCrop", {{"kind", "crop_cancel"}});
  EXPECT_EQ(host_.find(".crop-overlay"), nullptr);
  EXPECT_EQ(status(), std::nullopt);

  // "Export crop" asks the page script for the box.
  open_crop();
  // The page owns the box, so the button starts no job itself: it sends a command, and the
  // crop_export message that comes back carries the rectangle.
  host_.click(host_.get_text("Export crop"));
  const int id = testing::eval_id_with(host_, "__tessarvoldeCrop");
  EXPECT_EQ(host_.sent_to_eval(id).back(), (Json{{"cmd", "export"}}));
}

// The job belongs to the video: it ends, re-imports and reloads the stage
// even when the player that started it is gone, and a player mounted again
// meanwhile cannot start a second edit of the same video.
TEST_F(PlayerTest, AJobOutlivesItsPlayerAndIsTheOnlyOneForItsVideo) {
  open("/w/v.mp4", 100);
  Gate release;
  start_held_crop(release);
  host_.settle();
  EXPECT_EQ(text(".crop-progress-label"), "0%");
  EXPECT_TRUE(disabled(host_.get_text("Cropping\u2026")));

  model_.shown.set(false);
  host_.settle();
  model_.shown.set(true);
  host_.settle();
  open_crop();
  // A different rectangle from the first, so that the recorded run can be told to be the original
  // job's.
  export_crop(0.1, 0.1, 0.5, 0.5);
  EXPECT_EQ(status(), kEditAlreadyRunning);
  EXPECT_EQ(edits_.runs().size(), 1u);

  const std::size_t before = wishes_.log.size();
  release.open();
  testing::settle_until(host_, [&] { return !edits_.reimports().empty(); });
  // The reload is two wishes, so the log is awaited until both are there before it is compared.
  testing::settle_until(host_, [&] { return wishes_.log.size() >= before + 2; });
  const CropEdit crop = std::get<CropEdit>(edits_.runs()[0].second);
  // Quarters and halves are exact in a float, so the rectangle can be compared without a
  // tolerance.
  EXPECT_EQ((std::array{crop.x, crop.y, crop.w, crop.h}), (std::array{0.25f, 0.25f, 0.5f, 0.5f}));
  EXPECT_EQ(edits_.reimports(), (std::vector<fs::path>{"/w/v.mp4"}));
  // The remounted player's stage shows the edited video: it loads it again.
  EXPECT_EQ(std::vector<std::string>(wishes_.log.begin() + static_cast<long>(before),
                                     wishes_.log.end()),
            (std::vector<std::string>{"video none", "video /w/v.mp4"}));
}

// Nothing left on screen when the job ends: the re-import still starts, and
// with no stage there is nothing to reload.
TEST_F(PlayerTest, AJobEndingWithNoPlayerStillReimports) {
  open("/w/v.mp4", 100);
  Gate release;
  start_held_crop(release);
  model_.shown.set(false);
  host_.settle();
  const std::size_t before = wishes_.log.size();
  release.open();
  testing::settle_until(host_, [&] { return !edits_.reimports().empty(); });
  // One more round after the re-import gives a wrongly sent reload the chance to appear before its
  // absence is checked.
  host_.settle();
  EXPECT_EQ(edits_.reimports(), (std::vector<fs::path>{"/w/v.mp4"}));
  EXPECT_EQ(wishes_.find("video /w/v.mp4", before), std::string::npos);
}

TEST_F(PlayerTest, ACropReloadsOnlyTheVideoTheStageStillShows) {
  open("/w/v.mp4", 100);
  Gate release;
  start_held_crop(release);
  // Switches videos while the job is held, so the stage no longer shows the file being cropped
  // when the job ends.
  open("/w/other.mp4", 100);
  const std::size_t before = wishes_.log.size();
  release.open();
  testing::settle_until(host_, [&] { return !edits_.reimports().empty(); });
  testing::settle_until(host_, [&] { return host_.find(".crop-overlay") == nullptr; });
  EXPECT_EQ(status(), "Re-detecting faces\u2026") << "shown as the toast once crop mode closed";
  EXPECT_NE(host_.find(".crop-toast"), nullptr);
  EXPECT_EQ(wishes_.find("video none", before), std::string::npos);
  EXPECT_EQ(wishes_.log.back(), "video /w/other.mp4");
}

TEST_F(PlayerTest, ScrubAndKeyMessages) {
  open("/w/v.mp4", 100);
  const char* scrub = "__tessarvoldeMainSpace";
  post(scrub, {{"kind", "seek"}, {"ms", 1500.5}});
  post(scrub, {{"kind", "seek"}, {"ms", "1500"}});
  EXPECT_EQ(wishes_.count("seek 1500"), 0u);
  post(scrub, {{"kind", "seek"}, {"ms", 2500}});
  EXPECT_EQ(wishes_.count("seek 2500"), 1u);

  // The key message flips the paused state itself, whereas opening the trim tool goes through the
  // counted callback.
  post(scrub, {{"kind", "toggle_play"}});
  EXPECT_FALSE(model_.paused.peek());
  EXPECT_EQ(model_.toggles, 0) << "not through the play button's callback";

  // Only a whole number counts as a direction. A fraction, a string or a missing value becomes 0,
  // and the wish is still sent, with the bounds of the 100 s video in milliseconds.
  const std::pair<Json, const char*> arrows[] = {{1, "arrow 1 0 100000"},
                                                 {-1, "arrow -1 0 100000"},
                                                 {0.5, "arrow 0 0 100000"},
                                                 {"1", "arrow 0 0 100000"},
                                                 {Json(), "arrow 0 0 100000"}};
  for (const auto& [dir, want] : arrows) {
    Json message = {{"kind", "arrow_seek"}};
    if (!dir.is_null()) message["dir"] = dir;
    post(scrub, message);
    EXPECT_EQ(wishes_.log.back(), want) << message.dump();
  }
  post(scrub, {{"kind", "dance"}});
  // A bare string is not a message object. If it were taken as a kind, playback would flip back to
  // paused and the next check would fail.
  post(scrub, Json("toggle_play"));
  EXPECT_FALSE(model_.paused.peek());
}

// Every seek of the open video lands inside it once its length is known: the
// strip, the trim playhead, the arrows, and the transcript's and chapters'
// seeks, which go through the same bound.
TEST_F(PlayerTest, SeeksStayInsideTheVideoOnceItsLengthIsKnown) {
  constexpr const char* kUnbounded = "9223372036854775807";
  struct Case {
    const char* what;
    std::optional<double> length_secs;  // none: the analysis has not ended
    std::function<void()> act;
    std::string want;
  };
  // These helpers return the action instead of performing it, so that it runs after its case has
  // set up the video and the length.
  const auto strip = [this](std::int64_t ms) {
    return [this, ms] { post("__tessarvoldeMainSpace", {{"kind", "seek"}, {"ms", ms}}); };
  };
  const auto arrow = [this](int dir) {
    return [this, dir] { post("__tessarvoldeMainSpace", {{"kind", "arrow_seek"}, {"dir", dir}}); };
  };
  const auto clicked = [](std::int64_t ms) { return [ms] { seek_open_video(ms); }; };
  const std::vector<Case> cases{
      {"strip past the end", 24, strip(30000), "seek 24000"},
      {"strip before the start", 24, strip(-5), "seek 0"},
      {"strip inside", 24, strip(12345), "seek 12345"},
      {"arrow right", 24, arrow(1), "arrow 1 0 24000"},
      {"arrow left", 24, arrow(-1), "arrow -1 0 24000"},
      {"word or chapter past the end", 24, clicked(2'700'000), "seek 24000"},
      {"word or chapter at the end", 24, clicked(24000), "seek 24000"},
      {"word or chapter negative", 24, clicked(-1), "seek 0"},
      {"strip, length unknown", std::nullopt, strip(30000), "seek 30000"},
      {"arrow, length unknown", std::nullopt, arrow(1), std::string("arrow 1 0 ") + kUnbounded},
      {"chapter, length unknown", std::nullopt, clicked(2'700'000), "seek 2700000"},
  };
  for (const Case& c : cases) {
    files_.add_local("/w/v.mp4");
    model_.open.set(fs::path("/w/v.mp4"));
    // The cases without a length come last, so going back to an unfinished analysis must also lift
    // the 24000 ms bound left by the earlier ones.
    if (c.length_secs)
      model_.scenes.set(ready(*c.length_secs));
    else
      model_.scenes.set(scene_view::Analysing{0.5, false});
    host_.settle();
    c.act();
    host_.settle();
    EXPECT_EQ(wishes_.log.back(), c.want) << c.what;
  }
  // Trimming: the playhead's seeks are held too.
  open("/w/v.mp4", 24);
  open_trim();
  post("__tessarvoldeTrim", {{"kind", "trim_seek"}, {"ms", 99000}});
  host_.settle();
  EXPECT_EQ(wishes_.log.back(), "seek 24000");
  // The player gone, no length holds a later seek back.
  model_.shown.set(false);
  host_.settle();
  // The seek function still works with no player mounted; what must be gone is the length that the
  // unmounted player had given it.
  seek_open_video(99000);
  EXPECT_EQ(wishes_.log.back(), "seek 99000");
}

// A store of wishes that is the real desired state, for a few arrow presses
// as a user makes them.
class ForwardedWishes final : public StageWishes {
 public:
  // Takes the place of the fixture's recorder for as long as it lives. The destructor leaves no
  // store installed instead of bringing the recorder back, so the test has to do that itself.
  explicit ForwardedWishes(player::DesiredPlayerState& state) : state_(state) {
    set_stage_wishes(this);
  }
  ~ForwardedWishes() override { set_stage_wishes(nullptr); }
  void set_stage_rect(bool, StageRect) override {}
  void set_desired_video(const std::optional<std::string>&) override {}
  void set_desired_seek(std::int64_t ms) override { state_.set_desired_seek(ms); }
  void set_desired_range(std::int64_t, std::int64_t) override {}
  void set_desired_playing(bool) override {}
  void set_desired_rate(float) override {}
  void set_desired_gaps(std::vector<player::Gap>) override {}
  void set_desired_crop_aspect(std::optional<float>) override {}
  void set_desired_crop_segments(std::vector<player::CropCenterSegment>) override {}
  void set_output_volume(float) override {}
  void set_overlay_editing(std::function<void(const std::string&)>) override {}
  void set_stage_backdrop(bool) override {}
  void set_desired_overlay_html(std::string) override {}
  void set_desired_overlay_data(std::string) override {}
  // Arrow presses, seeks and the published position are what reach the real player state; the
  // other wishes are swallowed.
  void arrow_seek(std::int64_t dir, std::int64_t lo, std::int64_t hi) override {
    state_.arrow_seek(dir, lo, hi);
  }
  std::int64_t published_source_ms() override { return player::PUBLISHED_SOURCE_MS.load(); }
  void bump_overlay_epoch() override {}

 private:
  player::DesiredPlayerState& state_;
};

// In a 24 s video at 0:09, right twice quickly stops at the end, and a left
// press right after lands ten seconds before the end, not before a place
// past it.
TEST_F(PlayerTest, QuickArrowPressesPastTheEndComeBackFromTheEnd) {
  base::FakeClock clock;
  player::DesiredPlayerState state(clock, [](const std::string&, std::int64_t) {});
  {
    ForwardedWishes forwarded(state);
    open("/w/v.mp4", 24);
    player::PUBLISHED_SOURCE_MS = 9000;
    // The published position stays at 9000 throughout, so each press must build on the previous
    // target, even though that was already taken. 9000 + 10000 = 19000; another ten seconds would
    // be 29000 and is held at 24000; ten back gives 14000. Without the bound the last would be
    // 19000.
    const std::pair<int, std::int64_t> presses[] = {{1, 19000}, {1, 24000}, {-1, 14000}};
    for (const auto& [dir, target] : presses) {
      clock.advance_ms(200);
      post("__tessarvoldeMainSpace", {{"kind", "arrow_seek"}, {"dir", dir}});
      EXPECT_EQ(state.take_desired_seek(), target) << "dir " << dir;
    }
    // The position is a global shared with other tests, so it is put back to zero.
    player::PUBLISHED_SOURCE_MS = 0;
    // The player is unmounted while the forwarding store is still installed, before its destructor
    // leaves none.
    model_.shown.set(false);
    host_.settle();
  }
  // The fixture's recorder is installed again for the teardown that follows.
  set_stage_wishes(&wishes_);
}

}  // namespace
}  // namespace tv
