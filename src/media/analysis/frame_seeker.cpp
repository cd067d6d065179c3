#include "media/analysis/frame_seeker.h"

#include <system_error>

#include "media/analysis/frame_filter.h"
#include "media/analysis/still_frame.h"
#include "media/analysis/webp_still.h"
#include "media/ffmpeg/av_ptrs.h"
#include "media/ffmpeg/demuxer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/parseutils.h>
}

namespace tv {

namespace fs = std::filesystem;

namespace {

base::Error decoder_error(int code) { return base::Error(av_error_text(code)).wrap("decoder"); }

// What the tool's automatic rotation and timestamp repairs would touch.
bool tool_only(const AVFormatContext& input, const AVStream& stream) {
  if (av_stream_get_side_data(&stream, AV_PKT_DATA_DISPLAYMATRIX, nullptr)) return true;
  if (input.iformat->flags & AVFMT_TS_DISCONT) return true;
  if (stream.pts_wrap_bits < 64) return true;
  // With two pictures to choose from the tool might take the other one; a
  // cover picture it never takes for a video.
  if (stream.disposition & AV_DISPOSITION_ATTACHED_PIC) return true;
  int videos = 0;
  for (unsigned i = 0; i < input.nb_streams; ++i) {
    const AVStream* s = input.streams[i];
    if (s->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
        !(s->disposition & AV_DISPOSITION_ATTACHED_PIC))
      ++videos;
  }
  return videos != 1;
}

// The frame's rows packed one after the other, as a raw-video output has them.
std::string packed_rows(const AVFrame& frame) {
  std::string bytes;
  bytes.reserve(static_cast<std::size_t>(frame.width) * static_cast<std::size_t>(frame.height));
  for (int y = 0; y < frame.height; ++y)
    bytes.append(reinterpret_cast<const char*>(frame.data[0]) +
                     static_cast<std::ptrdiff_t>(y) * frame.linesize[0],
                 static_cast<std::size_t>(frame.width));
  return bytes;
}

}  // namespace

struct FrameSeeker::Impl {
  Demuxer demuxer;
  const AVCodec* codec = nullptr;
  std::optional<FrameFilter> gray_filter;
  std::optional<FrameFilter> thumb_filter;

  AVStream& stream() const { return *demuxer.input->streams[demuxer.video_stream]; }

  // A new decoder for every seek, as each tool run has: a decoder's guesses
  // about timestamps carry over from the frames it has seen.
  base::Result<CodecContextPtr> new_decoder() const {
    CodecContextPtr ctx(avcodec_alloc_context3(codec));
    if (!ctx) return decoder_error(AVERROR(ENOMEM));
    if (int rc = avcodec_parameters_to_context(ctx.get(), stream().codecpar); rc < 0)
      return decoder_error(rc);
    ctx->pkt_timebase = stream().time_base;
    // "-threads 1": frame threads would first decode as many frames as there
    // are threads, and a seek wants one or a few.
    ctx->thread_count = 1;
    if (int rc = avcodec_open2(ctx.get(), codec, nullptr); rc < 0) return decoder_error(rc);
    return ctx;
  }

  // The tool's input seek for "-ss {text}", and the first timestamp (in the
  // stream's units) its exact seek lets through.
  base::Result<std::int64_t> seek(const std::string& text) {
    AVFormatContext* input = demuxer.input.get();
    std::int64_t timestamp = 0;
    if (int rc = av_parse_time(&timestamp, text.c_str(), 1); rc < 0)
      return base::Error(av_error_text(rc)).wrap("seek to " + text);
    if (input->start_time != AV_NOPTS_VALUE) timestamp += input->start_time;
    std::int64_t target = timestamp;
    // Where frames are stamped by decoding order, reordering may put the
    // wanted frame after a later key frame's stamp: the tool seeks earlier.
    if (!(input->iformat->flags & AVFMT_SEEK_TO_PTS)) {
      for (unsigned i = 0; i < input->nb_streams; ++i) {
        if (input->streams[i]->codecpar->video_delay) {
          target -= 3 * AV_TIME_BASE / 23;
          break;
        }
      }
    }
    if (int rc = avformat_seek_file(input, -1, INT64_MIN, target, target, 0); rc < 0)
      return base::Error(av_error_text(rc)).wrap("seek to " + text);
    return av_rescale_q(timestamp, AV_TIME_BASE_Q, stream().time_base);
  }

  // Decodes from the seek's landing to the first frame stamped at or after
  // `from`. Frames before it are dropped undecoded into pictures.
  base::Result<FramePtr> first_frame_from(std::int64_t from, const std::string& text) {
    auto decoder = new_decoder();
    if (!decoder.ok()) return decoder.error();
    PacketPtr packet(av_packet_alloc());
    FramePtr frame(av_frame_alloc());
    if (!packet || !frame) return decoder_error(AVERROR(ENOMEM));

    // The tool stamps a frame with the decoder's best guess, which weighs
    // presentation stamps against decoding stamps it may have made up itself
    // (where the file has none). While presentation stamps only rise, every
    // guess is the presentation stamp, in the tool as here; past that the
    // frame is the tool's to find.
    std::int64_t last_pts = AV_NOPTS_VALUE;
    // The tool decodes past a damaged packet, but fails the whole run when
    // errors outnumber good frames two to one, counted over everything it
    // decoded: its verdict, not a frame made here, says whether the scene
    // has a picture.
    auto damaged = [](int rc) { return decoder_error(rc).wrap("damaged stream"); };
    // Nothing yet, or the frame.
    auto receive = [&]() -> base::Result<bool> {
      for (;;) {
        const int rc = avcodec_receive_frame(decoder->get(), frame.get());
        if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF) return false;
        if (rc < 0) return damaged(rc);
        const std::int64_t pts = frame->pts;
        if (pts == AV_NOPTS_VALUE || (last_pts != AV_NOPTS_VALUE && pts <= last_pts))
          return base::Error("frame stamps out of order");
        last_pts = pts;
        if (pts >= from) return true;
        av_frame_unref(frame.get());
      }
    };

