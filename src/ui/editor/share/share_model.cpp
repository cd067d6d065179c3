/*
 * Turns export records and a format's render status into the plain values the step draws. Most of
 * it hangs on the newest record of a format: the starting status and the file a row offers come
 * from it, and the past renders are what remains once it is taken out. Stored paths are resolved
 * before the disk is asked, and nothing is cached, so the same records can give another answer
 * once a file appears or goes.
 */
#include "ui/editor/share/share_model.h"

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <set>
#include <utility>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/unicode.h"
#include "clips/subtitle_passes/translate.h"

namespace tv::share {

using render::FormatRenderStatus;
using State = FormatRenderStatus::State;

const std::array<FormatLook, 3>& format_looks() {
  static const std::array<FormatLook, 3> looks = {{
      {ExportFormat::Horizontal, "16:9 horizontal", 1920, 1080},
      {ExportFormat::Vertical, "9:16 vertical", 1080, 1920},
      {ExportFormat::Square, "1:1 square", 1080, 1080},
  }};
  return looks;
}

std::string format_subtitle(const FormatLook& look) {
  return fmt::format("{}\u00d7{} \u00b7 {} fps", look.width, look.height, 30);
}

const char* short_format_label(ExportFormat f) {
  switch (f) {
    case ExportFormat::Horizontal: return "16:9";
    case ExportFormat::Vertical: return "9:16";
    case ExportFormat::Square: return "1:1";
  }
  return "";
}

std::optional<std::string> export_language_name(const std::optional<std::string>& code) {
  // An empty code counts as no language, like a missing one.
  if (!code || code->empty()) return std::nullopt;
  return language_english_name(*code);
}

std::string export_format_label(ExportFormat f, const std::optional<std::string>& language) {
  std::string label = short_format_label(f);
  if (auto name = export_language_name(language)) label += " \u00b7 " + *name;
  return label;
}

std::string exported_line(std::string_view exported_at, const std::optional<std::string>& language) {
  std::string line = exported_at.empty() ? std::string() : "Exported " + export_time_text(exported_at);
  // The dot only separates two known parts: with no time and "es" the line is just "Spanish".
  if (auto name = export_language_name(language)) line += (line.empty() ? "" : " \u00b7 ") + *name;
  return line;
}

// The result points into `file.exports`, so it is valid only while that vector lives unchanged.
const ExportRecord* newest_export_record(const ExportsFile& file, ExportFormat f) {
  const ExportRecord* best = nullptr;
  for (const ExportRecord& r : file.exports)
    if (r.format == f && (!best || r.exported_at >= best->exported_at)) best = &r;
  return best;
}

std::string resolved_export_text(const std::string& stored) {
  return base::text::lossy_utf8(resolve_export_path(stored).string());
}

bool exists_on_disk(const std::string& path) {
  std::error_code ec;
  // The error_code overload keeps a failed lookup from throwing; it reads as not there.
  return std::filesystem::exists(path, ec);
}

FormatRenderStatus status_from_exports(const ExportsFile& file, ExportFormat f) {
  const ExportRecord* newest = newest_export_record(file, f);
  if (!newest) return FormatRenderStatus::idle();
  std::string path = resolved_export_text(newest->path);
  if (exists_on_disk(path)) return FormatRenderStatus::finished(std::move(path));
  return FormatRenderStatus::cloud_only(std::move(path));
}

std::optional<float> row_bar_percent(const FormatRenderStatus& s) {
  switch (s.state) {
    case State::Cutting: return 4.0f;
    case State::Overlay: {
      // No total yet: this avoids dividing by zero and shows the point where the overlay's span
      // begins.
      if (s.total == 0) return 8.0f;
      const float ratio = std::min(static_cast<float>(s.done) / static_cast<float>(s.total), 1.0f);
      // Overlay fills 8 to 95, just short of Merging's 96: 50 of 100 gives 0.5 * 0.87 + 0.08, so
      // 51.5. The cap above holds it there if done exceeds total.
      return (ratio * 0.87f + 0.08f) * 100.0f;
    }
    case State::Merging: return 96.0f;
    case State::Done: return 100.0f;
    case State::Downloading: return 50.0f;
    case State::Idle:
    case State::CloudOnly:
    case State::Failed:
    case State::Interrupted: break;
  }
  return std::nullopt;
}

std::string bar_style(float percent) {
  return fmt::format("width: {:.1f}%", percent);
}

std::optional<std::string> row_local_file(const FormatRenderStatus& s, const ExportsFile& file,
                                          ExportFormat f) {
  if (s.state == State::Done) return s.text;
  // This status already says the newest file is not here, so the disk is not asked again.
  if (s.state == State::CloudOnly) return std::nullopt;
  const ExportRecord* newest = newest_export_record(file, f);
  if (!newest) return std::nullopt;
  std::string path = resolved_export_text(newest->path);
  if (!exists_on_disk(path)) return std::nullopt;
  return path;
}

std::vector<PastRender> past_renders(const ExportsFile& file) {
  // Keyed by format and path, so an older record that shares the newest one's path is left out
  // too: two vertical records of one file give no past render.
  std::set<std::pair<ExportFormat, std::string>> current;
  for (ExportFormat f : kAllExportFormats)
    if (const ExportRecord* r = newest_export_record(file, f)) current.emplace(f, r->path);
  std::vector<const ExportRecord*> kept;
  for (const ExportRecord& r : file.exports)
    if (!current.count({r.format, r.path})) kept.push_back(&r);
  std::stable_sort(kept.begin(), kept.end(), [](const ExportRecord* a, const ExportRecord* b) {
    // Must stay a strict comparison: with >= equal times would break the ordering the sort
    // requires.
    return a->exported_at > b->exported_at;
  });
  std::vector<PastRender> out;
  for (const ExportRecord* r : kept) {
    PastRender row{r->format, r->exported_at, resolved_export_text(r->path), false, r->language};
    row.local = exists_on_disk(row.path);
    out.push_back(std::move(row));
  }
  return out;
}

std::string export_time_text(std::string_view stored) {
  const auto secs = base::parse_utc(stored);
  if (!secs) return std::string(stored);
  const std::time_t t = static_cast<std::time_t>(*secs);
  std::tm local{};
  char out[64];
  if (!localtime_r(&t, &local)) return std::string(stored);
  // strftime returns 0 when the text does not fit, and the buffer's contents are then unspecified,
  // so the stored text is used instead.
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
  return n == 0 ? std::string(stored) : std::string(out, n);
}

}  // namespace tv::share
