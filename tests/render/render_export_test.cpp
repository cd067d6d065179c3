// Real renders: ffmpeg and the render helper under Xvfb, through the registry
// the share step uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <sstream>

#include "base/json.h"
#include "clips/clip_params.h"
#include "clips/exports.h"
#include "clips/subtitles_file.h"
#include "clips/render_marks.h"
#include "render/format_render.h"
#include "render/formats.h"
#include "render/overlay_pass.h"
#include "render_fixture.h"

namespace tv::render {
namespace {

using testing::kClip;
using testing::kVideo;
using testing::run_ok;

// Collects the statuses one render reports; waits for a wanted one without
// sleeping.
class StatusLog {
 public:
  // The callback keeps a pointer to this log, so the log must outlive the render or the listener
  // must be detached first. It may run on another thread than the test, hence the lock.
  StatusListener listener() {
    return [this](const FormatRenderStatus& s) {
      std::lock_guard lk(mu_);
      seen_.push_back(s);
      cv_.notify_all();
    };
  }
  // Looks through the whole history, so a state that came and went before the call still counts.
  // There is no time limit: wait for a state that is sure to be reported.
  void wait_for(FormatRenderStatus::State state) {
    std::unique_lock lk(mu_);
    cv_.wait(lk, [&] {
      for (const auto& s : seen_)
        if (s.state == state) return true;
      return false;
    });
  }
  // Gives a copy, so a test can walk through it while the render goes on reporting.
  std::vector<FormatRenderStatus> seen() {
    std::lock_guard lk(mu_);
    return seen_;
  }

