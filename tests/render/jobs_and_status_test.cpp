/*
 * Checks the small calculations around a render: crop rectangles, ffmpeg progress lines, temporary
 * and export names, status texts and bar positions, clip labels and windows, and the move of
 * subtitle words onto the cut timeline. Most are tables or direct calls that compare a returned
 * value with a worked one. The tests share no state, and the one job called here is given a window
 * that it must refuse.
 */
#include <gtest/gtest.h>

#include "render/format_status.h"
#include "render/render_driver.h"
#include "render/trim_crop.h"

namespace tv::render {
namespace {

// The rectangle comes in as fractions of the source and goes out as an ffmpeg crop filter in
// whole, even pixels, with width and height at least 2.
TEST(CropRect, Table) {
  struct Case {
    const char* name;
    float x, y, w, h;
    std::uint32_t sw, sh;
    std::string want;
  };
  // In the second row x = 0.9 * 1920 = 1728 leaves 192 columns, so the asked half width shrinks to
  // that. In the fourth, y is held at the bottom edge and then moved up to 1078 to leave room for
  // two rows.
  const std::vector<Case> cases = {
      {"whole frame", 0, 0, 1, 1, 1920, 1080, "crop=1920:1080:0:0"},
      {"shrunk to fit", 0.9f, 0.9f, 0.5f, 0.5f, 1920, 1080, "crop=192:108:1728:972"},
      {"zero width becomes 2", 0.1f, 0.1f, 0, 0.5f, 1920, 1080, "crop=2:540:192:108"},
      {"out of range clamped", -1, 2, 3, 1, 1920, 1080, "crop=1920:2:0:1078"},
      {"odd values made even", 0.3f, 0.3f, 0.3f, 0.3f, 641, 361, "crop=192:108:192:108"},
      {"NaN reads as 0", std::nanf(""), 0, 1, 1, 1920, 1080, "crop=1920:1080:0:0"},
  };
  for (const auto& c : cases) {
    auto r = crop_rect_filter(c.x, c.y, c.w, c.h, c.sw, c.sh);
    ASSERT_TRUE(r.ok()) << c.name;
    EXPECT_EQ(*r, c.want) << c.name;
  }
  // A source one pixel wide can't hold the smallest crop, so this is an error and not a filter.
  EXPECT_FALSE(crop_rect_filter(0, 0, 1, 1, 1, 1080).ok());
}

// Three seconds of ten done after two seconds give 30 percent and 2 * 7 / 3 = 4.67 seconds to go.
// At 0.4 seconds done there is a percentage but no estimate yet. Lines that say nothing about
// progress give no value, which differs from a progress of 0.
TEST(ProgressLine, Table) {
  struct Case {
    const char* line;
    double total, elapsed;
    std::optional<JobProgress> want;
  };
  const std::vector<Case> cases = {
      {"out_time_us=3000000", 10, 2, JobProgress{30, true, 4.6666665f}},
      {"out_time_us=400000", 10, 1, JobProgress{4, false, 0}},
      {"out_time_us=N/A", 10, 1, std::nullopt},
      {"out_time_us=20000000", 10, 1, JobProgress{100, true, 0}},
      {"out_time_us=-5", 10, 1, JobProgress{0, false, 0}},
      {"out_time_us=3000000", 0, 1, JobProgress{0, false, 0}},
      {"  progress=end  ", 0, 1, JobProgress{100, true, 0}},
      {"progress=continue", 10, 1, std::nullopt},
      {"frame=30", 10, 1, std::nullopt},
      // A damaged file's absurd duration gives no estimate rather than an infinite one.
      {"out_time_us=1500000", 1e300, 50, JobProgress{0, false, 0}},
  };
  for (const auto& c : cases) {
    auto got = parse_progress_line(c.line, c.total, c.elapsed);
    ASSERT_EQ(got.has_value(), c.want.has_value()) << c.line;
    if (!got) continue;
    EXPECT_FLOAT_EQ(got->percent, c.want->percent) << c.line;
    EXPECT_EQ(got->has_eta, c.want->has_eta) << c.line;
    EXPECT_NEAR(got->eta_secs, c.want->eta_secs, 1e-4) << c.line;
  }
}

// The temporary file stays in the target's folder, hidden by a leading dot, and keeps the
// extension, or gets .mp4 if there is none. A bare name without a folder is refused.
TEST(JobTempPath, HiddenSibling) {
  EXPECT_EQ(*job_temp_path("/v/clip.mov", "trim"), "/v/.clip.trim-tmp.mov");
  EXPECT_EQ(*job_temp_path("/v/clip", "crop"), "/v/.clip.crop-tmp.mp4");
  EXPECT_FALSE(job_temp_path("clip.mov", "trim").has_value());
}

// The source doesn't exist, yet the error speaks of the window alone: the window is checked before
// the file matters.
TEST(TrimJob, EmptyWindowFailsBeforeAnyProcess) {
  auto st = run_trim_video_job("/nonexistent/v.mp4", 10.0, 10.0, nullptr);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().chain(), "trim window must be positive (got 10.000..10.000)");
}

// The bar gives cutting 4, the overlay 8 to 95 and merging 96, so it doesn't move back between
// steps. 45 of 90 frames is 8 + 87 / 2 = 51.5, and a count beyond the total stops at 95. A total
// of 0 shows no count and stays at 8.
TEST(FormatStatus, LabelsAndBars) {
  using S = FormatRenderStatus;
  EXPECT_EQ(status_label(S::cutting()), "Cutting clip\u2026");
  EXPECT_EQ(status_bar_percent(S::cutting()), 4.0);
  EXPECT_EQ(status_label(S::overlay(30, 90)), "Rendering overlay\u2026 30/90 frames");
  EXPECT_EQ(status_label(S::overlay(0, 0)), "Rendering overlay\u2026");
  EXPECT_EQ(status_bar_percent(S::overlay(0, 0)), 8.0);
  EXPECT_DOUBLE_EQ(*status_bar_percent(S::overlay(45, 90)), 51.5);
  EXPECT_DOUBLE_EQ(*status_bar_percent(S::overlay(200, 90)), 95.0);
  EXPECT_EQ(status_label(S::merging()), "Merging\u2026");
  EXPECT_EQ(status_bar_percent(S::merging()), 96.0);
  EXPECT_EQ(status_label(S::cloud_only("/x")), "\u2601 Past render \u2014 not on this device");
  EXPECT_EQ(status_label(S::downloading()), "Downloading past render\u2026");
  EXPECT_EQ(status_bar_percent(S::downloading()), 50.0);
  EXPECT_EQ(status_label(S::failed("boom")), "\u2717 boom");
  EXPECT_FALSE(status_label(S::idle()));
  EXPECT_FALSE(status_label(S::finished("/x")));
  EXPECT_FALSE(status_bar_percent(S::finished("/x")));
}

// The window 1000..5000 is what ClipWindow below expects when no trim is set.
Clip clip(std::optional<std::string> title,
          std::string uuid = "1a2b3c4d-0000-4000-8000-000000000000") {
  Clip c;
  c.uuid = std::move(uuid);
  c.title = std::move(title);
  c.start_ms = 1000;
  c.end_ms = 5000;
  return c;
}

// A blank title gives the whole uuid, one of punctuation alone its first eight characters.
// Otherwise each character that is no letter or digit becomes a dash, and dashes at the end are
// dropped: "Hello, world!" has two inside and loses the last. Long titles are cut at 60.
TEST(ClipLabel, Table) {
  EXPECT_EQ(clip_log_label(clip(std::nullopt)), "1a2b3c4d-0000-4000-8000-000000000000");
  EXPECT_EQ(clip_log_label(clip("   ")), "1a2b3c4d-0000-4000-8000-000000000000");
  EXPECT_EQ(clip_log_label(clip("?!.,")), "1a2b3c4d");
  EXPECT_EQ(clip_log_label(clip("Hello, world!")), "Hello--world");
  EXPECT_EQ(clip_log_label(clip("Été à Zürich — 東京")), "Été-à-Zürich---東京");
  EXPECT_EQ(clip_log_label(clip(std::string(70, 'a'))), std::string(60, 'a'));
}

TEST(ClipWindow, TrimOverridesAndMinimumLength) {
  ClipParameters p;
  EXPECT_EQ(clip_window(clip(std::nullopt), p).start_ms, 1000);
  // The trim's end lies before its start, so the end is moved to one millisecond after the start
  // and the window is never empty.
  p.start_ms = 2000;
  p.end_ms = 1500;
  auto w = clip_window(clip(std::nullopt), p);
  EXPECT_EQ(w.start_ms, 2000);
  EXPECT_EQ(w.end_ms, 2001);
}

TEST(OutputTimeline, WordsMoveAcrossKeptSpans) {
  const std::vector<KeptSegment> kept = {{1000, 2000}, {5000, 6000}};
  auto w = [](std::uint64_t s, std::uint64_t e, std::string t) {
    return SubtitleWord{s, e, std::move(t), false};
  };
  // The kept spans become 0..1000 and 1000..2000. "b" starts 100 ms into the second, so at 1100.
  // "spans" begins in one and ends in the other and loses the cut between them. "tail" starts at
  // 1900 and keeps its 1100 ms.
  std::vector<SubtitleLine> lines = {{{w(1500, 1800, "a"), w(5100, 5300, "b")}},
                                     {{w(3000, 3200, "gone")}},
                                     {{w(1900, 5100, "spans"), w(5900, 7000, "tail")}}};
  auto moved = lines_on_output_timeline(lines, kept);
  ASSERT_EQ(moved.size(), 2u);  // the line of only a dropped word is gone
  EXPECT_EQ(moved[0].words[0], w(500, 800, "a"));
  EXPECT_EQ(moved[0].words[1], w(1100, 1300, "b"));
  EXPECT_EQ(moved[1].words[0], w(900, 1100, "spans"));
  EXPECT_EQ(moved[1].words[1], w(1900, 3000, "tail"));  // end past the last span keeps its length
}

// Frames are counted at 30 a second, the outro included: 33 seconds make 990. A clip of one
// millisecond still gets one frame, and an outro that is off or negative adds nothing.
TEST(Driver, FrameCountsNamesAndMerge) {
  EXPECT_EQ(overlay_frame_count(30000, 0), 900u);
  EXPECT_EQ(overlay_frame_count(30000, 3000), 990u);
  EXPECT_EQ(overlay_frame_count(1, 0), 1u);
  EXPECT_EQ(outro_length_ms({false, "x", 3000}), 0);
  EXPECT_EQ(outro_length_ms({true, "x", -5}), 0);
  EXPECT_EQ(outro_length_ms({true, "x", 3000}), 3000);
  EXPECT_EQ(export_file_name(ExportFormat::Vertical, 1700000000), "export-9x16-1700000000.mp4");
  EXPECT_EQ(export_file_name(ExportFormat::Square, -4), "export-1x1-0.mp4");
  EXPECT_EQ(merge_temp_path("/c/export-16x9-5.mp4"), "/c/.export-16x9-5.partial.mp4");
  auto args = merge_arguments("/k/base.mp4", "/k/overlay.mov", "/c/out.mp4");
  EXPECT_EQ(args.front(), "-hide_banner");
  // The filter is checked by its position, so an option added before it moves the index. It ends
  // the output with the shorter of the two inputs.
  EXPECT_EQ(args[9], "[0:v][1:v]overlay=shortest=1[outv]");
  EXPECT_EQ(args.back(), "/c/out.mp4");
}

}  // namespace
}  // namespace tv::render
