// The subtitle timeline: its ruler and geometry, the page's messages read
// leniently, and commits re-clamped and saved through the script's channel
// (the headless page stands in for the script).
#include "ui/editor/timeline/subtitle_timeline.h"

#include <gtest/gtest.h>

#include "../player/player_fakes.h"
#include "subtitle_fixture.h"
#include "ui/editor/subtitles/subtitle_scripts.h"

namespace tv {
namespace {

using base::json::Json;
using subtitle_test::EditorTest;

// The step is the smallest allowed one that keeps ticks about 80 px apart: at 0.4 px/ms that is 80
// / 0.4 = 200 ms, and at 0.01 it is 8000 ms, taken up to 10000. At 2.0 the sum gives 40 ms, yet
// 100 is used.
TEST(TimelineRuler, StepsAndLabels) {
  EXPECT_EQ(timeline_tick_step_ms(0.4), 200);
  EXPECT_EQ(timeline_tick_step_ms(2.0), 100);
  EXPECT_EQ(timeline_tick_step_ms(0.01), 10000);
  EXPECT_EQ(timeline_tick_step_ms(0.0001), 60000);  // 800 s per 80 px: no step is that long
  std::vector<std::string> labels;
  // Both ends of the range count, so 0 to 1000 in steps of 200 gives six ticks. Labels drop the
  // part below a second, which is why 200 to 800 also read "0s".
  for (auto t : timeline_ticks({0, 1000}, 0.4)) labels.push_back(timeline_tick_label(t));
  EXPECT_EQ(labels, (std::vector<std::string>{"0s", "0s", "0s", "0s", "0s", "1s"}));
  // Only the first tick of a run with one label carries it.
  using Labels = std::vector<std::pair<std::int64_t, std::string>>;
  EXPECT_EQ(timeline_tick_labels(timeline_ticks({0, 2400}, 0.4)), (Labels{{0, "0s"}, {1000, "1s"}, {2000, "2s"}}));
  // At 0.01 px/ms ticks stand 10 s apart, so 60000 is the one tick between 59000 and 61000.
  EXPECT_EQ(timeline_tick_labels(timeline_ticks({59000, 61000}, 0.01)), (Labels{{60000, "1:00"}}));
  EXPECT_EQ(timeline_tick_labels({}), Labels{});
  // Ticks sit on multiples of the step, not at offsets from the range's start: from 150 the first
  // is 200, and 400 is the last before 420.
  EXPECT_EQ(timeline_ticks({150, 420}, 2.0), (std::vector<std::int64_t>{200, 300, 400}));
  // Below a minute the label is plain seconds; from there on it is minutes and two-digit seconds,
  // so 65000 reads "1:05".
  EXPECT_EQ(timeline_tick_label(45000), "45s");
  EXPECT_EQ(timeline_tick_label(65000), "1:05");
  EXPECT_EQ(timeline_tick_label(600000), "10:00");
  // A damaged file's absurd end does not make an absurd ruler.
  EXPECT_LE(timeline_ticks({0, std::int64_t{1} << 60}, 2.0).size(), 20000u);
}

TEST(TimelineZoom, PinchesStopAtTheBounds) {
  // A pinch multiplies the zoom by exp(-delta / 100), so a positive delta zooms out and equal
  // pinches change it by equal factors.
  EXPECT_NEAR(timeline_zoom_after_pinch(0.4, 100), 0.4 * std::exp(-1.0), 1e-12);
  // Without the bound this would be 1.9 times e to the 10th, far above the 2.0 limit; the next
  // case hits the lower limit of 0.01 in the same way.
  EXPECT_DOUBLE_EQ(timeline_zoom_after_pinch(1.9, -1000), 2.0);
  EXPECT_DOUBLE_EQ(timeline_zoom_after_pinch(0.02, 1000), 0.01);
  EXPECT_DOUBLE_EQ(timeline_zoom_after_pinch(0.4, 0), 0.4);
}

// The neighbour that bounds an edge may be on another line: the end of "b" asked to go to 800
// stops at 500, where "c" starts on the line below. A word is also kept at least 50 ms long, so
// the same end asked to go to 0 lands at 100 + 50 = 150.
TEST(RetimeWordEdge, NeighboursBoundAndTheMinimumWins) {
  // Words in time order across lines: [0,100) [100,400) | [500,540) [600,900)
  const SubtitlesFile base = [] {
    SubtitlesFile f;
    f.lines.push_back({{{0, 100, "a", false}, {100, 400, "b", false}}});
    f.lines.push_back({{{500, 540, "c", false}, {600, 900, "d", false}}});
    return f;
  }();
  const struct {
    const char* what;
    std::size_t line, word;
    WordEdge edge;
    std::int64_t new_ms;
    std::uint64_t want_start, want_end;
  } cases[] = {
      {"end past the next start stops there", 0, 1, WordEdge::End, 800, 100, 500},
      {"end before its own start stops 50 ms after it", 0, 1, WordEdge::End, 0, 100, 150},
      {"start before the previous end stops there", 1, 1, WordEdge::Start, 100, 540, 900},
      {"a short word grows to 50 ms over its neighbour", 1, 0, WordEdge::End, 520, 500, 550},
      {"the start of a short word goes 50 ms before its end", 1, 0, WordEdge::Start, 530, 490, 540},
      {"the first word's start never goes below 0", 0, 0, WordEdge::Start, -300, 0, 100},
      {"a short first word's start is clamped to 0", 0, 0, WordEdge::Start, 90, 50, 100},
  };
  for (const auto& c : cases) {
    // A fresh copy for each case, since a moved edge would change the bounds its neighbours are
    // clamped to.
    SubtitlesFile f = base;
    retime_word_edge(f, c.line, c.word, c.edge, c.new_ms);
    const auto& w = f.lines[c.line].words[c.word];
    EXPECT_EQ(w.start_ms, c.want_start) << c.what;
    EXPECT_EQ(w.end_ms, c.want_end) << c.what;
  }
  // A first word of 30 ms: end - 50 would be negative and wrap in the file.
  SubtitlesFile tiny;
  tiny.lines.push_back({{{0, 30, "t", false}, {30, 90, "u", false}}});
  retime_word_edge(tiny, 0, 0, WordEdge::Start, 10);
  EXPECT_EQ(tiny.lines[0].words[0].start_ms, 0u);
  SubtitlesFile stale = base;
  EXPECT_FALSE(retime_word_edge(stale, 2, 0, WordEdge::End, 5));
  EXPECT_FALSE(retime_word_edge(stale, 0, 2, WordEdge::End, 5));
  EXPECT_EQ(stale, base);
}

TEST(ReadTimelineMessage, FieldsAreReadLeniently) {
  const struct {
    Json message;
    // This is the position of the alternative in the returned variant, so reordering the variant's
    // types changes these numbers.
    std::size_t index;  // 0 none, 1 commit, 2 seek, 3 pinch
  } cases[] = {
      {Json::parse(R"({"kind":"tl_commit","line":1,"word":0,"edge":"end","new_ms":5})"), 1},
      {Json::parse(R"({"kind":"tl_commit","line":1,"word":0})"), 1},  // new_ms 0, no edge
      {Json::parse(R"({"kind":"tl_commit","line":-1,"word":0,"edge":"end"})"), 0},
      {Json::parse(R"({"kind":"tl_commit","line":1.5,"word":0,"edge":"end"})"), 0},
      {Json::parse(R"({"kind":"tl_commit","word":0,"edge":"end"})"), 0},
      {Json::parse(R"({"kind":"tl_seek","src_ms":1200})"), 2},
      {Json::parse(R"({"kind":"tl_seek","src_ms":-1})"), 0},
      {Json::parse(R"({"kind":"tl_seek","src_ms":"12"})"), 0},
      {Json::parse(R"({"kind":"tl_zoom","delta_y":-3})"), 3},
      {Json::parse(R"({"kind":"tl_zoom","delta_y":0})"), 0},
      {Json::parse(R"({"kind":"tl_zoom"})"), 0},
      {Json::parse(R"({"kind":"nope"})"), 0},
      {Json::parse(R"([1,2])"), 0},
      {Json("tl_seek"), 0},
  };
  for (const auto& c : cases) EXPECT_EQ(read_timeline_message(c.message).index(), c.index) << c.message.dump();
  // A new_ms of the wrong type reads as 0 and a missing edge as an empty string, while the message
  // still counts as a commit. Bad line indices and seek times reject the whole message instead.
  const auto m = read_timeline_message(Json::parse(R"({"kind":"tl_commit","line":1,"word":0,"new_ms":"9"})"));
  EXPECT_EQ(std::get<TimelineCommit>(m).new_ms, 0);
  EXPECT_EQ(std::get<TimelineCommit>(m).edge, "");
}

// The editor's side as it mounts: the timeline script, its bridge and the
// playhead, with the markup on display.
struct HostProps {
  TimelineBridge bridge;
  rx::Signal<std::int64_t> position;
};
// The script's side and the markup share the same signals: a message from the page changes the
// zoom or the subtitles, and the markup renders again from them.
rx::El TimelineHost(rx::Cx& cx, const HostProps& p) {
  use_subtitle_timeline(cx, p.bridge, p.position);
  return rx::el("div").child(render_subtitle_timeline(p.bridge.target.subtitles, p.bridge.zoom));
}

class TimelineBridgeTest : public EditorTest {
 protected:
  // Call this before from_page, which needs the channel found here. The subtitles are set in
  // memory and no file is written, so a test that wants one on disk calls put first.
  void mount(const SubtitlesFile& f) {
    target_.subtitles.set(f);
    host_.mount(rx::component(TimelineHost, HostProps{{zoom_, target_}, position_}, "TimelineHost"));
    host_.settle();
    const auto ids = host_.eval_ids();
    // The script must be the one eval running, or the first id might belong to something else.
    ASSERT_EQ(ids.size(), 1u);
    channel_ = ids[0];
    ASSERT_EQ(host_.eval_source(channel_).find(timeline_script()) != std::string::npos, true);
  }
  void from_page(const Json& m) {
    host_.eval_send(channel_, m);
    // The message is handled once the host settles, so callers can check the signals and the
    // markup right after.
    host_.settle();
  }
  testing::RecordingWishes wishes_;
  rx::Signal<double> zoom_{kTimelineStartZoom};
  rx::Signal<std::int64_t> position_{0};
  int channel_ = 0;
};

TEST_F(TimelineBridgeTest, ACommitWritesTheActiveLanguagesFileOnly) {
  const SubtitlesFile original = subtitle_test::lines_of({{"a", "b"}, {"c"}});
  // Both files exist beforehand, so a commit that reached the wrong language would show up as a
  // changed original.
  put(original);
  const SubtitlesFile spanish = subtitle_test::lines_of({{"x", "y"}, {"z"}});
  put(spanish, "es");
  target_.active_language.set(std::string("es"));
  mount(spanish);

  // Words from lines_of run end to end at 100 ms each: "y" covers 100 to 200 and "z" starts at 200
  // on the next line. The page's 260 is therefore cut to 200 here, whatever the script allowed.
  from_page(Json{{"kind", "tl_commit"}, {"line", 0}, {"word", 1}, {"edge", "end"}, {"new_ms", 260}});
  auto want = spanish;
  want.lines[0].words[1].end_ms = 200;  // the next word starts there
  EXPECT_EQ(target_.subtitles.peek(), want);
  EXPECT_EQ(on_disk("es"), want);
  EXPECT_EQ(on_disk(), original);
  // The markup follows the published subtitles.
  EXPECT_EQ(*host_.get(".tl-word[data-line-idx=0][data-word-idx=1]")->attr("data-end-ms"), "200");
}

TEST_F(TimelineBridgeTest, StaleOrUnknownCommitsNeitherChangeNorSave) {
  const SubtitlesFile f = subtitle_test::lines_of({{"a", "b"}});
  mount(f);
  // Three ways to change nothing: an edge that is neither start nor end, a line the file does not
  // have, and an end put where it already is, at 100.
  from_page(Json{{"kind", "tl_commit"}, {"line", 0}, {"word", 0}, {"edge", "middle"}, {"new_ms", 50}});
  from_page(Json{{"kind", "tl_commit"}, {"line", 3}, {"word", 0}, {"edge", "end"}, {"new_ms", 50}});
  from_page(Json{{"kind", "tl_commit"}, {"line", 0}, {"word", 0}, {"edge", "end"}, {"new_ms", 100}});
  // No file was put on disk for this test, so one existing now would mean that a commit had saved.
  EXPECT_FALSE(on_disk().has_value());
  EXPECT_EQ(target_.subtitles.peek(), f);
}

TEST_F(TimelineBridgeTest, SeeksPinchesAndThePlayhead) {
  mount(subtitle_test::lines_of({{"a"}}));
  from_page(Json{{"kind", "tl_seek"}, {"src_ms", 1234}});
  from_page(Json{{"kind", "tl_seek"}, {"src_ms", -5}});
  EXPECT_EQ(wishes_.log, (std::vector<std::string>{"seek 1234"}));
  // The pinch goes from the message through the zoom signal to the markup, stopping at the 2.0
  // limit on the way.
  from_page(Json{{"kind", "tl_zoom"}, {"delta_y", -1000}});
  EXPECT_DOUBLE_EQ(zoom_.peek(), 2.0);
  EXPECT_EQ(*host_.get(".subtitle-timeline")->attr("data-px-per-ms"), "2");

  // Each message wakes the page: only a moved position is sent, and a
  // player standing still (paused, or the timeline on another step) leaves
  // nothing to wake for.
  const auto before = host_.sent_to_eval(channel_).size();
  EXPECT_EQ(host_.loop().pending_timers(), 0u);
  host_.advance(1000);
  EXPECT_EQ(host_.sent_to_eval(channel_).size(), before);
  position_.set(777);
  host_.settle();
  ASSERT_EQ(host_.sent_to_eval(channel_).size(), before + 1);
  EXPECT_EQ(host_.sent_to_eval(channel_).back(), (Json{{"kind", "src_ms"}, {"v", 777}}));
  // Setting the same 777 sends nothing, and 800 follows before the host settles, so exactly one
  // more message goes out, with the last value.
  position_.set(777);
  position_.set(800);
  host_.settle();
  ASSERT_EQ(host_.sent_to_eval(channel_).size(), before + 2);
  EXPECT_EQ(host_.sent_to_eval(channel_).back(), (Json{{"kind", "src_ms"}, {"v", 800}}));
  EXPECT_EQ(host_.loop().pending_timers(), 0u);
}

TEST_F(TimelineBridgeTest, MarkupPlacesWordsTicksAndDividers) {
  SubtitlesFile f;
  f.lines.push_back({{{1000, 1500, "<b>hi</b>", false}, {1500, 1502, "x", true}}});
  f.lines.push_back({});
  f.lines.push_back({{{2000, 2500, "c", false}}});
  mount(f);
  const auto* block = host_.get(".tl-word[data-line-idx=0][data-word-idx=0]");
  // The strip starts at the first word's start, 1000 ms, not at 0. At the starting zoom of 0.4
  // px/ms the 500 ms word is 200 px wide.
  EXPECT_EQ(*block->attr("style"), "left: 0px; width: 200px;");
  // A word's text is shown literally, so markup typed into a subtitle stays text and creates no
  // elements.
  EXPECT_EQ(rx::headless::text_content(host_.get(".tl-word-text")), "<b>hi</b>");
  // A 2 ms word is still 2 px wide; hidden words are shown.
  EXPECT_EQ(*host_.get(".tl-word.hidden")->attr("style"), "left: 200px; width: 2px;");
  // The empty line keeps its index; the divider stands before the later line.
  const auto dividers = host_.find_all(".tl-cue-divider");
  ASSERT_EQ(dividers.size(), 1u);
  EXPECT_EQ(*dividers[0]->attr("style"), "left: 400px;");
  // Commits address lines by their index in the file, so skipping the empty line in the numbering
  // would make an edit hit the wrong line.
  EXPECT_NE(host_.find(".tl-word[data-line-idx=2]"), nullptr);
  // From the first start to the last end: (2500 - 1000) * 0.4 = 600.
  EXPECT_EQ(*host_.get(".tl-strip")->attr("style"), "width: 600px;");
  EXPECT_EQ(host_.find_all(".tl-tick").size(), 8u);  // 1000..2400 every 200 ms

  // The slider takes any decimal, clamped; junk is ignored.
  host_.input(host_.get(".tl-zoom-range"), "7");
  EXPECT_DOUBLE_EQ(zoom_.peek(), 2.0);
  host_.input(host_.get(".tl-zoom-range"), "abc");
  EXPECT_DOUBLE_EQ(zoom_.peek(), 2.0);

  // A line without words counts as no subtitles: the hint replaces the strip, and the zoom row
  // goes with it.
  target_.subtitles.set(SubtitlesFile{{}, {SubtitleLine{}}});
  host_.settle();
  EXPECT_EQ(text_of(".subtitle-timeline.empty"), "No subtitles yet — generate or import a transcript first.");
  EXPECT_EQ(host_.find(".tl-zoom-row"), nullptr);
}

}  // namespace
}  // namespace tv
