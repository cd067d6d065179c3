#pragma once
// Video decoding: libavcodec with VA-API on a DRM render node for H.264 and
// HEVC when the machine has one (pictures copied back to memory), software
// decoding otherwise. Every picture is scaled to BGRA at the size its view
// draws it at, never larger than the size probed when the stream was opened
// (so a mid-stream resolution change still fills the picture exactly).

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "base/error.h"
#include "native_player/present/video_frame.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tv::player {

// Threads for software decoding a width x height video at `fps` on `cores`
// usable cores. Frame threads cost a third more CPU a picture than one
// thread (each picture decoded on another core than its references, the
// decoder's state copied to the thread every picture: 1080p30 H.264 took
// 5.3 ms a picture against 4.0 here), so a video one thread decodes with
// room to spare gets one: up to 1080p at 30 pictures a second (a picture in
// an eighth of its time here, a quarter on a machine twice as slow).
// Larger or faster ones get frame threads: a quarter second of pictures at
// most, and no more than the cores keep busy.
int decode_threads(double fps, int cores, int width, int height);

// Whether pictures drawn at out_w x out_h from a src_w x src_h source may skip
// the deblocking filter where no other picture is predicted from them. The
// filter smooths block edges a few source pixels wide; drawn at half the
// source's size or less, each output pixel averages the pixels it covers and
// evens them out, and nothing carries the difference on to later pictures
// (a heavily compressed picture at half size: 54 dB from the filtered one; a
// 1080p one on the library's stage: 69 dB). That spares about a twentieth of
// decoding; pictures drawn larger keep the filter.
bool skips_deblocking(int src_w, int src_h, int out_w, int out_h);

class VideoDecoder {
 public:
  // `warm_up`: skip non-reference pictures until restore_skipping().
  // `t0_ms`: the decode loop's start on the monotonic clock (timing lines).
  static base::Result<std::unique_ptr<VideoDecoder>> open(const AVStream& stream, bool warm_up, std::int64_t t0_ms);
  ~VideoDecoder();
  VideoDecoder(const VideoDecoder&) = delete;
  VideoDecoder& operator=(const VideoDecoder&) = delete;

  int width() const { return width_; }
  int height() const { return height_; }
  bool hardware() const { return hw_device_ != nullptr; }

  // Sends a packet (nothing: end of stream, so the decoder releases what it
  // holds). False when the decoder refused it (logged).
  bool send(const AVPacket* packet);

  enum class Receive { frame, again, end, error };
  // The next picture and its time in ms.
  Receive receive(std::int64_t& ms);
  // Converts the picture last received into `frame` (its bytes, width and
  // height), scaled to `wanted` (see WantedSize) with a buffer from `pool`;
  // false when scaling failed (logged, the picture is to be dropped).
  bool convert(VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
               std::pair<std::uint32_t, std::uint32_t> wanted);
  // Keeps the picture last received for convert_shown() (a ref, no copy).
  void hold_shown();
  // Converts the held picture again, as convert() does; false with none held.
  bool convert_shown(VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
                     std::pair<std::uint32_t, std::uint32_t> wanted);
  // The size convert() makes for `wanted`.
  std::pair<int, int> output_size(std::pair<std::uint32_t, std::uint32_t> wanted) const;

  void restore_skipping();
  // Skips pictures nothing is predicted from (on) or decodes all (off); the
  // decode loop turns it on while it is behind the clock (see CatchUp).
  void skip_unreferenced(bool on);
  // After the end-of-stream drain the decoder accepts packets again only
  // once flushed. Lets go of the held picture too.
  void flush();

 private:
  VideoDecoder() = default;
  bool convert_from(AVFrame* decoded, VideoFrame& frame, const std::shared_ptr<FrameBufferPool>& pool,
                    std::pair<std::uint32_t, std::uint32_t> wanted);

  AVCodecContext* ctx_ = nullptr;
  AVBufferRef* hw_device_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* sw_frame_ = nullptr;
  AVFrame* shown_ = nullptr;  // empty unless hold_shown() kept one
  SwsContext* sws_ = nullptr;
  int sws_format_ = -1, sws_w_ = 0, sws_h_ = 0, sws_out_w_ = 0, sws_out_h_ = 0;
  bool sws_full_range_ = false;
  int width_ = 0, height_ = 0;
  int tb_num_ = 1, tb_den_ = 1;
};

}  // namespace tv::player
