// info.json and metadata/speakers.json of a video, as read_video_info and
// read_speaker_labels read them.
#include "fuzz/support/fuzz_support.h"
#include "media/library/video_info.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto info = base::json::read_record<tv::VideoInfo>(text); info.ok())
    tv::fuzz::require_round_trip(*info, base::json::read_record<tv::VideoInfo>,
                                 "info.json reads back as written");
  (void)base::json::read_record<tv::SpeakerLabels>(text);
  return 0;
}
