/*
 * Turns a clip's title into a file name to offer for a saved export, and puts the copy in place in
 * two steps. The title is cleaned byte by byte, stripped of leading dots, cut and given a
 * fallback, in that order, before the format's ratio and the extension are added. Saving fills a
 * temporary beside the destination first, so the destination itself changes in one replacement at
 * the end.
 */
#include "clips/export_copy.h"

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/file_copy.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::size_t kTitleChars = 80;

std::string_view aspect_text(ExportFormat f) {
  switch (f) {
    case ExportFormat::Horizontal: return "16x9";
    case ExportFormat::Vertical: return "9x16";
    case ExportFormat::Square: return "1x1";
  }
  return "16x9";
}

// Bytes below 0x20, DEL and the characters some file systems refuse; a
// title is free text, a file name is not.
bool refused(unsigned char c) {
  return c < 0x20 || c == 0x7f || std::string_view("/\\:*?\"<>|").find(static_cast<char>(c)) !=
                                      std::string_view::npos;
}

std::string file_name_part(std::string_view title) {
  const std::string valid = base::text::lossy_utf8(title);
  std::string out;
  for (char c : valid) {
    const bool space = refused(static_cast<unsigned char>(c)) || c == ' ';
    if (space) {
      // A space is added only after a non-space, which drops leading ones and merges runs: "a: b"
      // becomes "a b".
      if (!out.empty() && out.back() != ' ') out += ' ';
    } else {
      out += c;
    }
  }
  std::size_t dots = 0;
  while (dots < out.size() && (out[dots] == '.' || out[dots] == ' ')) ++dots;
  out.erase(0, dots);
  // The cut can fall just after a space, so trailing spaces are trimmed after it, not before.
  out = std::string(base::text::take_chars(out, kTitleChars));
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out.empty() ? "Clip" : out;
}

}  // namespace

std::string export_copy_name(std::string_view title, ExportFormat format, const fs::path& export_file) {
  std::string ext = base::text::lossy_utf8(export_file.extension().string());
  // A lone ".", from a name ending in a dot, counts as no extension.
  if (ext.size() < 2) ext = ".mp4";
  return fmt::format("{} {}{}", file_name_part(title), aspect_text(format), ext);
}

base::Status save_export_copy(const fs::path& export_file, const fs::path& dest) {
  const fs::path tmp =
      dest.parent_path() / ("." + dest.filename().string() + "." + base::uuid_v4().substr(0, 8) + ".part");
  if (auto copied = base::copy_regular_file(export_file, tmp); !copied) return copied.error();
  if (auto replaced = base::replace_durably(tmp, dest); !replaced) {
    // Takes the clean-up's own error, so the caller still gets the replacement's failure.
    std::error_code ec;
    fs::remove(tmp, ec);
    return replaced.error();
  }
  return base::ok_status();
}

}  // namespace tv
