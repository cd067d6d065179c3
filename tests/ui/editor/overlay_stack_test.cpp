/*
 * Follows messages from the overlay page into the editor and the playing time back out to it. One
 * plain test covers how raw JSON becomes a typed message or nothing. The fixture stores a vertical
 * clip with two text overlays, and its tests send messages through the relay script's channel,
 * then look at the stored parameters, the active step and the scripts pushed to the page. The last
 * test drives the clock in 33 ms ticks and records which of them cause a push.
 */
#include <gtest/gtest.h>

#include "ui/editor/editor_fixture.h"
#include "ui/editor/overlay/overlay_bridge.h"

namespace tv::testing {
namespace {

using base::json::Json;
namespace om = overlay_message;

TEST(OverlayMessages, ReadLeniently) {
  // A missing, non-numeric or float-overflowing value rejects the whole message; -1e39 fails since
  // a float ends near 3.4e38. The flag is true for a watermark, whose id stays empty. Any other
  // kind, even the number 7, reads as a text overlay, and an id that is not a string becomes
  // empty.
  const std::pair<const char*, std::optional<OverlayMessage>> cases[] = {
      {R"({"type":"subtitleDrag","vertical_position":0.25})", om::SubtitleDrag{0.25f}},
      {R"({"type":"subtitleDrag","vertical_position":1e300})", std::nullopt},
      {R"({"type":"subtitleDrag","vertical_position":"0.2"})", std::nullopt},
      {R"({"type":"subtitleDrag"})", std::nullopt},
      {R"({"type":"overlayMove","kind":"watermark","x_pct":10,"y_pct":20.5})", om::Move{true, "", 10, 20.5}},
      {R"({"type":"overlayMove","kind":"text","id":"t2","x_pct":10,"y_pct":20})", om::Move{false, "t2", 10, 20}},
      {R"({"type":"overlayMove","kind":7,"id":7,"x_pct":10,"y_pct":20})", om::Move{false, "", 10, 20}},
      {R"({"type":"overlayMove","kind":"text","id":"t2","x_pct":10})", std::nullopt},
      {R"({"type":"overlayResize","kind":"watermark","font_size_ratio":2})", om::Resize{true, "", 2.0f}},
      {R"({"type":"overlayResize","kind":"text","id":"a","font_size_ratio":-1e39})", std::nullopt},
      {R"({"type":"subtitleClick"})", om::SubtitleClick{}},
      {R"({"type":"overlayClick","kind":"watermark"})", om::OverlayClick{}},
      {R"({"type":"stageClick"})", om::StageClick{}},
      {R"({"type":"unknown"})", std::nullopt},
      {R"({"kind":"subtitleClick"})", std::nullopt},
      {R"("subtitleClick")", std::nullopt},
  };
  for (const auto& [text, want] : cases) EXPECT_EQ(read_overlay_message(Json::parse(text)), want) << text;
}

class OverlayStackTest : public EditorFixture {
 protected:
  void SetUp() override {
    EditorFixture::SetUp();
    ClipParameters p = default_clip_params();
    p.format = ExportFormat::Vertical;
    // Makes the editor open on Vertical, so the drags below land in that format's slots.
    p.latest_format = ExportFormat::Vertical;
    TextOverlay a;
    a.id = "a";
    TextOverlay b;
    b.id = "b";
    p.text_overlays = {a, b};
    write_params(p);
    before_ = p;
  }
  // Needs an open editor, since the channel is found by searching the running scripts for the
  // relay's key.
  void relay(const Json& m) {
    host_.eval_send(eval_with("__tessarvoldeOverlayRelay"), m);
    host_.settle();
  }
  ClipParameters stored() { return read_clip_params(kVideoUuid, kClipUuid); }
  ClipParameters before_;
};

TEST_F(OverlayStackTest, DragsChangeTheEditedFormatAndSharedTextOverlays) {
  open_editor();
  relay(Json{{"type", "overlayMove"}, {"kind", "watermark"}, {"id", ""}, {"x_pct", 12.5}, {"y_pct", 80}});
  relay(Json{{"type", "subtitleDrag"}, {"vertical_position", 0.75}});
  relay(Json{{"type", "overlayResize"}, {"kind", "watermark"}, {"font_size_ratio", 0.4}});
  relay(Json{{"type", "overlayMove"}, {"kind", "text"}, {"id", "b"}, {"x_pct", 30}, {"y_pct", 40}});
  relay(Json{{"type", "overlayResize"}, {"kind", "text"}, {"id", "a"}, {"font_size_ratio", 2}});
  const ClipParameters p = stored();
  EXPECT_EQ(p.watermarks.slot(ExportFormat::Vertical).x_pct, 12.5);
  EXPECT_EQ(p.watermarks.slot(ExportFormat::Vertical).y_pct, 80.0);
  EXPECT_EQ(p.watermarks.slot(ExportFormat::Vertical).font_size_ratio, 0.4f);
  // Watermarks and subtitles have one slot per format, so a drag must leave the other formats as
  // they were. Text overlays have no such slots and are picked by id: the move reaches only b, the
  // resize a.
  EXPECT_EQ(p.watermarks.slot(ExportFormat::Horizontal), before_.watermarks.slot(ExportFormat::Horizontal));
  EXPECT_EQ(p.watermarks.slot(ExportFormat::Square), before_.watermarks.slot(ExportFormat::Square));
  EXPECT_EQ(p.subtitles.slot(ExportFormat::Vertical).vertical_position, 0.75f);
  EXPECT_EQ(p.subtitles.slot(ExportFormat::Horizontal), before_.subtitles.slot(ExportFormat::Horizontal));
  EXPECT_EQ(p.text_overlays[1].x_pct, 30.0);
  EXPECT_EQ(p.text_overlays[0].x_pct, before_.text_overlays[0].x_pct);
  EXPECT_EQ(p.text_overlays[0].font_size_ratio, 2.0f);
  // The data pushed into the page carries the change.
  const auto& scripts = host_.scripts();
  ASSERT_FALSE(scripts.empty());
  std::string last_push;
  // The list keeps earlier pushes too, so the loop runs to its end and retains the latest. The
  // 0.75 from the subtitle drag must still be there after the messages that followed it.
  for (const auto& s : scripts)
    if (s.rfind("if (window.overlaySetData)", 0) == 0) last_push = s;
  EXPECT_NE(last_push.find("0.75"), std::string::npos) << last_push;
}

TEST_F(OverlayStackTest, ClicksSwitchStepsAndDamagedMessagesWriteNothing) {
  open_editor();
  const auto params_file = clip_folder() / "params.json";
  const std::string before = testsupport::read_text(params_file);
  relay(Json{{"type", "subtitleClick"}});
  EXPECT_EQ(text(".editor-nav-item.active"), "Subtitles");
  relay(Json{{"type", "overlayClick"}, {"kind", "watermark"}});
  EXPECT_EQ(text(".editor-nav-item.active"), "Add elements");
  relay(Json{{"type", "overlayMove"}, {"kind", "text"}, {"id", "a"}, {"x_pct", 3}});
  relay(Json{{"type", "subtitleDrag"}, {"vertical_position", 1e300}});
  relay(Json{{"type", "stageClick"}});
  // Lets queued writes finish first; otherwise a late one from the damaged messages would escape
  // the comparison.
  wait_for_record_writes(params_file);
  EXPECT_EQ(testsupport::read_text(params_file), before);
  // An id no overlay has still rewrites the file, unchanged.
  std::filesystem::remove(params_file);
  // With the file gone, the parameters read back can only come from the editor's copy in memory,
  // written out again.
  relay(Json{{"type", "overlayMove"}, {"kind", "text"}, {"id", "zz"}, {"x_pct", 3}, {"y_pct", 4}});
  EXPECT_EQ(stored(), before_);
}

// While the clip plays, the caption iframe is given the time only where its
// picture can change (a word's start, the line's end), not on every tick (nor
// at the end of a word inside the line), and the
// transport bar moves with it (or on its own once 400 ms behind); a seek
// across a word sends the new time at once.
TEST_F(OverlayStackTest, ThePlayingTimeReachesTheIframeOnlyWhereTheCaptionCanChange) {
  write_transcript(20);
  SubtitlesFile subs;
  subs.lines = {{{{1000, 1900, "w1"}, {2000, 2900, "w2"}, {3000, 3900, "w3"}}}};
  write_subtitles(subs);
  ClipParameters p = before_;
  for (ExportFormat f : {ExportFormat::Horizontal, ExportFormat::Vertical, ExportFormat::Square}) {
    // Without an entrance and with the plain style, time changes the picture only at the points
    // this test counts on. It is set for each format, so the one being edited does not matter.
    p.subtitles.slot(f).line_entrance = "none";
    p.subtitles.slot(f).style = "plain";
  }
  write_params(p);
  open_editor();
  auto times = [&] {
    std::vector<std::int64_t> out;
    constexpr std::string_view kCall = "if (window.setCurrentMs) window.setCurrentMs(";
    // Picks out the time pushes by their prefix; stoll stops at the closing bracket after the
    // number.
    for (const auto& s : host_.scripts())
      if (s.rfind(kCall, 0) == 0) out.push_back(std::stoll(s.substr(kCall.size())));
    return out;
  };
  wishes_.published = 2'100;
  host_.advance(33);
  ASSERT_FALSE(times().empty());
  EXPECT_EQ(times().back(), 2'100);
  // Marks where the pushes made during the loop begin.
  const std::size_t before = times().size();
  // Where the bar's time (the clip's, from 1000) moved and what it showed.
  std::vector<std::pair<std::int64_t, std::string>> bar;
  for (std::int64_t ms = 2'133; ms <= 3'050; ms += 33) {
    wishes_.published = ms;
    host_.advance(33);
    const std::string shown = *host_.get(".editor-progress")->attr("data-cur-eff-ms");
    if (bar.empty() || bar.back().second != shown) bar.emplace_back(ms, shown);
  }
  // The times shown fit clip time rounded down to 250 ms: 2529 - 1000 = 1529 shows as 1500. After
  // the push at 2100 the bar falls 400 ms behind at 2500, so the tick at 2529 moves it; the next
  // is due at 2929 and comes at 2958. At 3024 it moves early, together with the caption, because
  // w3 has started.
  EXPECT_EQ(bar, (std::vector<std::pair<std::int64_t, std::string>>{
                     {2'133, "1000"}, {2'529, "1500"}, {2'958, "1750"}, {3'024, "2000"}}));
  const auto after = times();
  // The word end at 2900 lies inside the loop and sends nothing.
  EXPECT_EQ(std::vector<std::int64_t>(after.begin() + static_cast<std::ptrdiff_t>(before), after.end()),
            (std::vector<std::int64_t>{3'024}));  // the first tick past 3000
  // A jump past the line's end at 3900, which the very next tick has to pass on.
  wishes_.published = 6'500;
  host_.advance(33);
  EXPECT_EQ(times().back(), 6'500);
}

}  // namespace
}  // namespace tv::testing
