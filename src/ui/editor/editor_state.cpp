#include "ui/editor/editor_state.h"

#include "base/log.h"

namespace tv {

std::int64_t window_start_ms(const ClipParameters& params, const Clip& clip) {
  return params.start_ms.value_or(clip.start_ms);
}

std::int64_t window_end_ms(const ClipParameters& params, const Clip& clip) {
  return params.end_ms.value_or(clip.end_ms);
}

void write_params_logged(const Clip& clip, const ClipParameters& params) {
  auto st = write_clip_params(clip.video_uuid, clip.uuid, params);
  if (!st.ok()) base::diag("editor", "save_params err: {}", st.error().chain());
}

}  // namespace tv
