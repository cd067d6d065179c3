#include "ui/editor/editor_state.h"


namespace tv {

std::int64_t window_start_ms(const ClipParameters& params, const Clip& clip) {
  return params.start_ms.value_or(clip.start_ms);
}

std::int64_t window_end_ms(const ClipParameters& params, const Clip& clip) {
  return params.end_ms.value_or(clip.end_ms);
}

void write_params_logged(const Clip& clip, const ClipParameters& params) {
  queue_clip_params_write(clip.video_uuid, clip.uuid, params, "editor", "save_params");
}

}  // namespace tv
