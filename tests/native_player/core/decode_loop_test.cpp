#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <tuple>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

#include "base/process.h"
#include "decode_harness.h"
#include "media/ffmpeg/demuxer.h"
#include "native_player/decode/video_decoder.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

using testing::DecodeHarness;
using testing::eventually;
using testing::fixture;
using testing::frame_index_mod64;

int index_of(std::int64_t pts_ms, std::int64_t first_pts_ms) {
  return static_cast<int>(((pts_ms - first_pts_ms + 50) / 100) % 64);
}

TEST(DecodeLoop, EveryCodecShowsTheRightFrameAtTheRightTime) {
  struct Case {
    const char* file;
    const char* line;  // what the open logs
  };
  for (const Case& k : {Case{"h264_aac.mp4", "h264 open FAILED"}, Case{"hevc.mp4", "hevc open FAILED"},
                        Case{"vp9_opus.webm", "SW codec_id=vp9"}, Case{"av1.mp4", "AV1 →"},
                        Case{"annexb.ts", "SW fallback"}, Case{"audio_44k.mp4", "SW fallback"},
                        Case{"audio_6ch.mp4", "SW fallback"}}) {
    SCOPED_TRACE(k.file);
    testsupport::DiagCapture diag;
    DecodeHarness h;
    h.start(fixture(k.file));
    auto first = h.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bgra.size(), 320u * 240 * 4);
    EXPECT_EQ(frame_index_mod64(first->bgra), 0);
    h.play();
    std::int64_t last = first->pts_ms;
    for (int i = 0; i < 15; ++i) {
      auto f = h.next();
      ASSERT_TRUE(f);
      EXPECT_GT(f->pts_ms, last);
      last = f->pts_ms;
      EXPECT_EQ(frame_index_mod64(f->bgra), index_of(f->pts_ms, first->pts_ms)) << "pts " << f->pts_ms;
    }
    EXPECT_TRUE(diag.contains(k.line));
    EXPECT_GT(h.feed->pushed_frames.load(), 0u);  // sound reached the ring
  }
}

// One thread decodes up to 1080p30 with room to spare, for a third less CPU
// a picture than frame threads. Beyond that each frame thread holds a picture
// and its own decoder tables: threads the cores cannot run were a third of
// the player's memory on two cores.
TEST(DecodeLoop, OneThreadUpTo1080p30AndFrameThreadsWithinAQuarterSecondAndTheCores) {
  struct Case {
    double fps;
    int cores, width, height;
    int threads;
  };
  for (const Case& k : {Case{30, 8, 1920, 1080, 1}, Case{29.97, 8, 1920, 1080, 1}, Case{60, 8, 1280, 720, 1},
                        Case{60, 8, 1920, 1080, 9}, Case{30, 2, 3840, 2160, 3}, Case{30, 8, 3840, 2160, 7},
                        Case{60, 64, 3840, 2160, 15}, Case{120, 64, 1920, 1080, 16}, Case{2, 8, 16384, 16384, 1},
                        Case{30, 0, 2560, 1440, 2}}) {
    SCOPED_TRACE(::testing::Message() << k.width << "x" << k.height << " at " << k.fps << " fps on " << k.cores
                                      << " cores");
    EXPECT_EQ(decode_threads(k.fps, k.cores, k.width, k.height), k.threads);
  }
}

using Pictures = std::vector<std::vector<std::uint8_t>>;
using Size = std::pair<std::uint32_t, std::uint32_t>;

// Sends every video packet of `path` to `send` and, after each, `take`s what
// came out; then drains.
void feed_video(const std::string& path, const std::function<void(const AVPacket*)>& send,
                const std::function<void()>& take) {
  auto dm = open_demuxer(path);
  ASSERT_TRUE(dm);
  std::unique_ptr<AVPacket, void (*)(AVPacket*)> pkt(av_packet_alloc(), [](AVPacket* p) { av_packet_free(&p); });
  while (av_read_frame(dm->input.get(), pkt.get()) >= 0) {
    if (pkt->stream_index == dm->video_stream) {
      send(pkt.get());
      take();
    }
    av_packet_unref(pkt.get());
  }
  send(nullptr);
  take();
}

