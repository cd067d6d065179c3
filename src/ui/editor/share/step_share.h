#pragma once
// The clip editor's Download & Share step: the post text, one row per format
// with its render, the past renders, and the two publish dialogs.
//
// Renders belong to the render registry, not to the step: a render keeps
// going and is recorded when the step goes away, and a step that mounts
// while one runs follows it again.

#include <map>
#include <memory>
#include <optional>
#include <string>

#include "clips/export_format.h"
#include "clips/subtitles_file.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "render/format_status.h"
#include "ui/editor/editor_state.h"
#include "ui/editor/share/share_services.h"

namespace tv::share {

using StatusMap = std::map<ExportFormat, render::FormatRenderStatus>;

// The subtitles the editor shows (the preview's) and which language's file
// they are (none: the untranslated one). A render burns in these.
struct ShownSubtitles {
  rx::Signal<SubtitlesFile> file;
  rx::Signal<std::optional<std::string>> language;
  bool operator==(const ShownSubtitles&) const = default;
};

struct StepShareProps {
  EditorState editor;
  ShownSubtitles shown;
  std::shared_ptr<const ShareServices> services = real_share_services();
  bool operator==(const StepShareProps&) const = default;
};
rx::El StepShare(rx::Cx& cx, const StepShareProps& props);

}  // namespace tv::share
