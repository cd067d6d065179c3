/*
 * Checks how a clip window is cut into pieces, first by speech and then by scene. The speech tests
 * feed subtitle words and a window in milliseconds to compute_kept_segments and compare the
 * padded, merged spans. The scene tests build a report in memory, with times in seconds, and check
 * which scenes overlap the window and where the face centre falls. The last test pins the
 * conversion from seconds to milliseconds at its extremes.
 */
#include "render/segments.h"

#include <gtest/gtest.h>

#include <limits>

namespace tv::render {
namespace {

SubtitleWord word(std::uint64_t s, std::uint64_t e, bool hidden = false) {
  SubtitleWord w;
  w.text = "w";
  w.start_ms = s;
  w.end_ms = e;
  w.hidden = hidden;
  return w;
}

struct KeptCase {
  const char* name;
  std::vector<SubtitleLine> lines;
  std::int64_t ws, we;
  std::vector<KeptSegment> want;
};

// Each kept word is widened by 100 ms on both sides, then clamped to the window. Words 0-400 and
// 900-1200 give 0-500 and 800-1300, while a gap of 300 ms is swallowed into one span. A window
// with no visible word comes back whole, not empty.
TEST(KeptSegments, Table) {
  const std::vector<KeptCase> cases = {
      {"no words", {}, 1000, 5000, {{1000, 5000}}},
      {"only hidden words", {{{word(1200, 1500, true)}}}, 1000, 5000, {{1000, 5000}}},
      {"no word inside the window", {{{word(0, 900)}}}, 1000, 5000, {{1000, 5000}}},
      {"empty window kept as is", {}, 3000, 3000, {{3000, 3000}}},
      {"inverted window kept as is", {{{word(10, 20)}}}, 5000, 1000, {{5000, 1000}}},
      {"gap of 300 ms bridged", {{{word(0, 400), word(700, 1000)}}}, 0, 5000, {{0, 1100}}},
      {"gap of 500 ms splits",
       {{{word(0, 400)}}, {{word(900, 1200)}}},
       0,
       5000,
       {{0, 500}, {800, 1300}}},
      {"word past the window end is clipped", {{{word(4800, 7000)}}}, 0, 5000, {{4700, 5000}}},
      {"hidden word does not bridge",
       {{{word(0, 400), word(450, 850, true), word(1000, 1200)}}},
       0,
       5000,
       {{0, 500}, {900, 1300}}},
      {"word ending at window start adds nothing",
       {{{word(900, 1000), word(1500, 1600)}}},
       1000,
       5000,
       {{1400, 1700}}},
      {"padding clamped to window start", {{{word(1020, 1400)}}}, 1000, 5000, {{1000, 1500}}},
      {"unsorted words and overlaps merge",
       {{{word(2000, 2500)}}, {{word(100, 300)}}, {{word(2200, 2300)}}},
       0,
       9000,
       {{0, 400}, {1900, 2600}}},
  };
  // EXPECT lets the remaining rows run after a mismatch, and the name tells which row failed.
  for (const auto& c : cases) {
    EXPECT_EQ(compute_kept_segments(c.lines, c.ws, c.we), c.want) << c.name;
  }
}

TEST(KeptSegments, PaddedSpansStayApartOrMerge) {
  // Gaps of 500..699 ms leave padded spans at least 300 ms apart.
  std::vector<SubtitleLine> lines = {{{word(1000, 1100), word(1600, 1700), word(2400, 2500)}}};
  // The padded spans are 900-1200, 1500-1800 and 2300-2600, so the tightest distance is exactly
  // 300.
  auto got = compute_kept_segments(lines, 0, 10000);
  ASSERT_EQ(got.size(), 3u);
  for (std::size_t i = 1; i < got.size(); ++i) EXPECT_GE(got[i].start_ms - got[i - 1].end_ms, 300);
}

// A scene carries only its start, so the duration is what closes the last one.
SceneReport report(std::vector<Scene> scenes, double duration = 10.0, std::uint32_t w = 1920,
                   std::uint32_t h = 1080) {
  SceneReport r;
  r.schema_version = 2;
  r.duration = duration;
  r.source_width = w;
  r.source_height = h;
  r.scenes = std::move(scenes);
  return r;
}

TEST(SceneSegments, WindowInsideOneScene) {
  auto segs = scene_segments_from_report(report({{0.0, {}}, {5.0, {}}}), 1000, 3000);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_EQ(segs[0].scene_idx, 0u);
  EXPECT_EQ(segs[0].start_ms, 1000);
  EXPECT_EQ(segs[0].end_ms, 3000);
  EXPECT_FALSE(segs[0].has_face);
}

TEST(SceneSegments, LastSceneEndsAtDuration) {
  // The window runs to 20000, but the second scene stops at 8.0 s.
  auto segs = scene_segments_from_report(report({{0.0, {}}, {5.0, {}}}, 8.0), 4000, 20000);
  ASSERT_EQ(segs.size(), 2u);
  EXPECT_EQ(segs[1].scene_idx, 1u);
  EXPECT_EQ(segs[1].start_ms, 5000);
  EXPECT_EQ(segs[1].end_ms, 8000);
}

TEST(SceneSegments, TouchingScenesAreLeftOut) {
  // Scene 0 ends exactly at the window start; scene 2 starts exactly at its end.
  auto segs = scene_segments_from_report(report({{0.0, {}}, {2.0, {}}, {4.0, {}}}), 2000, 4000);
  ASSERT_EQ(segs.size(), 1u);
  // The index is the scene's place in the report, not in the result.
  EXPECT_EQ(segs[0].scene_idx, 1u);
}

TEST(SceneSegments, FaceCentre) {
  Face f;
  f.x = 100;
  f.y = 40;
  f.w = 200;
  f.h = 100;
  auto segs = scene_segments_from_report(report({{0.0, f}}), 0, 1000);
  ASSERT_EQ(segs.size(), 1u);
  EXPECT_TRUE(segs[0].has_face);
  // The centre is x + w/2 = 200 and y + h/2 = 90, each as a fraction of the source size.
  EXPECT_FLOAT_EQ(segs[0].face_cx, 200.0f / 1920.0f);
  EXPECT_FLOAT_EQ(segs[0].face_cy, 90.0f / 1080.0f);
}

TEST(SceneSegments, NoSizeNoSegments) {
  EXPECT_TRUE(scene_segments_from_report(report({{0.0, {}}}, 10, 0, 1080), 0, 1000).empty());
  EXPECT_TRUE(scene_segments_from_report(report({{0.0, {}}}, 10, 1920, 0), 0, 1000).empty());
}

TEST(SceneSegments, MissingReportGivesNothing) {
  EXPECT_TRUE(compute_scene_segments("/nonexistent/video.mp4", 0, 1000).empty());
}

TEST(SecsToMs, TruncatesAndSaturates) {
  EXPECT_EQ(secs_to_ms(1.9999), 1999);
  // Truncation goes towards zero; rounding down would give -2000.
  EXPECT_EQ(secs_to_ms(-1.9999), -1999);
  // Casting NaN or an out-of-range double to an integer is undefined in C++, so these inputs need
  // fixed results.
  EXPECT_EQ(secs_to_ms(std::numeric_limits<double>::quiet_NaN()), 0);
  EXPECT_EQ(secs_to_ms(1e300), std::numeric_limits<std::int64_t>::max());
  EXPECT_EQ(secs_to_ms(-1e300), std::numeric_limits<std::int64_t>::min());
}

}  // namespace
}  // namespace tv::render
