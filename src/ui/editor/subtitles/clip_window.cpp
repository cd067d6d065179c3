// Apart from subtitle_cues.cpp: the editor's state header and the transcript
// words of the subtitle lines each name a TranscriptWord of their own.
#include "ui/editor/editor_state.h"
#include "ui/editor/subtitles/subtitle_cues.h"

namespace tv {

ClipWindow clip_window(const Clip& clip, const ClipParameters& params) {
  return {window_start_ms(params, clip), window_end_ms(params, clip)};
}

}  // namespace tv
