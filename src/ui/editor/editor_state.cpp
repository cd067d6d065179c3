/*
 * Resolves the clip's window on the source and chooses the route by which changed parameters are
 * saved.
 */
#include "ui/editor/editor_state.h"

#include "ui/editor/params_file.h"

namespace tv {

std::int64_t window_start_ms(const ClipParameters& params, const Clip& clip) {
  // Each bound falls back on its own: with a trim start of 5000, no trim end and a clip of 2000 to
  // 9000, the window is 5000 to 9000.
  return params.start_ms.value_or(clip.start_ms);
}

std::int64_t window_end_ms(const ClipParameters& params, const Clip& clip) {
  return params.end_ms.value_or(clip.end_ms);
}

void write_params_logged(const EditorState& s, const ClipParameters& params) {
  if (s.params_file) return s.params_file->queue_save(params, "editor", "save_params");
  const Clip& clip = s.clip.peek().clip;
  queue_clip_params_write(clip.video_uuid, clip.uuid, params, "editor", "save_params");
}

}  // namespace tv
