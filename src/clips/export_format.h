#pragma once
// The three output formats. Their order is the index of every per-format slot
// and state; their JSON and text form is the variant name.

#include <array>
#include <optional>
#include <string_view>

#include "base/json.h"

namespace tv {

enum class ExportFormat { Horizontal = 0, Vertical = 1, Square = 2 };

inline constexpr std::array<ExportFormat, 3> kAllExportFormats = {
    ExportFormat::Horizontal, ExportFormat::Vertical, ExportFormat::Square};

// "Horizontal", "Vertical" or "Square".
std::string_view export_format_name(ExportFormat f);

// Exact, case-sensitive match of a variant name.
std::optional<ExportFormat> parse_export_format(std::string_view name);

// JSON: the variant name as a string. Any other string fails with
// "unknown variant `x`, expected one of `Horizontal`, `Vertical`, `Square`".
void read(const base::json::Json& j, ExportFormat& out);
void write_json(base::json::Writer& w, const ExportFormat& f);

}  // namespace tv