 private:
  // Guards `seen_`, which the render fills while the test reads it.
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<FormatRenderStatus> seen_;
};

struct Probe {
  int width = 0, height = 0;
  std::string rate;
  double duration = 0;
  bool audio = false;
};

// An answer that can't be parsed leaves the zeros of a fresh Probe, which then fail the caller's
// checks. The frame rate stays the fraction ffprobe prints, such as "30/1".
Probe probe(const fs::path& file) {
  auto out = run_ok({"ffprobe", "-v", "error", "-show_entries",
                     "stream=codec_type,width,height,r_frame_rate:format=duration", "-of", "json",
                     file.string()});
  Probe p;
  auto j = base::json::parse(out);
  if (!j.ok()) return p;
  for (const auto& s : (*j)["streams"]) {
    if (s["codec_type"] == "video") {
      p.width = s["width"];
      p.height = s["height"];
      p.rate = s["r_frame_rate"];
    } else if (s["codec_type"] == "audio") {
      p.audio = true;
    }
  }
  // ffprobe writes the duration as a string in its JSON, so it has to be converted here.
  p.duration = std::stod((*j)["format"]["duration"].get<std::string>());
  return p;
}

// RGB of one frame at `secs`.
std::string frame_at(const fs::path& file, double secs, int w, int h) {
  auto px =
      run_ok({"ffmpeg", "-hide_banner", "-loglevel", "error", "-ss", std::to_string(secs), "-i",
              file.string(), "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  // rgb24 is three bytes a pixel without row padding, the layout `drawn_pixels` counts on.
  EXPECT_EQ(px.size(), static_cast<std::size_t>(w) * h * 3);
  return px;
}

// Pixels between rows [y0, y1) far from the flat source colour.
int drawn_pixels(const std::string& rgb, int w, int y0, int y1) {
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = 0; x < w; ++x) {
      const auto* p = reinterpret_cast<const unsigned char*>(rgb.data()) + (y * w + x) * 3;
      // The source is one flat colour, (16, 32, 64). Summing the differences of the three channels
      // gives 653 for white, while the small errors of encoding stay under the 90 allowed.
      if (std::abs(p[0] - 0x10) + std::abs(p[1] - 0x20) + std::abs(p[2] - 0x40) > 90) ++n;
    }
  return n;
}

// With the error code, a missing folder gives an empty list instead of an exception.
std::vector<fs::path> files_in(const fs::path& dir, const std::string& ext) {
  std::vector<fs::path> out;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec))
    if (e.path().extension() == ext) out.push_back(e.path());
  return out;
}

// Child processes of this test process that are still there.
int live_children() {
  // A child that has ended but hasn't been waited for still has its entry in /proc, so it is
  // counted too: a result of 0 means that each child was also reaped.
  int n = 0;
  const std::string me = std::to_string(::getpid());
  for (const auto& e : fs::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    // Process folders have names of digits alone; the other entries of /proc are passed over.
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream in(e.path() / "stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The command name stands in brackets and may itself hold spaces or brackets, so fields are
    // counted from the last one. A process that vanished since the listing gives no text and is
    // skipped.
    auto close = stat.rfind(')');
    if (close == std::string::npos) continue;
    // Skips the bracket and the space after it; the state and the parent's id come next.
    std::istringstream rest(stat.substr(close + 2));
    std::string state, ppid;
    rest >> state >> ppid;
    if (ppid == me) ++n;
  }
  return n;
}

class RenderExport : public testing::RenderTest {
 protected:
  void SetUp() override {
    RenderTest::SetUp();
    // A skip in the base class returns from its own function alone, so it has to be asked about
    // here.
    if (IsSkipped()) return;
    clip_.uuid = kClip;
    clip_.video_uuid = kVideo;
    clip_.start_ms = 0;
    clip_.end_ms = 3000;
    params_ = default_clip_params();
    // With silences kept and no entrance animation, the output is as long as the clip and a word
    // is fully drawn from its first frame. Tests that want otherwise change `params_` before they
    // build a request.
    params_.skip_silences = false;
    for (auto f : kAllExportFormats) params_.subtitles.slot(f).line_entrance = "none";
    // Speech runs 200..1200 and 2200..2900 ms. The tests below rely on the silence between for
    // their quiet frame and for the cut.
    SubtitlesFile subs;
    subs.lines = {
        {{SubtitleWord{200, 700, "Hello", false}, SubtitleWord{700, 1200, "world", false}}},
        {{SubtitleWord{2200, 2900, "again", false}}}};
    ASSERT_TRUE(write_subtitles_file(kVideo, kClip, std::nullopt, subs).ok());
  }

  RenderRequest request(ExportFormat f) {
    return RenderRequest{clip_, source_path(), params_, f, false};
  }

  // Runs one render to its end and returns its last status. Waiting before the return also keeps
  // the local log alive for as long as the render reports to it.
  FormatRenderStatus render(ExportFormat f) {
    StatusLog log;
    EXPECT_TRUE(start_format_render(request(f), log.listener()).ok());
    wait_for_render(kClip, f);
    auto seen = log.seen();
    return seen.empty() ? FormatRenderStatus{} : seen.back();
  }

  Clip clip_;
  ClipParameters params_;
};

TEST_F(RenderExport, EachFormatRendersWithSubtitles) {
  // Two renderers whatever the cores, so the frames of several are put back
  // in order here on any machine.
  set_helper_count_for_testing(2);
  testing::make_flat_video(source_path(), 640, 360, 3.0);
  std::size_t records = 0;
  for (auto f : kAllExportFormats) {
    SCOPED_TRACE(std::string(export_format_name(f)));
    auto done = render(f);
    // The text of a status is the output path when the render is done and the error when it
    // failed, so it serves as the message here.
    ASSERT_EQ(done.state, FormatRenderStatus::State::Done) << done.text;
    const fs::path out = done.text;
    EXPECT_EQ(out.parent_path(), clip_folder());
    const FrameSize size = output_size(f);
    auto p = probe(out);
    EXPECT_EQ(p.width, static_cast<int>(size.width));
    EXPECT_EQ(p.height, static_cast<int>(size.height));
    EXPECT_EQ(p.rate, "30/1");
    EXPECT_NEAR(p.duration, 3.0, 1.0 / 30.0 + 0.03);  // container rounding of the audio track
    EXPECT_TRUE(p.audio);

    // "Hello" is up at 0.5 s; at 1.8 s the first line has ended and the next
    // is 1 s away, so nothing is drawn.
    const int w = static_cast<int>(size.width), h = static_cast<int>(size.height);
    auto speaking = frame_at(out, 0.5, w, h);
    auto quiet = frame_at(out, 1.8, w, h);
    // The lower half must hold text and the upper third none, which checks the placing as well as
    // the drawing.
    EXPECT_GT(drawn_pixels(speaking, w, h / 2, h), 200) << "subtitle expected in the lower half";
    EXPECT_EQ(drawn_pixels(speaking, w, 0, h / 3), 0);
    EXPECT_EQ(drawn_pixels(quiet, w, 0, h), 0);

    auto exports = read_exports_file(kVideo, kClip);
    ASSERT_TRUE(exports.has_value());
    // Each format adds a record to the clip's one exports file and keeps the earlier ones.
    ASSERT_EQ(exports->exports.size(), ++records);
    EXPECT_EQ(exports->exports.back().format, f);
    // The record holds a path that starts at "clips/", not the absolute one the status reports.
    EXPECT_EQ(exports->exports.back().path,
              "clips/" + std::string(kVideo) + "/" + kClip + "/" + out.filename().string());
  }
  // The working files in render-cache must be gone after a finished render, not just after a
  // cancelled one.
  EXPECT_FALSE(fs::exists(*app_support_dir() / "render-cache"));
  EXPECT_TRUE(files_in(clip_folder(), ".mp4").size() >= 1u);
}

// The subtitles handed in (a translation on screen) are the ones drawn, not
// the clip's file, and the record keeps their language.
TEST_F(RenderExport, TheSubtitlesShownAreBurnedInAndTheirLanguageRecorded) {
  testing::make_flat_video(source_path(), 480, 480, 3.0);
  RenderRequest shown = request(ExportFormat::Square);
  shown.subtitles = SubtitlesFile{};
  // This word is spoken at a time when the clip's own first line is long over, so the two frames
  // below tell which subtitles were burned in.
  shown.subtitles->lines = {{{SubtitleWord{2200, 2900, "otra", false}}}};
  shown.language = "es";
  StatusLog log;
  ASSERT_TRUE(start_format_render(std::move(shown), log.listener()).ok());
  wait_for_render(kClip, ExportFormat::Square);
  const auto done = log.seen().back();
  ASSERT_EQ(done.state, FormatRenderStatus::State::Done) << done.text;
  const int side = static_cast<int>(output_size(ExportFormat::Square).width);
  // The clip's own file speaks at 0.5 s; the shown one only at 2.5 s.
  EXPECT_EQ(drawn_pixels(frame_at(done.text, 0.5, side, side), side, 0, side), 0);
  EXPECT_GT(drawn_pixels(frame_at(done.text, 2.5, side, side), side, side / 2, side), 200);
  EXPECT_EQ(read_exports_file(kVideo, kClip)->exports.back().language, "es");
}

TEST_F(RenderExport, SkippedSilencesWithoutSoundAndWithAnOutro) {
  testing::make_flat_video(source_path(), 480, 480, 3.0, /*audio=*/false);
  // The video has no sound, so the silences must come from the subtitle words, with 100 ms left on
  // either side: 200..1200 is kept as 100..1300.
  params_.skip_silences = true;
  params_.outro = OutroSpec{true, "Thanks", 1000};
  auto done = render(ExportFormat::Square);
  ASSERT_EQ(done.state, FormatRenderStatus::State::Done) << done.text;
  auto p = probe(done.text);
  // Kept: 100..1300 and 2100..3000 -> 2.1 s, then 1 s of outro.
  EXPECT_NEAR(p.duration, 3.1, 1.0 / 30.0 + 0.01);
  EXPECT_FALSE(p.audio);
}

TEST_F(RenderExport, SecondStartWhileRunningIsRefused) {
  testing::make_flat_video(source_path(), 640, 360, 3.0);
  StatusLog log;
  ASSERT_TRUE(start_format_render(request(ExportFormat::Horizontal), log.listener()).ok());
  auto again = start_format_render(request(ExportFormat::Horizontal));
  ASSERT_FALSE(again.ok());
  EXPECT_EQ(again.error().message(), kAlreadyRendering);
  // A screen that comes back re-attaches to the running render.
  StatusLog reattached;
  // An id of 0 means there was no running render left to attach to, which can happen if it ended
  // first; the check on this log is then left out.
  const auto id = attach_render_listener(kClip, ExportFormat::Horizontal, reattached.listener());
  wait_for_render(kClip, ExportFormat::Horizontal);
  // Detached while `reattached` still exists, because the listener points into it.
  detach_render_listener(id);
  EXPECT_EQ(log.seen().back().state, FormatRenderStatus::State::Done);
  if (id != 0) {
    EXPECT_EQ(reattached.seen().back().state, FormatRenderStatus::State::Done);
  }
  // The refused start must leave no second record.
  EXPECT_EQ(read_exports_file(kVideo, kClip)->exports.size(), 1u);
}

TEST_F(RenderExport, CancelStopsEverythingAndLeavesNothing) {
  // Forty seconds are 1200 overlay frames, which leaves time to cancel while they are being drawn.
  testing::make_flat_video(source_path(), 640, 360, 40.0);
  clip_.end_ms = 40000;
  StatusLog log;
  ASSERT_TRUE(start_format_render(request(ExportFormat::Vertical), log.listener()).ok());
  // Waits until the overlay is under way, so that the cancel has running processes to stop.
  log.wait_for(FormatRenderStatus::State::Overlay);
  cancel_format_render(kClip, ExportFormat::Vertical);
  wait_for_render(kClip, ExportFormat::Vertical);
  // A cancel ends in Idle, not in Failed, and the render must not go on to merge.
  EXPECT_EQ(log.seen().back().state, FormatRenderStatus::State::Idle);
  for (const auto& s : log.seen()) EXPECT_NE(s.state, FormatRenderStatus::State::Merging);
  EXPECT_EQ(live_children(), 0);
  EXPECT_TRUE(files_in(clip_folder(), ".mp4").empty());
  EXPECT_FALSE(fs::exists(*app_support_dir() / "render-cache"));
  EXPECT_FALSE(read_exports_file(kVideo, kClip).has_value());
}

// A running render leaves a mark in the clip's folder: a quit keeps it, so
// the next start can say the render was cut off; a user's cancel clears it.
TEST_F(RenderExport, AQuitKeepsTheRunningMarkAndACancelClearsIt) {
  testing::make_flat_video(source_path(), 640, 360, 40.0);
  clip_.end_ms = 40000;
  const ExportFormat f = ExportFormat::Square;
  EXPECT_FALSE(any_render_running());
  // The quit goes first, so the second round starts with its mark still in the folder: an old mark
  // must not block a new render.
  for (const bool quit : {true, false}) {
    SCOPED_TRACE(quit ? "quit" : "cancel");
    StatusLog log;
    ASSERT_TRUE(start_format_render(request(f), log.listener()).ok());
    EXPECT_TRUE(render_mark_left(kVideo, kClip, f));
    EXPECT_TRUE(any_render_running());
    log.wait_for(FormatRenderStatus::State::Overlay);
    if (quit) {
      // The checks that follow need the render to be over when this returns, so it is given up to
      // 60 seconds.
      EXPECT_TRUE(stop_renders_for_quit(std::chrono::seconds(60)));
    } else {
      cancel_format_render(kClip, f);
      wait_for_render(kClip, f);
    }
    EXPECT_FALSE(any_render_running());
    EXPECT_EQ(live_children(), 0);
    EXPECT_EQ(render_mark_left(kVideo, kClip, f), quit);
  }
}

TEST_F(RenderExport, FailingFfmpegGivesTheCutError) {
  testing::make_flat_video(source_path(), 640, 360, 3.0);
  testsupport::FakeTools tools;
  tools.add_script("ffmpeg", "echo 'boom: no encoder' >&2\nexit 1");
  auto done = render(ExportFormat::Horizontal);
  ASSERT_EQ(done.state, FormatRenderStatus::State::Failed);
  const fs::path base = *app_support_dir() / "render-cache" / kClip / "16x9" / "base.mp4";
  // The message names the step, the file it was writing, the exit status and what the tool printed
  // to its error output.
  EXPECT_EQ(done.text,
            "cut \u2192 " + base.string() + ": cut failed (exit exit status: 1): boom: no encoder");
  EXPECT_EQ(status_label(done), "\u2717 " + done.text);
  EXPECT_TRUE(files_in(clip_folder(), ".mp4").empty());
  EXPECT_FALSE(read_exports_file(kVideo, kClip).has_value());
}

// No video is made here. The start itself still succeeds, and the missing file shows up later as a
// status.
TEST_F(RenderExport, MissingSourceFailsBeforeCutting) {
  StatusLog log;
  ASSERT_TRUE(start_format_render(request(ExportFormat::Horizontal), log.listener()).ok());
  wait_for_render(kClip, ExportFormat::Horizontal);
  // A failure clears the running mark as a cancel does, so the next start won't take it for a
  // render that was cut off.
  EXPECT_FALSE(render_mark_left(kVideo, kClip, ExportFormat::Horizontal));
  auto seen = log.seen();
  ASSERT_EQ(seen.size(), 2u);  // Cutting from the button, then the failure
  EXPECT_EQ(seen[1].state, FormatRenderStatus::State::Failed);
  // Checks the beginning alone; the reason after the colon is left open.
  EXPECT_EQ(seen[1].text.rfind("fetch source video " + source_path().string() + ": ", 0), 0u);
}

}  // namespace
}  // namespace tv::render