// Every picture of `path` as the player's decoder gives it at `size`.
Pictures decoded_at(const std::string& path, Size size) {
  auto dm = open_demuxer(path);
  if (!dm) return {};
  auto dec = VideoDecoder::open(*dm->input->streams[dm->video_stream], false, 0);
  if (!dec) return {};
  auto pool = std::make_shared<FrameBufferPool>();
  Pictures got;
  feed_video(path, [&](const AVPacket* p) { (*dec)->send(p); }, [&] {
    std::int64_t ms = 0;
    while ((*dec)->receive(ms) == VideoDecoder::Receive::frame) {
      VideoFrame f;
      if ((*dec)->convert(f, pool, size)) got.push_back(f.bgra.vector());
    }
  });
  return got;
}

// The same pictures from a decoder left at its defaults (every filter),
// converted as the player converts them.
Pictures filtered_at(const std::string& path, Size size) {
  auto dm = open_demuxer(path);
  if (!dm) return {};
  const AVCodecParameters* par = dm->input->streams[dm->video_stream]->codecpar;
  const AVCodec* codec = avcodec_find_decoder(par->codec_id);
  std::unique_ptr<AVCodecContext, void (*)(AVCodecContext*)> ctx(avcodec_alloc_context3(codec),
                                                                  [](AVCodecContext* c) { avcodec_free_context(&c); });
  std::unique_ptr<AVFrame, void (*)(AVFrame*)> frame(av_frame_alloc(), [](AVFrame* f) { av_frame_free(&f); });
  if (avcodec_parameters_to_context(ctx.get(), par) < 0 || avcodec_open2(ctx.get(), codec, nullptr) < 0) return {};
  const int w = static_cast<int>(size.first);
  const int h = static_cast<int>(size.second);
  const bool scaled = w != par->width || h != par->height;
  SwsContext* sws = sws_getContext(par->width, par->height, static_cast<AVPixelFormat>(par->format), w, h,
                                   AV_PIX_FMT_BGRA, scaled ? SWS_AREA : SWS_FAST_BILINEAR, nullptr, nullptr, nullptr);
  Pictures got;
  feed_video(path, [&](const AVPacket* p) { avcodec_send_packet(ctx.get(), p); }, [&] {
    while (avcodec_receive_frame(ctx.get(), frame.get()) == 0) {
      std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4 + 64);
      std::uint8_t* dst[4] = {bgra.data(), nullptr, nullptr, nullptr};
      int stride[4] = {w * 4, 0, 0, 0};
      sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, stride);
      bgra.resize(std::size_t(w) * h * 4);
      got.push_back(std::move(bgra));
    }
  });
  sws_freeContext(sws);
  return got;
}

double psnr(const Pictures& a, const Pictures& b) {
  double sum = 0;
  std::size_t n = 0;
  for (std::size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
    for (std::size_t k = 0; k < std::min(a[i].size(), b[i].size()); ++k) {
      if (k % 4 == 3) continue;  // the unused byte
      const double d = double(a[i][k]) - b[i][k];
      sum += d * d;
      ++n;
    }
  }
  return sum == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * double(n) / sum);
}

// Skipping the deblocking filter is only for pictures drawn at half the
// source's size or less, where it cannot be seen: larger, every picture is
// the fully filtered one.
TEST(DecodeLoop, DeblockingIsSkippedOnlyWhereTheDrawingHidesIt) {
  ASSERT_TRUE(init_ffmpeg_once());
  struct Case {
    Size size;
    double least_psnr;  // 99: the same bytes
  };
  for (const Case& k : {Case{{640, 360}, 99}, Case{{400, 360}, 99}, Case{{320, 180}, 45}, Case{{212, 120}, 45}}) {
    SCOPED_TRACE(std::to_string(k.size.first) + "x" + std::to_string(k.size.second));
    const Pictures got = decoded_at(fixture("lossy.mp4"), k.size);
    const Pictures want = filtered_at(fixture("lossy.mp4"), k.size);
    ASSERT_EQ(got.size(), 20u);
    ASSERT_EQ(want.size(), got.size());
    EXPECT_GE(psnr(got, want), k.least_psnr);
  }
}

