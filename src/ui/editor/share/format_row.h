#pragma once
// One format's row of the Download & Share step: its title, progress, status
// line and, when it has a file, the export's actions. A component of its own
// so that a progress report re-renders only the row it concerns.

#include <optional>
#include <string>

#include "clips/export_format.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "render/format_status.h"

namespace tv::share {

struct RowActions {
  rx::Callback<void(ExportFormat)> render;
  rx::Callback<void(ExportFormat)> cancel;
  rx::Callback<void(ExportFormat, std::string)> download;
  rx::Callback<void(std::string)> reveal;
  rx::Callback<void(ExportFormat, std::string)> save_copy;
  rx::Callback<void(std::string)> publish_x;
  rx::Callback<void(std::string)> publish_zernio;
  rx::Callback<void(ExportFormat, std::string)> delete_export;
  bool operator==(const RowActions&) const = default;
};

struct FormatRowProps {
  ExportFormat format = ExportFormat::Horizontal;
  render::FormatRenderStatus status;
  std::optional<std::string> local_file;
  std::string exported_at;  // of the newest record, as stored
  std::optional<std::string> language = std::nullopt;  // of the newest record's subtitles
  RowActions actions;
  bool operator==(const FormatRowProps&) const = default;
};
rx::El FormatRow(rx::Cx& cx, const FormatRowProps& props);

}  // namespace tv::share
