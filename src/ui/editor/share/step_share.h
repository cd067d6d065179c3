#pragma once
// The clip editor's Download & Share step: the post text, one row per format
// with its render, the past renders, and the two publish dialogs.
//
// Renders belong to the render registry, not to the step: a render keeps
// going and is recorded when the step goes away, and a step that mounts
// while one runs follows it again.

#include <map>
#include <memory>

#include "clips/export_format.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "render/format_status.h"
#include "ui/editor/editor_state.h"
#include "ui/editor/share/share_services.h"

namespace tv::share {

using StatusMap = std::map<ExportFormat, render::FormatRenderStatus>;

struct StepShareProps {
  EditorState editor;
  std::shared_ptr<const ShareServices> services = real_share_services();
  bool operator==(const StepShareProps&) const = default;
};
rx::El StepShare(rx::Cx& cx, const StepShareProps& props);

}  // namespace tv::share
