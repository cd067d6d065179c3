#pragma once
// Decodes the chosen audio stream and resamples it to interleaved float at
// the device's rate and channel count.

#include <cstdint>
#include <memory>
#include <vector>

#include "base/error.h"

struct AVCodecContext;
struct AVStream;
struct AVPacket;
struct AVFrame;
struct SwrContext;

namespace tv::player {

class AudioDecoder {
 public:
  static base::Result<std::unique_ptr<AudioDecoder>> open(const AVStream& stream, std::uint32_t out_rate,
                                                          std::uint16_t out_channels);
  ~AudioDecoder();
  AudioDecoder(const AudioDecoder&) = delete;
  AudioDecoder& operator=(const AudioDecoder&) = delete;

  // Appends the packet's samples to `out`.
  base::Status decode(const AVPacket& packet, std::vector<float>& out);
  void flush();

 private:
  AudioDecoder() = default;
  base::Status convert(AVFrame* in, std::vector<float>& out);

  AVCodecContext* ctx_ = nullptr;
  SwrContext* swr_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* out_frame_ = nullptr;
  std::uint32_t out_rate_ = 0;
  std::uint16_t out_channels_ = 0;
  int in_rate_ = 0, in_format_ = -1, in_channels_ = 0;  // what the resampler was made for
};

// Room for one converted frame: in x out_rate / in_rate (truncated) plus 256
// samples per channel, so the resampler never holds samples back between
// packets.
std::int64_t resample_room(std::int64_t in_samples, std::int64_t in_rate, std::int64_t out_rate);

}  // namespace tv::player
