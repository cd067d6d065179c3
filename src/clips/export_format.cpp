/*
 * Converts an output format to and from its name, for plain text and for JSON. Parsing compares
 * against the names the writing side produces, so the two directions agree.
 */
#include "clips/export_format.h"

#include <string>

namespace tv {

std::string_view export_format_name(ExportFormat f) {
  switch (f) {
    case ExportFormat::Horizontal:
      return "Horizontal";
    case ExportFormat::Vertical:
      return "Vertical";
    case ExportFormat::Square:
      return "Square";
  }
  return "Horizontal";
}

std::optional<ExportFormat> parse_export_format(std::string_view name) {
  for (ExportFormat f : kAllExportFormats)
    if (export_format_name(f) == name) return f;
  return std::nullopt;
}

void read(const base::json::Json& j, ExportFormat& out) {
  if (!j.is_string()) throw base::json::ReadError("invalid type: expected a format name");
  const auto& name = j.get_ref<const std::string&>();
  auto f = parse_export_format(name);
  if (!f)
    throw base::json::ReadError("unknown variant `" + name +
                                "`, expected one of `Horizontal`, `Vertical`, `Square`");
  // Reached only after a match, so a failed read leaves the caller's value as it was.
  out = *f;
}

void write_json(base::json::Writer& w, const ExportFormat& f) {
  w.value(export_format_name(f));
}

}  // namespace tv