// VP9 and AV1 give a full-range picture in the plain format with the range
// beside it: read as limited range, its dark greys came out darker and every
// level above 235 white.
TEST(DecodeLoop, FullRangePicturesKeepTheirLevels) {
  ASSERT_TRUE(init_ffmpeg_once());
  struct Case {
    const char* file;
    int level;  // of the flat grey 32 the file holds, once converted
  };
  for (const Case& k : {Case{"full_range_vp9.webm", 32}, Case{"full_range_av1.mp4", 32},
                        Case{"full_range_h264.mp4", 32}, Case{"limited_range_vp9.webm", 19}}) {
    SCOPED_TRACE(k.file);
    for (const Size& size : {Size{64, 64}, Size{32, 32}}) {
      const Pictures got = decoded_at(fixture(k.file), size);
      ASSERT_FALSE(got.empty());
      const std::uint8_t* middle = got.front().data() + (size.second / 2 * size.first + size.first / 2) * 4;
      // The scaled conversion rounds a level or two apart from the plain one.
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(middle[c], k.level, 2) << size.first << " wide, channel " << c;
    }
  }
}

TEST(DecodeLoop, OpeningAtTwelveSecondsNeverShowsAnythingEarlier) {
  DecodeHarness h;
  EXPECT_EQ(h.clock->now_ms(), 0);
  h.start(fixture("h264_aac.mp4"), 12000);
  auto first = h.next();
  ASSERT_TRUE(first);
  EXPECT_EQ(first->pts_ms, 12000);
  EXPECT_EQ(frame_index_mod64(first->bgra), 120 % 64);
  EXPECT_EQ(h.clock->now_ms(), 12000);  // re-anchored to the first kept frame
  h.control->set_seek(5000);            // earlier than the open: still nothing before 12 s
  auto after = h.next();
  ASSERT_TRUE(after);
  EXPECT_GE(after->pts_ms, 12000);
  EXPECT_EQ(after->gen, 1u);
}

TEST(DecodeLoop, APausedSeekSendsAtMostOneEarlierPreviewThenWaits) {
  testsupport::DiagCapture diag;
  DecodeHarness h;
  h.start(fixture("h264_aac.mp4"));
  ASSERT_TRUE(h.next());
  ASSERT_TRUE(eventually([&] { return diag.contains("entering paused-wait loop"); }));
  h.control->set_seek(10050);
  std::vector<VideoFrame> got;
  while (auto f = h.next()) {
    got.push_back(std::move(*f));
    if (got.back().pts_ms >= 10050) break;
  }
  ASSERT_FALSE(got.empty());
  EXPECT_LE(got.size(), 2u);
  EXPECT_GE(got.back().pts_ms, 10050);
  EXPECT_EQ(frame_index_mod64(got.back().bgra), index_of(got.back().pts_ms, 0));
  for (const auto& f : got) EXPECT_EQ(f.gen, 1u);
  EXPECT_EQ(h.clock->now_ms(), 10000);  // 50 ms before the target
  // Back in the paused wait with nothing more sent.
  ASSERT_TRUE(eventually([&] {
    const auto lines = diag.lines();
    return std::count(lines.begin(), lines.end(), "[diag/decode] entering paused-wait loop") >= 2;
  }));
  EXPECT_EQ(h.frames->size(), 0u);
}

