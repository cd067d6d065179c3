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

// Evaluates the timeline script once and starts its bridge and playhead
// tasks; the editor calls it when it mounts, whatever the step.
void start_subtitle_timeline(const rx::Handle& editor, TimelineBridge bridge);

}  // namespace tv
