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

// Evaluates the timeline script once and starts its bridge and playhead
// tasks; the editor calls it when it mounts, whatever the step.
void start_subtitle_timeline(const rx::Handle& editor, TimelineBridge bridge);

}  // namespace tv