    const int index = demuxer.video_stream;
    bool ended = false;
    while (!ended) {
      // A read error ends the input as its end does, as in the tool.
      if (av_read_frame(demuxer.input.get(), packet.get()) < 0) {
        ended = true;
        avcodec_send_packet(decoder->get(), nullptr);
      } else if (packet->stream_index != index) {
        av_packet_unref(packet.get());
        continue;
      } else {
        int rc = avcodec_send_packet(decoder->get(), packet.get());
        while (rc == AVERROR(EAGAIN)) {
          auto got = receive();
          if (!got.ok()) return got.error();
          if (*got) return frame;
          rc = avcodec_send_packet(decoder->get(), packet.get());
        }
        av_packet_unref(packet.get());
        if (rc < 0 && rc != AVERROR_EOF) return damaged(rc);
      }
      auto got = receive();
      if (!got.ok()) return got.error();
      if (*got) return frame;
    }
    return base::Error("no frame at or after " + text);
  }

  // Runs `chain` over `frame` as one output of the tool would, building the
  // chain anew when the frame's shape changed.
  base::Result<FramePtr> filtered(std::optional<FrameFilter>& filter, const AVFrame& frame,
                                  const std::string& chain) {
    if (!filter || !filter->fits(frame)) {
      filter.reset();
      auto made = FrameFilter::create(frame, stream().time_base.num, stream().time_base.den, chain);
      if (!made.ok()) return made.error();
      filter.emplace(std::move(*made));
    }
    FramePtr out;
    auto pushed = filter->push(&frame, [&](const AVFrame& got) {
      if (!out) out.reset(av_frame_clone(&got));
    });
    if (!pushed.ok()) return pushed.error();
    if (!out) return base::make_error("filter {}: no picture", chain);
    return out;
  }

  bool make_thumb(const AVFrame& frame, const fs::path& thumb) {
    if (!make_parent_dir(thumb).ok()) return false;
    auto scaled = filtered(thumb_filter, frame, webp_still_chain("scale=-2:360"));
    if (!scaled.ok()) return false;
    const fs::path temp = still_temp_path(thumb);
    const AVRational rate = stream().avg_frame_rate;
    if (!write_webp_still(**scaled, rate.num > 0 && rate.den > 0 ? rate : AVRational{25, 1}, temp)
             .ok()) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
    return accept_still(temp, thumb);
  }
};

FrameSeeker::FrameSeeker(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FrameSeeker::FrameSeeker(FrameSeeker&&) noexcept = default;
FrameSeeker& FrameSeeker::operator=(FrameSeeker&&) noexcept = default;
FrameSeeker::~FrameSeeker() = default;

base::Result<std::optional<FrameSeeker>> FrameSeeker::open(const fs::path& video) {
  TV_TRY(init_ffmpeg_once());
  auto demuxer = open_demuxer(video.string());
  if (!demuxer.ok()) return demuxer.error();
  auto impl = std::make_unique<Impl>();
  impl->demuxer = std::move(*demuxer);
  if (tool_only(*impl->demuxer.input, impl->stream())) return std::optional<FrameSeeker>();
  impl->codec = avcodec_find_decoder(impl->stream().codecpar->codec_id);
  if (!impl->codec) return base::Error("no decoder for the stream's codec").wrap("decoder");
  // Only the picture is read, as "-an -sn -dn" leaves it.
  for (unsigned i = 0; i < impl->demuxer.input->nb_streams; ++i) {
    AVStream* s = impl->demuxer.input->streams[i];
    if (s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO) s->discard = AVDISCARD_ALL;
  }
  return std::optional<FrameSeeker>(FrameSeeker(std::move(impl)));
}

base::Result<std::string> FrameSeeker::gray_at(double secs, std::uint32_t width,
                                               std::uint32_t height, const fs::path* thumb,
                                               bool* thumb_made) {
  if (thumb_made) *thumb_made = false;
  const std::string text = seek_text(secs);
  auto from = impl_->seek(text);
  if (!from.ok()) return from.error();
  auto frame = impl_->first_frame_from(*from, text);
  if (!frame.ok()) return frame.error();
  if (thumb) {
    const bool made = impl_->make_thumb(**frame, *thumb);
    if (thumb_made) *thumb_made = made;
  }
  auto gray = impl_->filtered(impl_->gray_filter, **frame, "format=gray");
  if (!gray.ok()) return gray.error();
  std::string bytes = packed_rows(**gray);
  const std::size_t expected = static_cast<std::size_t>(width) * height;
  if (bytes.size() < expected)
    return base::make_error("frame extract returned {} bytes, expected {}", bytes.size(), expected);
  bytes.resize(expected);
  return bytes;
}

}  // namespace tv
