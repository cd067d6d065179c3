#pragma once
// The clip editor: header with the video and clip titles, the preview column
// (preview, subtitle timeline on Subtitles, trim bar on Trim), the tools pane
// with the current step, and the step rail. Mounted by the root while a clip
// is open; keyed by the clip so another clip mounts afresh.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

struct ClipEditorProps {
  const RootCells* cells = nullptr;
  bool operator==(const ClipEditorProps&) const = default;
};
rx::El ClipEditor(rx::Cx& cx, const ClipEditorProps& props);

// The root's pane: the editor of the open clip, or nothing.
rx::El clip_editor_pane(const RootCells& cells);

}  // namespace tv