// A drag on the bar sends seeks faster than a seek decodes up to its
// target. The running seek still shows its target; of the ten that came
// meanwhile only the newest waits, and it is the one shown next.
TEST(DecodeLoop, SeeksComingDuringARunningSeekLeaveOnlyTheNewestWaiting) {
  testsupport::DiagCapture diag;
  DecodeHarness h;
  // One picture fits: the seek's earlier preview holds the channel, so the
  // seek is still running while the burst comes.
  h.frames = std::make_shared<FrameChannel>(1);
  h.start(fixture("h264_aac.mp4"));
  ASSERT_TRUE(h.next());
  ASSERT_TRUE(eventually([&] { return diag.contains("entering paused-wait loop"); }));
  h.control->set_seek(10050);  // key frame at 9 s: a preview, then the target
  ASSERT_TRUE(eventually([&] { return h.frames->size() == 1; }));
  for (int i = 0; i < 10; ++i) {
    h.control->set_seek(11050 + 700 * i);  // the newest: 17350
    EXPECT_EQ(h.control->seek_gen.load(), 1u) << "burst " << i;  // none started
  }
  std::vector<VideoFrame> got;
  while (auto f = h.next()) {
    got.push_back(std::move(*f));
    if (got.back().gen == 2 && got.back().pts_ms >= 17350) break;
  }
  ASSERT_FALSE(got.empty());
  auto running_target = std::find_if(got.begin(), got.end(), [](const VideoFrame& f) { return f.pts_ms >= 10050; });
  ASSERT_NE(running_target, got.end());
  EXPECT_EQ(running_target->gen, 1u);
  EXPECT_LT(running_target->pts_ms, 10150);
  for (auto f = got.begin(); f != got.end(); ++f) EXPECT_EQ(f->gen, f <= running_target ? 1u : 2u) << f->pts_ms;
  EXPECT_EQ(got.back().pts_ms, 17400);  // the newest target's own picture
  EXPECT_EQ(frame_index_mod64(got.back().bgra), index_of(17400, 0));
  ASSERT_TRUE(eventually([&] {
    const auto lines = diag.lines();
    return std::count(lines.begin(), lines.end(), "[diag/decode] entering paused-wait loop") >= 3;
  }));
  EXPECT_EQ(h.control->seek_gen.load(), 2u);
  EXPECT_FALSE(h.control->has_seek());
}

// Pictures before a seek's target are decoded as references only: one of
// them is shown at once as the seek's first paint, the others are never
// converted (each conversion takes a picture buffer).
TEST(DecodeLoop, APictureBeforeASeekTargetIsConvertedOnlyWhenShown) {
  for (const bool playing : {false, true}) {
    SCOPED_TRACE(playing ? "playing" : "paused");
    testsupport::DiagCapture diag;
    DecodeHarness h;
    h.frames = std::make_shared<FrameChannel>(4);
    h.start(fixture("h264_aac.mp4"));
    ASSERT_TRUE(h.next());
    auto paused_waits = [&] {
      const auto lines = diag.lines();
      return std::count(lines.begin(), lines.end(), "[diag/decode] entering paused-wait loop");
    };
    ASSERT_TRUE(eventually([&] { return paused_waits() == 1; }));
    if (playing) {
      // The channel fills up and the decoder waits on it when the seek comes.
      h.play();
      ASSERT_TRUE(eventually([&] { return h.frames->size() == 4; }));
    }
    const std::uint64_t taken_before = h.buffers->taken();
    // The key frame before 10.05 s is at 9 s: ten pictures lie before the target.
    h.control->set_seek(10050);
    int received = 0, early = 0;
    auto take = [&](const VideoFrame& f) {
      if (f.gen != 1) return;
      ++received;
      if (f.pts_ms < 10050) ++early;
    };
    while (auto f = h.next()) {
      take(*f);
      if (f->gen == 1 && f->pts_ms >= (playing ? 11050 : 10050)) break;
    }
    h.control->paused = true;
    ASSERT_TRUE(eventually([&] { return paused_waits() == 2; }));
    while (auto f = h.frames->try_recv()) take(*f);
    EXPECT_LE(early, 1);
    // At most one more: the picture being sent when the seek came.
    EXPECT_LE(h.buffers->taken() - taken_before, static_cast<std::uint64_t>(received) + 1);
  }
}

