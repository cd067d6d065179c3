#pragma once
// The subtitle timeline under the preview on the Subtitles step: word blocks
// on a zoomable strip with a ruler, cue dividers and the player's playhead.

#include "reactive/reactive.h"
#include "ui/editor/timeline/timeline_bridge.h"

namespace tv {

// The markup for the current subtitles and zoom; the empty state when no
// line has a word.
rx::El render_subtitle_timeline(const rx::Signal<SubtitlesFile>& subtitles,
                                const rx::Signal<double>& zoom);

// The same as a component of its own, so that an edit redraws the timeline
// without the editor around it.
struct SubtitleTimelineProps {
  rx::Signal<SubtitlesFile> subtitles;
  rx::Signal<double> zoom;
  bool operator==(const SubtitleTimelineProps&) const = default;
};
rx::El SubtitleTimeline(rx::Cx& cx, const SubtitleTimelineProps& props);

// The timeline's page work, for the component that owns it (the editor, on
// every step), called on each of its renders: the script and its bridge
// start on the first; the page's playhead follows `position`, sent only when
// it moves, so a paused player wakes neither the loop nor the page.
void use_subtitle_timeline(rx::Cx& cx, TimelineBridge bridge, rx::Signal<std::int64_t> position);

}  // namespace tv
