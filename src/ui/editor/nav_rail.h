#pragma once
// The editor's step rail: one button per step, the current one marked.

#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/editor/editor_state.h"

namespace tv {

struct NavRailProps {
  EditorState state;
  bool operator==(const NavRailProps&) const = default;
};
rx::El NavRail(rx::Cx& cx, const NavRailProps& props);

// The rail's label of a step ("Add elements" for Assets).
const char* editor_step_label(EditorStep step);

}  // namespace tv