// The decoder reuses the buffers its frames give back when they are let go
// of: it makes only as many as are in flight at once, none per frame.
TEST(DecodeLoop, PictureBuffersAreReusedAfterTheFirstSecond) {
  DecodeHarness h;
  // As many frames in flight as the player's ring allows, at most.
  constexpr std::size_t kInFlight = 8;
  h.frames = std::make_shared<FrameChannel>(kInFlight);
  h.play();
  h.start(fixture("h264_aac.mp4"));
  int count = 0;
  while (auto f = h.next()) {
    if (++count == 120) break;
  }
  ASSERT_EQ(count, 120);
  EXPECT_GE(h.buffers->taken(), 120u);
  // The channel's frames, the one being sent and the one the test holds.
  EXPECT_LE(h.buffers->made(), kInFlight + 2);
}

// Each queued picture holds a buffer: once the sound queued is enough, the
// decoder keeps only a few pictures ahead instead of the ring's half second
// (15 pictures at 30 fps).
TEST(DecodeLoop, PlayingKeepsAFewPicturesAheadOnceTheSoundIsQueued) {
  testsupport::TempDir dir;
  const auto clip = dir.path() / "thirty.mp4";
  base::RunOptions make;
  make.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=320x240:rate=30:duration=4", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000:duration=4", "-c:v", "libx264", "-preset",
               "ultrafast", "-c:a", "aac", "-shortest", clip.string()};
  auto made = base::run(make);
  ASSERT_TRUE(made.ok() && made->success());
  DecodeHarness h;
  h.done = true;  // no drainer: the sound stays in the ring, as a slow output leaves it
  h.play();
  h.start(clip.string());
  auto ring_half_full = [&] { return h.feed->ring.size() >= h.feed->ring.capacity() / 2; };
  ASSERT_TRUE(eventually([&] { return ring_half_full() && h.frames->size() >= 5; }));
  // Until the sound fills half the ring the decoder reads on, so on a busy
  // machine more than five may be queued by then; from then on at most the
  // one picture already past the check joins them.
  const std::size_t queued = h.frames->size();
  EXPECT_FALSE(eventually([&] { return h.frames->size() > queued + 1; }, std::chrono::seconds(1)));
  // The queued ones only: the next picture waits for room before it is converted.
  EXPECT_LE(h.buffers->made(), h.frames->size());
}

// Pictures come at the size the view draws them, never larger than the
// source's; a paused picture is scaled again when that size changes.
TEST(DecodeLoop, PicturesComeAtTheWantedSizeAndAPausedOneFollowsIt) {
  struct Case {
    std::uint32_t want_w, want_h, got_w, got_h;
  };
  for (const Case& k : {Case{0, 0, 320, 240}, Case{160, 90, 160, 90}, Case{640, 480, 320, 240},
                        Case{400, 180, 320, 180}}) {
    SCOPED_TRACE(std::to_string(k.want_w) + "x" + std::to_string(k.want_h));
    DecodeHarness h;
    h.wanted->set(k.want_w, k.want_h);
    h.start(fixture("h264_aac.mp4"), 2000);
    auto first = h.next();
    ASSERT_TRUE(first);
    EXPECT_EQ(first->width, k.got_w);
    EXPECT_EQ(first->height, k.got_h);
    ASSERT_EQ(first->bgra.size(), std::size_t(k.got_w) * k.got_h * 4);
    EXPECT_EQ(frame_index_mod64(first->bgra), 20);
  }
  testsupport::DiagCapture diag;
  DecodeHarness h;
  h.start(fixture("h264_aac.mp4"), 2000);
  auto shown = h.next();
  ASSERT_TRUE(shown);
  ASSERT_TRUE(eventually([&] { return diag.contains("entering paused-wait loop"); }));
  h.wanted->set(80, 60);
  auto again = h.next();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->redraw);
  EXPECT_EQ(again->pts_ms, shown->pts_ms);
  EXPECT_EQ(again->gen, shown->gen);
  EXPECT_EQ(again->width, 80u);
  EXPECT_EQ(again->height, 60u);
  EXPECT_EQ(frame_index_mod64(again->bgra), 20);
  // Nothing more while the size stays.
  EXPECT_FALSE(h.next(std::chrono::milliseconds(200)));
}

