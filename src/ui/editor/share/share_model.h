#pragma once
// What the Download & Share step shows, computed from exports.json and the
// formats' statuses without touching the page: the rows' texts and bars, the
// file a row offers, and the past renders under the rows.

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "clips/export_format.h"
#include "clips/exports.h"
#include "render/format_status.h"

namespace tv::share {

struct FormatLook {
  ExportFormat format;
  const char* title;
  int width;
  int height;
};
// In row order: horizontal, vertical, square.
const std::array<FormatLook, 3>& format_looks();
// "1920×1080 · 30 fps".
std::string format_subtitle(const FormatLook& look);
// "16:9", "9:16", "1:1".
const char* short_format_label(ExportFormat f);
// The language of an export's subtitles by its English name ("Spanish" for
// "es"); none when the record does not say.
std::optional<std::string> export_language_name(const std::optional<std::string>& code);
// A past render's label: "9:16", or "9:16 · Spanish" when its language is known.
std::string export_format_label(ExportFormat f, const std::optional<std::string>& language);
// A format row's line under its export: "Exported 2025-03-01 18:04 · Spanish",
// each part only when known; empty when neither is.
std::string exported_line(std::string_view exported_at, const std::optional<std::string>& language);

// The record of `f` with the greatest exported_at (byte order); on a tie the
// later one in the file. Nothing without a record of `f`.
const ExportRecord* newest_export_record(const ExportsFile& file, ExportFormat f);

// A stored path made absolute, as text (invalid UTF-8 replaced).
std::string resolved_export_text(const std::string& stored);
// Something is at `path` (links followed).
bool exists_on_disk(const std::string& path);

// The status a row starts with when no render of it runs: Done or CloudOnly
// for its newest record, else Idle.
render::FormatRenderStatus status_from_exports(const ExportsFile& file, ExportFormat f);

// The bar's width in percent, in 32-bit floats as the rows have always drawn
// it; a Done row is full. Nothing when the row has no bar.
std::optional<float> row_bar_percent(const render::FormatRenderStatus& s);
// "width: 51.5%".
std::string bar_style(float percent);

// The export a row offers: its own file when Done, else the newest record's
// file when it is on disk (a row rendering again keeps the previous one).
std::optional<std::string> row_local_file(const render::FormatRenderStatus& s,
                                          const ExportsFile& file, ExportFormat f);

// A stored export time ("2025-03-01T17:04:09Z") as the machine's local date
// and time ("2025-03-01 18:04" an hour east of UTC); text that does not read
// as a time comes back as it is.
std::string export_time_text(std::string_view stored);

struct PastRender {
  ExportFormat format;
  std::string exported_at;
  std::string path;  // absolute
  bool local = false;
  std::optional<std::string> language = std::nullopt;  // of its subtitles, as recorded
  bool operator==(const PastRender&) const = default;
};
// Every record of a file other than its format's newest, newest first (a
// stable sort, so equal times keep the file's order).
std::vector<PastRender> past_renders(const ExportsFile& file);

}  // namespace tv::share
