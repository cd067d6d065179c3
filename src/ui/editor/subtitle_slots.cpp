/*
 * Mounts the subtitles, settings and timeline components with props taken from the shared editor
 * data. The subtitles step and the timeline get the same subtitles signal, so both work on one
 * document.
 */
#include "ui/editor/step_slots.h"

#include "reactive/reactive.h"
#include "ui/editor/settings/step_settings.h"
#include "ui/editor/subtitles/step_subtitles.h"
#include "ui/editor/timeline/subtitle_timeline.h"

namespace tv {

namespace {

// Names the clip's subtitles for saving and passes the signals along. It reads the clip, which
// makes the calling render follow it; use_timeline therefore builds the same four values from a
// peek instead.
SubtitleEditTarget edit_target(const EditorShared& s) {
  const Clip& clip = s.state.clip.read().clip;
  return {clip.video_uuid, clip.uuid, s.subtitles, s.active_language};
}

}  // namespace

rx::El subtitles_step(const EditorShared& s) {
  return rx::component(StepSubtitles,
                       StepSubtitlesProps{s.state.clip.read().clip, s.state.clip.read().video, s.state.params, edit_target(s),
                                          s.state.debug_timing, s.current_source_ms, s.seek_a,
                                          nullptr},
                       "StepSubtitles");
}

rx::El settings_step(const EditorShared& s) {
  return rx::component(StepSettings, s.state, "StepSettings");
}

rx::El subtitle_timeline(const EditorShared& s) {
  return rx::component(SubtitleTimeline, SubtitleTimelineProps{s.subtitles, s.timeline_zoom},
                       "SubtitleTimeline");
}

void use_timeline(rx::Cx& cx, const EditorShared& s) {
  // Peeked: the frame's renders must not follow the clip for a bridge that
  // only its first render starts.
  const Clip& clip = s.state.clip.peek().clip;
  use_subtitle_timeline(cx, TimelineBridge{s.timeline_zoom, {clip.video_uuid, clip.uuid, s.subtitles, s.active_language}},
                        s.current_source_ms);
}

}  // namespace tv