// The stage sets the play range just after the player opens, while the loop
// already waits paused on the first picture, so the range is not applied
// yet. A seek made before any playing (an arrow key, a chapter, a word of
// the transcript) must stand: the range must not pull the position back to
// its start after it.
TEST(DecodeLoop, APausedSeekInsideARangeThatCameWhilePausedStays) {
  testsupport::DiagCapture diag;
  DecodeHarness h;
  h.start(fixture("h264_aac.mp4"));
  ASSERT_TRUE(h.next());
  ASSERT_TRUE(eventually([&] { return diag.contains("entering paused-wait loop"); }));
  h.control->set_range({0, std::int64_t{1} << 62});
  h.control->set_seek(10050);
  std::optional<VideoFrame> last;
  while (auto f = h.next()) {
    last = std::move(f);
    if (last->pts_ms >= 10050) break;
  }
  ASSERT_TRUE(last);
  EXPECT_GE(last->pts_ms, 10050);
  ASSERT_TRUE(eventually([&] {
    const auto lines = diag.lines();
    return std::count(lines.begin(), lines.end(), "[diag/decode] entering paused-wait loop") >= 2;
  }));
  EXPECT_EQ(h.clock->now_ms(), 10000);
  EXPECT_EQ(h.control->seek_gen.load(), 1u);  // no second seek back to the range's start
}

TEST(DecodeLoop, APlayRangeStaysInsideAndPausesWhenTheClockNearsItsEnd) {
  testsupport::DiagCapture diag;
  DecodeHarness h;
  h.control->set_range({1000, 5000});
  h.control->paused = false;
  h.pump.paused = false;
  h.start(fixture("h264_aac.mp4"));
  // Pictures just before the end wait in the decoder for references that
  // lie past it, so read up to a point safely inside the range.
  std::int64_t highest = 0;
  while (highest < 4000) {
    auto f = h.next();
    ASSERT_TRUE(f);
    EXPECT_GE(f->pts_ms, 1000);
    highest = std::max(highest, f->pts_ms);
  }
  h.clock->reanchor(4799);
  EXPECT_FALSE(h.control->paused.load());
  h.clock->reanchor(4800);
  ASSERT_TRUE(eventually([&] { return h.control->paused.load(); }));
  EXPECT_TRUE(h.pump.paused.load());
  EXPECT_TRUE(diag.contains("end_ms=5000 -> pausing"));
  while (auto f = h.frames->try_recv()) EXPECT_LT(f->pts_ms, 5000);  // nothing at or after the end
}

TEST(DecodeLoop, AGapIsSkippedWithOneMarkAndANewGeneration) {
  testsupport::DiagCapture diag;
  DecodeHarness h;
  h.control->replace_gaps({{3000, 4000}});
  h.play();
  h.start(fixture("h264_aac.mp4"));
  std::optional<VideoFrame> after;
  while (auto f = h.next()) {
    EXPECT_FALSE(f->pts_ms >= 3000 && f->pts_ms < 4000) << f->pts_ms;
    if (f->pts_ms >= 4000) {
      after = std::move(f);
      break;
    }
    EXPECT_EQ(f->gen, 0u);
  }
  ASSERT_TRUE(after);
  EXPECT_EQ(after->pts_ms, 4000);
  EXPECT_EQ(after->gen, 1u);
  const auto lines = diag.lines();
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) { return l.rfind("[decode/gap-mark] gap [3000..4000)", 0) == 0; }),
            1);
}

TEST(DecodeLoop, SeekingBackAfterTheEndStillPlays) {
  DecodeHarness h;
  h.play();
  h.start(fixture("hevc.mp4"));
  const auto played = h.until_end();
  ASSERT_FALSE(played.empty());
  EXPECT_GE(played.back().pts_ms, 2800);  // the decoder's held pictures came out at the end
  EXPECT_TRUE(h.control->paused.load());
  EXPECT_TRUE(h.pump.paused.load());
  h.control->set_seek(1000);
  auto f = h.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->gen, 1u);
  while (f && f->pts_ms < 1000) f = h.next();
  ASSERT_TRUE(f);
  EXPECT_EQ(f->pts_ms, 1000);
  EXPECT_EQ(frame_index_mod64(f->bgra), 10);
}

