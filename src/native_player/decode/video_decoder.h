#pragma once
// Video decoding: libavcodec with VA-API on a DRM render node for H.264 and
// HEVC when the machine has one (pictures copied back to memory), software
// decoding otherwise. Every picture is scaled to BGRA at the size probed when
// the stream was opened, so a mid-stream resolution change still fills the
// player's texture exactly.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"

struct AVBufferRef;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;
struct AVStream;
struct SwsContext;

namespace tv::player {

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
  // Converts the picture just received into `bgra`; false when scaling
  // failed (logged, the picture is to be dropped).
  bool convert(std::vector<std::uint8_t>& bgra);

  void restore_skipping();
  // After the end-of-stream drain the decoder accepts packets again only
  // once flushed.
  void flush();

 private:
  VideoDecoder() = default;

  AVCodecContext* ctx_ = nullptr;
  AVBufferRef* hw_device_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* sw_frame_ = nullptr;
  SwsContext* sws_ = nullptr;
  int sws_format_ = -1, sws_w_ = 0, sws_h_ = 0;
  int width_ = 0, height_ = 0;
  int tb_num_ = 1, tb_den_ = 1;
};

}  // namespace tv::player
