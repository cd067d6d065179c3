#pragma once
// The tools-pane components the frame mounts per step, and the per-mount
// start of the subtitle timeline's page work. Each is a plain function of the
// editor's shared state so the frame need not know how a step is built.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"

namespace tv {

rx::El subtitles_step(const EditorShared& shared);
rx::El settings_step(const EditorShared& shared);
// The timeline under the preview, on the Subtitles step only.
rx::El subtitle_timeline(const EditorShared& shared);
// Called on every render of the frame, on every step: the timeline's
// document-wide script, the task that answers it and its playhead.
void use_timeline(rx::Cx& cx, const EditorShared& shared);

// Steps that come with the template, assets and share work.
rx::El template_step(const EditorShared& shared);
rx::El assets_step(const EditorShared& shared);
rx::El share_step(const EditorShared& shared);

}  // namespace tv