TEST(DecodeLoop, AResolutionChangeIsScaledToTheOpeningSize) {
  DecodeHarness h;
  h.play();
  h.start(fixture("res_change.ts"));
  auto first = h.next();
  ASSERT_TRUE(first);
  const auto played = h.until_end();
  for (const auto& f : played) {
    ASSERT_EQ(f.bgra.size(), 320u * 240 * 4);
    EXPECT_EQ(frame_index_mod64(f.bgra), index_of(f.pts_ms, first->pts_ms) % 20) << f.pts_ms;
  }
  EXPECT_GE(played.size(), 35u);
}

TEST(DecodeLoop, FilesThatCannotPlayEndWithOneLine) {
  testsupport::TempDir dir;
  const auto garbage = dir.path() / "garbage.mp4";
  testsupport::write_text(garbage, std::string(4096, 'x'));
  struct Case {
    std::string path;
    std::string line;
  };
  for (const Case& k : {Case{fixture("no_audio.mp4"), "[native_player decode] no audio stream"},
                        Case{garbage.string(), "[native_player decode] open " + garbage.string()},
                        Case{(dir.path() / "missing.mp4").string(), "[native_player decode] open "}}) {
    testsupport::DiagCapture diag;
    DecodeHarness h;
    h.start(k.path);
    EXPECT_FALSE(h.next());
    ASSERT_TRUE(eventually([&] { return h.frames->closed(); }));
    const auto lines = diag.lines();
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.rfind("[native_player decode]", 0) == 0; }),
              1);
    EXPECT_TRUE(diag.contains(k.line)) << k.path;
  }
}

TEST(DecodeLoop, ACutFilePlaysWhatItHasAndStopsCleanly) {
  testsupport::TempDir dir;
  const auto cut = dir.path() / "cut.mp4";
  std::filesystem::copy_file(fixture("vp9_opus.webm"), cut);
  std::filesystem::resize_file(cut, std::filesystem::file_size(cut) / 2);
  DecodeHarness h;
  h.play();
  h.start(cut.string());
  const auto played = h.until_end();
  for (const auto& f : played) EXPECT_EQ(frame_index_mod64(f.bgra), index_of(f.pts_ms, 0));
  EXPECT_GT(played.size(), 3u);
}

// A decoder behind the clock skips the pictures nothing is predicted from
// (they would be dropped as late anyway) and decodes all again once it is
// ahead; one on time never skips.
TEST(DecodeLoop, ADecoderBehindTheClockSkipsUnreferencedPicturesOnly) {
  testsupport::TempDir dir;
  const auto clip = dir.path() / "bframes.mp4";
  base::RunOptions make;
  // B-frames that are never references: every second or third picture.
  make.argv = {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=size=320x240:rate=30:duration=3", "-f", "lavfi", "-i",
               "sine=frequency=440:sample_rate=48000:duration=3", "-c:v", "libx264", "-preset", "veryfast",
               "-bf", "2", "-x264-params", "b-pyramid=none", "-c:a", "aac", "-shortest", clip.string()};
  auto made = base::run(make);
  ASSERT_TRUE(made.ok() && made->success());
  struct Case {
    std::int64_t clock_ms;  // where the (still) clock stands while the file plays
    bool skips;
  };
  for (const Case& c : {Case{0, false}, Case{60'000, true}}) {
    SCOPED_TRACE(c.clock_ms);
    testsupport::DiagCapture diag;
    DecodeHarness h;
    h.clock->reanchor(c.clock_ms);
    h.play();
    h.start(clip.string());
    const std::vector<VideoFrame> got = h.until_end();
    const auto lines = diag.lines();
    const bool said = std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
      return l.rfind("[decode/catch-up] behind by", 0) == 0;
    });
    EXPECT_EQ(said, c.skips);
    if (c.skips) {
      // The references still come, so the picture keeps moving.
      EXPECT_LT(got.size(), 80u);
      EXPECT_GT(got.size(), 20u);
    } else {
      EXPECT_EQ(got.size(), 90u);
    }
  }
}

}  // namespace
}  // namespace tv::player
