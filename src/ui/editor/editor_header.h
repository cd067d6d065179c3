#pragma once
// The editor's title row: the video title (a link back to the video) and the
// clip title, each renamable and starred.

#include "reactive/element.h"
#include "ui/editor/editor_state.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El editor_header(const RootCells& cells, const EditorState& state);

// The clip title's save: only `title` of clip.json changes, under the
// record's lock, so a trim written meanwhile survives. Runs on the pool.
void save_clip_title_in_background(const Clip& clip, std::string title);

}  // namespace tv
