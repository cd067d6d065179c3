/*
 * Checks the editor's preview at two levels: its arithmetic and message reader are called directly
 * with tables of cases, and a mounted editor is driven through clicks, page messages and a clock.
 * In the mounted tests wishes_.published is the player's clock going in and wishes_.log holds the
 * requests coming out, so a test sets the clock, advances the host and then reads the page or the
 * log. Files a test needs are written before open_editor(). Tests that look at later requests
 * clear the log after opening, so that the opening seek and crop are not counted.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "app/preferences.h"
#include "ui/editor/editor_fixture.h"
#include "ui/editor/preview/preview_maths.h"
#include "ui/editor/preview/transport_bridge.h"
#include "ui/widgets/formatting.h"
#include "ui/root/playback.h"
#include "ui/support/component_renders.h"

namespace tv::testing {
namespace {

using base::json::Json;
using render::KeptSegment;

// The scene numbers are 4, 5 and 6 while the positions are 0, 1 and 2, so the override stored
// under 5 must land on the middle scene by its scene_idx. A lookup by position would find nothing
// there and give 0.5.
TEST(PreviewMaths, CropCentresPreferOverrideThenFaceThenMiddle) {
  std::vector<render::SceneSegment> scenes(3);
  for (std::size_t i = 0; i < 3; ++i) {
    scenes[i].scene_idx = i + 4;
    scenes[i].start_ms = static_cast<std::int64_t>(i) * 1000;
    scenes[i].end_ms = static_cast<std::int64_t>(i + 1) * 1000;
  }
  scenes[2].has_face = true;
  scenes[2].face_cx = 0.25f;
  ClipParameters p;
  p.scene_centers[5] = {0.7f, 0.1f};
  const auto centres = preview_crop_centres(ExportFormat::Vertical, scenes, p);
  ASSERT_EQ(centres.size(), 3u);
  EXPECT_EQ(centres[0], (player::CropCenterSegment{0, 1000, 0.5f}));
  EXPECT_EQ(centres[1], (player::CropCenterSegment{1000, 2000, 0.7f}));
  EXPECT_EQ(centres[2], (player::CropCenterSegment{2000, 3000, 0.25f}));
  // An override beyond the picture's edge is pulled back: 1.3 comes out as 1.0. Horizontal yields
  // no centres even with an override and a face present.
  p.scene_centers[5] = {1.3f, 0.1f};
  EXPECT_EQ(preview_crop_centres(ExportFormat::Square, scenes, p)[1].center_x, 1.0f);
  EXPECT_TRUE(preview_crop_centres(ExportFormat::Horizontal, scenes, p).empty());
}

// Positions count kept time, not source time. With 1000-3000 and 4000-6000 kept, source 5000 is
// 2000 + 1000 = 3000, and the duration is 4000 plus the 500 ms outro. Inside the gap the position
// waits at 2000. Past the clip end it runs on: 4000 kept plus 1000 beyond 8000 gives 5000, above
// the duration. An empty window still reports a duration of 1, which keeps the percentage's
// divisor from being zero.
TEST(PreviewMaths, ScrubValuesWithAndWithoutSkippedSilences) {
  const std::vector<KeptSegment> kept{{1000, 3000}, {4000, 6000}};
  struct Case {
    std::vector<KeptSegment> kept;
    std::int64_t start, end, outro, cur, duration, position;
  };
  const Case cases[] = {
      {kept, 0, 8000, 500, 5000, 4500, 3000},
      {kept, 0, 8000, 0, 3500, 4000, 2000},  // inside a gap
      {kept, 0, 8000, 0, 9000, 4000, 5000},  // past the clip end
      {{}, 10'000, 70'000, 3'000, 40'000, 63'000, 30'000},
      {{}, 10'000, 70'000, 0, 5'000, 60'000, 0},  // before the start
      {{}, 5'000, 5'000, 0, 5'000, 1, 0},         // empty window
  };
  for (const auto& c : cases) {
    const ScrubValues v = scrub_values(c.kept, c.start, c.end, c.outro, c.cur);
    EXPECT_EQ(v.duration_ms, c.duration) << c.cur;
    EXPECT_EQ(v.position_ms, c.position) << c.cur;
  }
  // 30000 of 63000 ms, printed with as many digits as the double needs, because the page's style
  // attribute is compared as text further down.
  EXPECT_EQ(shortest_double(scrub_values({}, 10'000, 70'000, 3'000, 40'000).pct), "47.61904761904761");
  // While playing: whole quarter seconds, and the end stays the end.
  const std::tuple<ScrubValues, std::int64_t, double> playing[] = {
      {{4000, 1249, 31.225}, 1000, 25.0},  {{4000, 1250, 31.25}, 1250, 31.25},
      {{4000, 3999, 99.975}, 3750, 93.75}, {{4000, 4000, 100.0}, 4000, 100.0},
      {{4000, 4500, 100.0}, 4500, 100.0},  {{1, 0, 0.0}, 0, 0.0}};
  // The percentage is worked out again from the rounded position: 1249 drops to 1000, and 1000 of
  // 4000 is 25, not 31.225. A position at or past the duration is left unrounded, so 4500 of 4000
  // stays 4500.
  for (const auto& [exact, position, pct] : playing) {
    const ScrubValues v = scrub_values_while_playing(exact);
    EXPECT_EQ(v.position_ms, position) << exact.position_ms;
    EXPECT_DOUBLE_EQ(v.pct, pct) << exact.position_ms;
  }
  // The gaps are what the kept spans leave uncovered between 0 and 8000, including the stretches
  // before the first span and after the last.
  EXPECT_EQ(preview_gaps(kept, 0, 8000),
            (std::vector<player::Gap>{{0, 1000}, {3000, 4000}, {6000, 8000}}));
  EXPECT_EQ(kept_spans_json(kept), "[[1000,3000],[4000,6000]]");
  EXPECT_EQ(kept_spans_json({}), "[]");
}

// Durations are cut down to whole seconds, not rounded: one millisecond short of an hour still
// reads 59:59.
TEST(PreviewMaths, TimeTextsRatesAndGain) {
  EXPECT_EQ(format_duration_ms(3'600'000), "1:00:00");
  EXPECT_EQ(format_duration_ms(3'599'999), "59:59");
  EXPECT_EQ(format_duration_ms(63'000), "1:03");
  EXPECT_EQ(format_duration_ms(30'000), "0:30");

  // The rate climbs in quarters and wraps from 2.0 to 1.0. Rates outside that ladder still get an
  // answer: 0.3 goes to 1.25 and 7.0 goes to 1.0.
  double r = 1.0;
  std::vector<double> seen;
  for (int i = 0; i < 5; ++i) seen.push_back(r = next_playback_rate(r));
  EXPECT_EQ(seen, (std::vector<double>{1.25, 1.5, 1.75, 2.0, 1.0}));
  EXPECT_EQ(next_playback_rate(0.3), 1.25);
  EXPECT_EQ(next_playback_rate(7.0), 1.0);
  EXPECT_EQ(shortest_double(1.25) + "×", "1.25×");
  EXPECT_EQ(shortest_double(2.0), "2");

  // At 9700, 300 ms before the end at 10000, the gain is already half of 1.5; a straight fade over
  // the whole 2000 ms would give 0.225 there. From the end onwards it is zero. With 0 as the
  // second argument nothing fades, even at 10500, and a gain of 7.0 is held to 4.0.
  EXPECT_FLOAT_EQ(preview_gain(1.5, 2000, 10'000, 9'700), 0.75f);
  EXPECT_FLOAT_EQ(preview_gain(1.5, 2000, 10'000, 10'000), 0.0f);
  EXPECT_FLOAT_EQ(preview_gain(1.5, 2000, 10'000, 11'000), 0.0f);
  EXPECT_FLOAT_EQ(preview_gain(1.5, 0, 10'000, 10'500), 1.5f);
  EXPECT_FLOAT_EQ(preview_gain(7.0, 0, 10'000, 1'000), 4.0f);
}

TEST(TransportMessages, ReadLeniently) {
  using namespace transport_message;
  // What a bad field does depends on the message. A seek needs a whole, non-negative src_ms or the
  // message is dropped, whereas an arrow with a fractional or too large dir is kept with dir 0,
  // and a diag whose msg is not a string is kept with empty text. An unknown kind, or JSON that is
  // not an object, gives nullopt.
  const std::pair<const char*, std::optional<TransportMessage>> cases[] = {
      {R"({"kind":"progress_seek","src_ms":12})", ProgressSeek{12}},
      {R"({"kind":"progress_seek","src_ms":-5})", std::nullopt},
      {R"({"kind":"progress_seek","src_ms":12.5})", std::nullopt},
      {R"({"kind":"progress_seek"})", std::nullopt},
      {R"({"kind":"toggle_play"})", TogglePlay{}},
      {R"({"kind":"arrow_seek","dir":-1})", ArrowSeek{-1}},
      {R"({"kind":"arrow_seek","dir":0.5})", ArrowSeek{0}},
      {R"({"kind":"arrow_seek","dir":18446744073709551615})", ArrowSeek{0}},
      {R"({"kind":"diag","msg":"script loaded"})", Diag{"script loaded"}},
      {R"({"kind":"diag","msg":3})", Diag{""}},
      {R"({"kind":"seek","ms":3})", std::nullopt},
      {R"("toggle_play")", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_transport_message(Json::parse(text)), want) << text;
}

class PreviewTest : public EditorFixture {
 protected:
  // Compares the node's whole text, so the label must be exact. It returns straight after the
  // click, since the click may redraw the nodes still in the list. FAIL() leaves this helper but
  // not the test that called it.
  void click_text(std::string_view sel, std::string_view label) {
    for (auto* n : host_.find_all(sel))
      if (rx::headless::text_content(n) == label) {
        host_.click(n);
        host_.settle();
        return;
      }
    FAIL() << "no " << sel << " " << label;
  }
  void send_transport(const Json& m) {
    host_.eval_send(eval_with("__tessarvoldeTransport"), m);
    host_.settle();
  }
};

TEST_F(PreviewTest, OpensPlayingInsideTheClipInHorizontal) {
  wishes_.published = 0;  // the clock of whatever played before
  open_editor();
  EXPECT_EQ(text(".editor-transport .icon"), "❚❚");
  // The clip starts at 1000, so opening must seek there and must not take up the 0 left on the
  // clock.
  EXPECT_NE(wishes_.find("seek 1000"), std::string::npos) << fmt::format("{}", fmt::join(wishes_.log, "|"));
  EXPECT_EQ(wishes_.find("seek 0"), std::string::npos);
  EXPECT_EQ(host_.find(".adjust-centering-btn"), nullptr);
  EXPECT_NE(wishes_.find("crop none"), std::string::npos);
  EXPECT_TRUE(wishes_.crop_segments.empty());
  EXPECT_EQ(texts(".seg-control .seg"),
            (std::vector<std::string>{"Horizontal 16:9", "Vertical 9:16", "Square 1:1"}));
  EXPECT_EQ(text(".seg.active"), "Horizontal 16:9");
  EXPECT_EQ(*host_.get(".editor-crop-frame")->attr("style"), "--crop-aspect: 16 / 9;");
}

TEST_F(PreviewTest, FormatClickSavesBothRecordsAndReseeks) {
  open_editor();
  wishes_.log.clear();
  click_text(".seg-control .seg", "Vertical 9:16");
  EXPECT_EQ(text(".seg.active"), "Vertical 9:16");
  EXPECT_NE(host_.find(".adjust-centering-btn"), nullptr);
  EXPECT_EQ(read_clip_params(kVideoUuid, kClipUuid).format, ExportFormat::Vertical);
  EXPECT_EQ(read_clip_params(kVideoUuid, kClipUuid).latest_format, ExportFormat::Vertical);
  EXPECT_EQ(read_workspace_prefs().latest_format, std::optional<std::string>("Vertical"));
  // 0.5625 is 9 / 16, the width over height sent to the player; the page's frame gets the same
  // ratio as CSS text.
  EXPECT_NE(wishes_.find("crop 0.5625"), std::string::npos);
  EXPECT_TRUE(diag_.contains("format-effect fired — prev=Some(Horizontal) next=Vertical"));
  EXPECT_TRUE(diag_.contains("format-effect SEEK — target_ms="));
  EXPECT_EQ(*host_.get(".editor-crop-frame")->attr("style"), "--crop-aspect: 9 / 16;");

  host_.click(host_.get(".adjust-centering-btn"));
  host_.settle();
  EXPECT_NE(host_.find(".centering-backdrop"), nullptr);
}

// Playback has one owner at a time. Losing the claim pauses the preview without a click on its own
// button, and pressing play has to take the claim again before the icon turns back.
TEST_F(PreviewTest, TransportButtonsAndAnotherClaim) {
  open_editor();
  click_text(".editor-transport .speed", "1×");
  EXPECT_EQ(text(".editor-transport .speed"), "1.25×");
  wishes_.log.clear();
  // Another surface takes the player: the preview pauses.
  claim_playback(cells(), kOwnerLibrary);
  host_.settle();
  EXPECT_EQ(text(".editor-transport .icon"), "▶");
  // Play claims the player back.
  click_text(".editor-transport .icon", "▶");
  EXPECT_EQ(cells().playback_owner.peek(), kOwnerPreview);
  EXPECT_EQ(text(".editor-transport .icon"), "❚❚");
}

// The clip runs from 1000 to 9000, so 12 becomes 1000 and 99000 becomes 9000. The -5 is refused
// when the message is read and leaves no entry, which is why five messages make four log lines.
// The arrow carries both bounds along with its direction.
TEST_F(PreviewTest, PageSeeksStayInsideTheClip) {
  open_editor();
  wishes_.log.clear();
  send_transport(Json{{"kind", "progress_seek"}, {"src_ms", 4000}});
  send_transport(Json{{"kind", "progress_seek"}, {"src_ms", 12}});
  send_transport(Json{{"kind", "progress_seek"}, {"src_ms", 99'000}});
  send_transport(Json{{"kind", "progress_seek"}, {"src_ms", -5}});
  send_transport(Json{{"kind", "arrow_seek"}, {"dir", 1}});
  EXPECT_EQ(wishes_.log, (std::vector<std::string>{"seek 4000", "seek 1000", "seek 9000", "arrow 1 1000 9000"}));
  send_transport(Json{{"kind", "toggle_play"}});
  EXPECT_EQ(text(".editor-transport .icon"), "▶");
}

TEST_F(PreviewTest, ScrubAttributesFollowTheClock) {
  ClipParameters p = default_clip_params();
  // With silences not skipped there are no kept segments, so the whole 60000 ms window counts and
  // the outro brings it to 63000.
  p.skip_silences = false;
  p.start_ms = 10'000;
  p.end_ms = 70'000;
  p.outro.enabled = true;
  p.outro.duration_ms = 3'000;
  write_params(p);
  open_editor();
  wishes_.published = 40'000;
  host_.advance(100);
  auto* bar = host_.get(".editor-progress");
  EXPECT_EQ(*bar->attr("style"), "--scrub-pct: 47.61904761904761%;");
  EXPECT_EQ(*bar->attr("data-dur-ms"), "63000");
  EXPECT_EQ(*bar->attr("data-cur-eff-ms"), "30000");
  EXPECT_EQ(*bar->attr("data-start-src-ms"), "10000");
  EXPECT_EQ(*bar->attr("data-end-src-ms"), "70000");
  EXPECT_EQ(*bar->attr("data-kept-segs-json"), "[]");
  EXPECT_EQ(texts(".editor-transport .time"), (std::vector<std::string>{"0:30", "1:03"}));

  // Playing, the bar moves in quarter seconds, and (with no caption
  // changing in between) once the clock is 400 ms past what it shows: a
  // picture's tick in between leaves it as it was (each change is a frame of
  // the page). Paused, it tells the exact time.
  const std::pair<std::int64_t, const char*> ticks[] = {
      {40'100, "30000"}, {40'399, "30000"}, {40'400, "30250"}, {40'499, "30250"}};
  // The bar shows 30000 for clock 40000. At 40399 the clock is 399 ms ahead, so nothing changes;
  // at 40400 the exact 30400 is cut to the quarter second, 30250, and 40499 stays there.
  for (const auto& [published, shown] : ticks) {
    wishes_.published = published;
    host_.advance(33);
    EXPECT_EQ(*bar->attr("data-cur-eff-ms"), shown) << published;
  }
  EXPECT_EQ(*host_.get(".editor-progress-fill")->attr("style"), "width: " + shortest_double(30'250.0 / 630.0) + "%;");
  click_text(".editor-transport .icon", "❚❚");
  // Pausing drops the quarter-second steps: 40499 - 10000 = 30499.
  EXPECT_EQ(*bar->attr("data-cur-eff-ms"), "30499");
}

// The clock moves thirty times a second while the clip plays: the transport
// row follows it where its time moves (here, with no caption, 400 ms on); the
// stage and the player's crop are left alone.
TEST_F(PreviewTest, AClockTickRedrawsTheTransportRowAlone) {
  open_editor();
  click_text(".seg-control .seg", "Vertical 9:16");
  const auto renders = [&](const char* name) { return renders_of(host_.runtime().root(), name); };
  // The counts are taken after the format click, because that click itself redraws the stage and
  // sets the crop.
  const int preview = renders("Preview"), stage = renders("VideoStage"), row = renders("TransportRow");
  const int crop_sets = wishes_.crop_segment_sets;
  wishes_.log.clear();
  const std::int64_t ticks[] = {2'000, 2'033, 2'066, 5'000};
  for (const std::int64_t ms : ticks) {
    wishes_.published = ms;
    host_.advance(33);
  }
  EXPECT_EQ(renders("Preview"), preview);
  EXPECT_EQ(renders("VideoStage"), stage);
  // The ticks at 2033 and 2066 are 33 and 66 ms past the shown time, short of the 400 ms needed.
  // The last shown time is 5000 - 1000, or 0:04.
  EXPECT_EQ(renders("TransportRow"), row + 2);  // 2000 and 5000
  EXPECT_EQ(text(".editor-transport .time"), "0:04");
  EXPECT_EQ(wishes_.crop_segment_sets, crop_sets);
  EXPECT_EQ(std::count_if(wishes_.log.begin(), wishes_.log.end(),
                          [](const std::string& line) { return line.starts_with("crop"); }),
            0);
}

TEST_F(PreviewTest, ACommittedTrimReplaysTheNewWindow) {
  write_transcript(20);
  open_editor();
  // Giving the player to the library first pauses the preview, so the later checks prove that the
  // commit itself claims playback back and starts it.
  claim_playback(cells(), kOwnerLibrary);
  host_.settle();
  wishes_.log.clear();
  host_.eval_send(eval_with("__tessarvoldeTrimDrag"),
                  Json{{"kind", "trim_commit"}, {"start_ms", 3000}, {"end_ms", 6900}});
  ASSERT_TRUE(poll_until([&] {
    host_.settle();
    return wishes_.find("seek 3000") != std::string::npos;
  }));
  EXPECT_EQ(cells().playback_owner.peek(), kOwnerPreview);
  EXPECT_EQ(text(".editor-transport .icon"), "❚❚");
  // The player plays the new window, not the one the stage mounted with.
  EXPECT_NE(wishes_.find("range 3000 6900"), std::string::npos);
}

}  // namespace
}  // namespace tv::testing
