#include "native_player/decode/decode_loop.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "base/clock.h"
#include "base/log.h"
#include "media/ffmpeg/demuxer.h"
#include "native_player/audio/audio_decoder.h"
#include "native_player/audio/audio_tempo.h"
#include "native_player/audio/pump.h"
#include "native_player/decode/catch_up.h"
#include "native_player/decode/video_decoder.h"
#include "native_player/demux/timebase.h"
#include "native_player/present/latency.h"

namespace tv::player {

namespace {

using namespace std::chrono_literals;

struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};

std::int64_t minus_sat(std::int64_t a, std::int64_t b) { return saturate_ms(static_cast<__int128>(a) - b); }

void nap(std::chrono::milliseconds d) { std::this_thread::sleep_for(d); }

std::atomic<std::uint64_t> g_gap_drops{0};

class DecodeLoop {
 public:
  explicit DecodeLoop(const DecodeInputs& in)
      : in_(in), c_(*in.control), feed_(*in.feed), clock_(*in.clock),
        buffers_(in.buffers ? in.buffers : std::make_shared<FrameBufferPool>()) {}

  base::Status run();

 private:
  enum class Step { go_on, next_packet, end };
  enum class Send { sent, stopped, seek_pending };

  base::Status open();
  void seek_to(std::int64_t t, const char* kind);
  Step apply_rate(float r);
  Step paused_wait();
  Step range_end(std::int64_t pkt_ms);
  Step end_of_input();
  Step audio_packet(const AVPacket& pkt, std::int64_t pkt_ms);
  void skip_before_target(std::int64_t pkt_ms);
  void apply_skipping();
  Step video_packet(const AVPacket* pkt);
  Step keep_frame(std::int64_t ms);
  void judge_lateness(std::int64_t ms, bool counts);
  Send send_frame(VideoFrame& f, bool yields_to_seek = true);
  std::optional<Send> wait_for_room(bool yields_to_seek);
  bool enough_ahead() const;
  std::pair<std::uint32_t, std::uint32_t> wanted() const;
  void redraw_for_new_size();
  bool push(const std::vector<float>& samples);
  bool drain_backlog();

  const DecodeInputs& in_;
  PlayerControl& c_;
  AudioFeed& feed_;
  PlaybackClock& clock_;
  std::shared_ptr<FrameBufferPool> buffers_;

  std::int64_t t0_ = 0;
  FormatContextPtr input_;
  AVFormatContext* fmt_ = nullptr;
  int vidx_ = -1, aidx_ = -1;
  AVRational vtb_{1, 1}, atb_{1, 1};
  std::unique_ptr<VideoDecoder> vdec_;
  std::unique_ptr<AudioDecoder> adec_;
  std::unique_ptr<AudioTempo> tempo_;
  std::vector<float> decoded_, tempo_out_;

  bool warm_up_ = false;
  bool first_emitted_ = false;
  bool in_gap_ = false;
  // Set from a seek until its target's picture is on its way: the running
  // seek. A newer seek waits in the control's slot meanwhile (an even newer
  // one replaces it there), so a drag on the bar shows a picture for every
  // seek it starts instead of starting over on each move and showing none.
  std::optional<std::int64_t> target_;
  bool pre_target_sent_ = false;
  bool audio_after_seek_ = false;
  bool range_applied_ = false;
  std::int64_t applied_start_ = 0;
  std::optional<std::int64_t> highest_video_ms_;
  std::set<std::int64_t> handled_gaps_;
  std::uint64_t last_gaps_gen_ = 0;
  float applied_rate_ = 1.0f;
  std::uint64_t gen_ = 0;
  bool drained_ = false;  // the video decoder was sent end of stream
  // The last picture sent: its time and size (for a paused redraw).
  std::int64_t shown_ms_ = 0;
  std::pair<std::uint32_t, std::uint32_t> shown_size_{0, 0};
  // Samples decoded but not yet in the ring (see push).
  std::vector<float> backlog_;
  CatchUp catch_up_;
  // A seek's run-up: pictures before its target that no other picture is
  // predicted from are skipped (see skip_before_target).
  bool skipping_before_target_ = false;
  const std::int64_t video_latency_ms_ = video_latency_ms();
};

// While paused nothing plays the ring, and a decoder that holds many pictures
// back (frame threads, B-frames, a low frame rate) can need more than the
// ring's half second of sound before it releases the first one, or the one a
// paused seek asks for: keep what does not fit here instead of waiting for
// room that never comes. Up to a minute is kept; beyond that, and whenever
// playing, the push waits for room as usual.
bool DecodeLoop::push(const std::vector<float>& samples) {
  feed_.pushed_frames.fetch_add(samples.size() / feed_.channels);
  backlog_.insert(backlog_.end(), samples.begin(), samples.end());
  return drain_backlog();
}

bool DecodeLoop::drain_backlog() {
  const std::size_t max_held = std::size_t(in_.device_rate) * in_.device_channels * 60;
  std::size_t done = 0;
  for (;;) {
    done += feed_.ring.push(backlog_.data() + done, backlog_.size() - done);
    if (done == backlog_.size()) {
      backlog_.clear();
      return true;
    }
    if (c_.stop.load()) {
      backlog_.clear();
      return false;
    }
    if (c_.paused.load() && backlog_.size() - done < max_held) {
      backlog_.erase(backlog_.begin(), backlog_.begin() + static_cast<std::ptrdiff_t>(done));
      return true;
    }
    nap(5ms);
  }
}

base::Status DecodeLoop::open() {
  t0_ = base::clock().mono_ms();
  TV_TRY(init_ffmpeg_once());
  auto dm = open_demuxer(in_.path);
  if (!dm) return dm.error();
  input_ = std::move(dm->input);
  fmt_ = input_.get();
  vidx_ = dm->video_stream;
  const AVStream* vst = fmt_->streams[vidx_];
  vtb_ = vst->time_base;
  aidx_ = av_find_best_stream(fmt_, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
  base::diag("decode/timing", "demux::open: {}ms (initial_start_ms={})", base::clock().mono_ms() - t0_,
             in_.initial_start_ms);
  if (aidx_ < 0) return base::Error("no audio stream");
  const AVStream* ast = fmt_->streams[aidx_];
  atb_ = ast->time_base;

  warm_up_ = in_.initial_start_ms >= 1;
  if (warm_up_) {
    av_seek_frame(fmt_, vidx_, ms_to_ts(in_.initial_start_ms, vtb_.num, vtb_.den), AVSEEK_FLAG_BACKWARD);
    clock_.reanchor(minus_sat(in_.initial_start_ms, 50));
  }
  base::diag("decode/timing", "seek done at: {}ms", base::clock().mono_ms() - t0_);

  auto vdec = VideoDecoder::open(*vst, warm_up_, t0_);
  if (!vdec) return vdec.error();
  vdec_ = std::move(*vdec);
  auto adec = AudioDecoder::open(*ast, in_.device_rate, in_.device_channels);
  if (!adec) return adec.error();
  adec_ = std::move(*adec);
  tempo_ = std::make_unique<AudioTempo>(in_.device_rate, in_.device_channels);
  applied_rate_ = c_.rate.load();
  feed_.rate.store(tempo_->build(clamp_rate(applied_rate_)));
  range_applied_ = warm_up_;
  applied_start_ = in_.initial_start_ms;
  last_gaps_gen_ = c_.gaps_gen.load();
  gen_ = c_.seek_gen.load();
  return base::ok_status();
}

void DecodeLoop::seek_to(std::int64_t t, const char* kind) {
  const bool is_range = kind == nullptr;
  if (!is_range) base::diag("diag/scrub", "{}-loop consuming seek ms={}", kind, t);
  av_seek_frame(fmt_, vidx_, ms_to_ts(t, vtb_.num, vtb_.den), AVSEEK_FLAG_BACKWARD);
  adec_->flush();
  // Pictures the decoder still holds belong to the old position: without a
  // flush they would come out stamped with the new generation.
  vdec_->flush();
  // The seek's own picture must be decoded whatever it is.
  if (catch_up_.skipping() || skipping_before_target_) {
    catch_up_.reset();
    skipping_before_target_ = false;
    apply_skipping();
  }
  drained_ = false;
  feed_.muted.store(true);
  const auto fade_deadline = std::chrono::steady_clock::now() + 15ms;
  while (feed_.gain.load() != 0.0f && std::chrono::steady_clock::now() < fade_deadline) std::this_thread::yield();
  backlog_.clear();
  feed_.flush();
  feed_.clear_gap_marks();
  // The ring is empty, so every queued speed change is already due.
  feed_.clear_rate_changes();
  feed_.rate.store(tempo_->tempo());
  feed_.pushed_frames.store(0);
  feed_.popped_frames.store(0);
  if (tempo_->has_graph()) tempo_->build(tempo_->tempo());
  gen_ = c_.seek_gen.fetch_add(1) + 1;
  clock_.reanchor(minus_sat(t, 50));
  highest_video_ms_.reset();
  in_gap_ = false;
  if (is_range) {
    range_applied_ = true;
    applied_start_ = t;
    return;
  }
  // A seek into the play range places the loop inside it as a range seek
  // would. A range that came while the loop sat in the paused wait is not
  // applied yet; applying it after this seek would throw the seek away and
  // show the range's start.
  if (auto range = c_.range(); range && t >= range->start_ms && t < range->end_ms) {
    range_applied_ = true;
    applied_start_ = range->start_ms;
  }
  target_ = t;
  pre_target_sent_ = false;
  audio_after_seek_ = true;
  const bool paused = std::string_view(kind) == "paused";
  if (paused) first_emitted_ = false;
  base::diag("diag/scrub", "{}-loop seeked: new_seek_gen={} clock_reset_to={}ms target={}{}", kind, gen_,
             minus_sat(t, 50), t, paused ? " (cleared first_frame_emitted)" : "");
}

DecodeLoop::Step DecodeLoop::apply_rate(float r) {
  tempo_out_.clear();
  tempo_->finish(tempo_out_);
  if (!tempo_out_.empty() && !push(tempo_out_)) return Step::end;
  const std::uint64_t p = feed_.pushed_frames.load();
  const float effective = tempo_->build(clamp_rate(r));
  feed_.push_rate_change(p, effective);
  applied_rate_ = r;
  return Step::go_on;
}

DecodeLoop::Step DecodeLoop::paused_wait() {
  base::diag("diag/decode", "entering paused-wait loop");
  for (;;) {
    if (c_.stop.load()) return Step::end;
    // A picture still in the channel is the last seek's: a seek started now
    // would make it stale before the present loop had shown it.
    if (auto s = in_.frames->size() == 0 ? c_.take_seek() : std::nullopt) {
      seek_to(*s, "paused");
      return Step::go_on;
    }
    nap(20ms);
    if (!c_.paused.load() || !first_emitted_) return Step::go_on;
    redraw_for_new_size();
  }
}

std::pair<std::uint32_t, std::uint32_t> DecodeLoop::wanted() const {
  return in_.wanted ? in_.wanted->get() : std::pair<std::uint32_t, std::uint32_t>{0, 0};
}

// A paused picture stays on screen: when the stage changes size it is scaled
// again from the decoded picture, or it would stay blurred or coarse until
// playing resumes.
void DecodeLoop::redraw_for_new_size() {
  const auto w = wanted();
  const auto [out_w, out_h] = vdec_->output_size(w);
  if (std::pair<std::uint32_t, std::uint32_t>(out_w, out_h) == shown_size_) return;
  VideoFrame f;
  if (!vdec_->convert_shown(f, buffers_, w)) return;
  f.pts_ms = shown_ms_;
  f.gen = gen_;
  f.redraw = true;
  shown_size_ = {f.width, f.height};
  send_frame(f);
}

DecodeLoop::Step DecodeLoop::range_end(std::int64_t pkt_ms) {
  auto range = c_.range();
  if (!range || pkt_ms < range->end_ms) return Step::go_on;
  const std::int64_t now = clock_.now_ms();
  if (now >= minus_sat(range->end_ms, 200)) {
    base::diag("decode/diag", "RANGE END: pkt_ms={} clock={} end_ms={} -> pausing", pkt_ms, now, range->end_ms);
    c_.set_pump_paused(true);
    c_.paused = true;
    target_.reset();  // a target at or past the end is never reached
    while (!c_.stop.load()) {
      if (auto s = c_.take_seek()) {
        c_.set_seek(*s);
        break;
      }
      if (!c_.paused.load()) break;
      redraw_for_new_size();
      nap(20ms);
    }
  } else {
    nap(20ms);
  }
  return Step::next_packet;
}

DecodeLoop::Step DecodeLoop::end_of_input() {
  if (!drained_) {
    // Release the pictures the decoder still holds so the last frames of
    // the file are shown, and the tempo filter's tail so its sound is heard.
    drained_ = true;
    if (Step s = video_packet(nullptr); s == Step::end) return s;
    tempo_out_.clear();
    tempo_->finish(tempo_out_);
    if (!tempo_out_.empty() && !push(tempo_out_)) return Step::end;
  }
  target_.reset();  // the last picture is as near as a seek past it gets
  // Wait here rather than end the thread, so a seek back after the end
  // still plays: pause once the sound has run out, serve seeks, stop.
  for (;;) {
    if (c_.stop.load()) return Step::end;
    if (c_.has_seek()) return Step::next_packet;
    auto range = c_.range();
    if (range && !(range_applied_ && range->start_ms == applied_start_)) return Step::next_packet;
    if (!c_.paused.load() && feed_.ring.size() == 0) {
      c_.set_pump_paused(true);
      c_.paused = true;
    }
    if (c_.paused.load()) redraw_for_new_size();
    nap(20ms);
  }
}

// Each picture waiting for its turn holds a stage-size buffer, and the sound
// alone would let the decoder run the ring's half second (15 pictures at 30
// fps) ahead. While the ring holds at least half its size, the decoder waits
// once this many pictures are queued; with less sound queued it reads on, so
// a file whose sound lies further on than its pictures still feeds the ring.
constexpr std::size_t kPicturesAhead = 5;

bool DecodeLoop::enough_ahead() const {
  return !c_.paused.load() && in_.frames->size() >= kPicturesAhead &&
         feed_.ring.size() >= feed_.ring.capacity() / 2;
}

// Nothing once a picture may go ahead; why it may not otherwise.
std::optional<DecodeLoop::Send> DecodeLoop::wait_for_room(bool yields_to_seek) {
  while (enough_ahead()) {
    if (c_.stop.load()) return Send::stopped;
    if (yields_to_seek && c_.has_seek()) return Send::seek_pending;
    // The present loop taking a picture wakes this at once; the bound is
    // how late a seek, or the sound running low, is noticed meanwhile.
    in_.frames->wait_below(kPicturesAhead, 10ms);
  }
  return std::nullopt;
}

DecodeLoop::Send DecodeLoop::send_frame(VideoFrame& f, bool yields_to_seek) {
  for (;;) {
    if (!f.redraw) {
      if (auto held = wait_for_room(yields_to_seek)) return *held;
    }
    switch (in_.frames->try_send(f)) {
      case FrameChannel::TrySend::sent: return Send::sent;
      case FrameChannel::TrySend::closed: return Send::stopped;
      case FrameChannel::TrySend::full: break;
    }
    if (c_.stop.load()) return Send::stopped;
    if (yields_to_seek && c_.has_seek()) return Send::seek_pending;
    nap(2ms);
  }
}

DecodeLoop::Step DecodeLoop::keep_frame(std::int64_t ms) {
  if (ms < in_.initial_start_ms) return Step::go_on;
  if (auto range = c_.range(); range && ms < range->start_ms) return Step::go_on;
  if (c_.gap_at(ms)) {
    in_gap_ = true;
    return Step::go_on;
  }
  if (warm_up_) {
    warm_up_ = false;
    vdec_->restore_skipping();
    clock_.reanchor(ms);
    base::diag("decode/timing", "WARMUP DONE at {}ms (first kept pts={})", base::clock().mono_ms() - t0_, ms);
  } else if (in_gap_) {
    gen_ = c_.seek_gen.fetch_add(1) + 1;
    base::diag("decode/gap-exit SW", "seek_gen bumped to {} at pts={}", gen_, ms);
    in_gap_ = false;
  }
  bool sent_as_preview = false;
  const bool of_running_seek = target_.has_value();
  if (target_) {
    if (ms < *target_) {
      // One picture before the target shows at once where the seek lands;
      // the others are decoded only as references and never shown.
      if (pre_target_sent_) return Step::go_on;
      sent_as_preview = true;
    } else {
      target_.reset();
    }
  }
  judge_lateness(ms, !of_running_seek && !c_.paused.load());
  // Converted only once it may go ahead: waiting with it in hand held one
  // more stage-size buffer, and a seek coming meanwhile threw the conversion
  // away.
  if (auto held = wait_for_room(!of_running_seek)) return *held == Send::stopped ? Step::end : Step::next_packet;
  VideoFrame f;
  if (!vdec_->convert(f, buffers_, wanted())) return Step::go_on;
  f.pts_ms = ms;
  f.gen = gen_;
  vdec_->hold_shown();
  shown_ms_ = ms;
  shown_size_ = {f.width, f.height};
  switch (send_frame(f, !of_running_seek)) {
    case Send::stopped: return Step::end;
    case Send::seek_pending: return Step::next_packet;
    case Send::sent: break;
  }
  if (sent_as_preview) pre_target_sent_ = true;
  else first_emitted_ = true;
  return Step::go_on;
}

// `counts`: the picture is played in turn (no seek runs, not paused); any
// other one ends the catching up, as a seek's or a paused picture must be
// decoded whatever it is.
void DecodeLoop::judge_lateness(std::int64_t ms, bool counts) {
  const bool was = catch_up_.skipping();
  const std::int64_t late = clock_.now_ms() + video_latency_ms_ - ms;
  if (counts) catch_up_.update(late);
  else catch_up_.reset();
  if (catch_up_.skipping() == was) return;
  apply_skipping();
  if (catch_up_.skipping()) {
    base::diag("decode/catch-up", "behind by {}ms at pts={}: skipping unreferenced pictures", late, ms);
  } else {
    base::diag("decode/catch-up", "caught up at pts={} ({}ms ahead): decoding every picture", ms, -late);
  }
}

// On the way to a seek's target, once its first picture is shown, a picture
// before the target that no other picture is predicted from is never shown
// and never needed: it is not decoded. One decoder thread (see
// decode_threads) decodes the run-up from the key picture about half as
// fast as frame threads did; skipping these (about half the pictures of a
// stream with B-frames) keeps an exact seek about as quick.
void DecodeLoop::skip_before_target(std::int64_t pkt_ms) {
  const bool skip = target_ && pre_target_sent_ && pkt_ms < *target_;
  if (skip == skipping_before_target_) return;
  skipping_before_target_ = skip;
  apply_skipping();
}

// The decoder skips unreferenced pictures while either reason holds: the
// loop is behind, or it runs up to a seek's target.
void DecodeLoop::apply_skipping() {
  vdec_->skip_unreferenced(catch_up_.skipping() || skipping_before_target_);
}

DecodeLoop::Step DecodeLoop::video_packet(const AVPacket* pkt) {
  if (!vdec_->send(pkt)) return Step::go_on;
  for (;;) {
    std::int64_t ms = 0;
    const auto r = vdec_->receive(ms);
    if (r != VideoDecoder::Receive::frame) return Step::go_on;
    if (Step s = keep_frame(ms); s != Step::go_on) return s;
  }
}

DecodeLoop::Step DecodeLoop::audio_packet(const AVPacket& pkt, std::int64_t pkt_ms) {
  if (warm_up_ || pkt_ms < in_.initial_start_ms) return Step::go_on;
  if (audio_after_seek_ && target_ && pkt_ms < *target_) return Step::go_on;
  if (auto gap = c_.gap_at(pkt_ms)) {
    if (!handled_gaps_.count(gap->start_ms)) {
      tempo_out_.clear();
      tempo_->finish(tempo_out_);
      if (!tempo_out_.empty() && !push(tempo_out_)) return Step::end;
      const std::uint64_t p = feed_.pushed_frames.load();
      base::diag("decode/gap-mark", "gap [{}..{}) at pkt_ms={}: enqueue marker after {} samples -> jump to {}",
                 gap->start_ms, gap->end_ms, pkt_ms, p, gap->end_ms);
      feed_.push_gap_mark(p, gap->end_ms);
      handled_gaps_.insert(gap->start_ms);
    }
    if (g_gap_drops.fetch_add(1) < 200) {
      base::diag("diag/audio-drop", "pkt_ms={} in gap [{}..{})", pkt_ms, gap->start_ms, gap->end_ms);
    }
    audio_after_seek_ = false;
    return Step::go_on;
  }
  decoded_.clear();
  if (auto st = adec_->decode(pkt, decoded_); !st) {
    base::diag("decode", "audio skip: {}", st.error().chain());
    audio_after_seek_ = false;
    return Step::go_on;
  }
  tempo_out_.clear();
  tempo_->feed(decoded_, tempo_out_);
  if (!push(tempo_out_)) return Step::end;
  audio_after_seek_ = false;
  return Step::go_on;
}

base::Status DecodeLoop::run() {
  if (auto st = open(); !st) return st;
  std::unique_ptr<AVPacket, PacketFree> pkt(av_packet_alloc());
  if (!pkt) return base::Error("out of memory");
  static std::once_flag first_post_seek_once;
  for (;; av_packet_unref(pkt.get())) {
    if (c_.stop.load()) return base::ok_status();
    if (const float r = c_.rate.load(); std::memcmp(&r, &applied_rate_, sizeof r) != 0) {
      if (apply_rate(r) == Step::end) return base::ok_status();
    }
    if (!backlog_.empty() && !drain_backlog()) return base::ok_status();
    if (!target_ && c_.paused.load() && first_emitted_ && paused_wait() == Step::end) return base::ok_status();
    if (!target_) {
      if (auto s = c_.take_seek()) seek_to(*s, "playing");
    }
    if (auto range = c_.range()) {
      if (!(range_applied_ && range->start_ms == applied_start_)) seek_to(range->start_ms, nullptr);
    } else {
      range_applied_ = false;
    }
    const int rc = av_read_frame(fmt_, pkt.get());
    if (rc == AVERROR(EAGAIN)) {
      nap(5ms);
      continue;
    }
    if (rc < 0) {
      if (end_of_input() == Step::end) return base::ok_status();
      continue;
    }
    const int si = pkt->stream_index;
    if (si != vidx_ && si != aidx_) continue;
    const AVRational tb = si == vidx_ ? vtb_ : atb_;
    if (c_.range()) {
      std::call_once(first_post_seek_once, [&] {
        base::diag("decode", "first post-seek packet ms={} stream={}",
                   ts_to_ms(pkt->pts != AV_NOPTS_VALUE ? pkt->pts : 0, tb.num, tb.den), si);
      });
    }
    const std::int64_t pkt_ts = pkt->pts != AV_NOPTS_VALUE ? pkt->pts : (pkt->dts != AV_NOPTS_VALUE ? pkt->dts : 0);
    const std::int64_t pkt_ms = ts_to_ms(pkt_ts, tb.num, tb.den);
    const std::int64_t dec_ts = pkt->dts != AV_NOPTS_VALUE ? pkt->dts : (pkt->pts != AV_NOPTS_VALUE ? pkt->pts : 0);
    const std::int64_t dec_ms = ts_to_ms(dec_ts, tb.num, tb.den);
    if (const std::uint64_t gg = c_.gaps_gen.load(); gg != last_gaps_gen_) {
      handled_gaps_.clear();
      last_gaps_gen_ = gg;
    }
    const bool video = si == vidx_;
    if (!video || !highest_video_ms_ || dec_ms >= *highest_video_ms_) {
      const Step s = range_end(pkt_ms);
      if (s == Step::next_packet) continue;
    }
    Step s;
    if (video) {
      highest_video_ms_ = highest_video_ms_ ? std::max(*highest_video_ms_, dec_ms) : dec_ms;
      skip_before_target(pkt_ms);
      s = video_packet(pkt.get());
    } else {
      s = audio_packet(*pkt, pkt_ms);
    }
    if (s == Step::end) return base::ok_status();
  }
}

}  // namespace

base::Status run_decode_loop(const DecodeInputs& in) { return DecodeLoop(in).run(); }

void decode_thread_main(DecodeInputs in) {
  if (auto st = run_decode_loop(in); !st) base::diag("native_player decode", "{}", st.error().chain());
  in.frames->close();
}

}  // namespace tv::player
