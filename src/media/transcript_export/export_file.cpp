#include "media/transcript_export/export_file.h"

#include <cstdlib>

#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/transcript_export/docx_format.h"
#include "media/transcript_export/text_formats.h"

namespace tv {

namespace fs = std::filesystem;

std::optional<base::Result<std::string>> transcript_export_bytes(const TranscriptExport& e,
                                                                 std::string_view format) {
  if (format == "txt") return transcript_as_text(e);
  if (format == "srt") return transcript_as_subrip(e);
  if (format == "vtt") return transcript_as_webvtt(e);
  if (format == "md") return transcript_as_markdown(e);
  if (format == "docx") return transcript_as_docx(e);
  return std::nullopt;
}

fs::path export_folder() {
  const char* home = std::getenv("HOME");
  if (!home || !*home || !base::text::is_valid_utf8(home)) return "/tmp";
  return fs::path(home) / "Downloads";
}

namespace {

// A file name holds at most 255 bytes, and a title may hold more: a hundred
// letters of a three-byte script are 300. Cut at a whole character, so the
// export of such a video still succeeds.
std::string export_file_name(std::string_view stem, std::string_view format) {
  constexpr std::size_t kMaxNameBytes = 255;
  const std::size_t room = kMaxNameBytes - 1 - format.size();
  std::string name;
  for (char32_t c : base::text::decode(sanitize_file_stem(stem))) {
    const std::string bytes = base::text::encode(c);
    if (name.size() + bytes.size() > room) break;
    name += bytes;
  }
  return name + "." + std::string(format);
}

}  // namespace

ExportOutcome write_transcript_export(const fs::path& folder, std::string_view stem,
                                      std::string_view format,
                                      const base::Result<std::string>& bytes) {
  const fs::path path = folder / export_file_name(stem, format);
  base::Status written = bytes ? base::atomic_write_mkdirs(path, *bytes) : base::Status(bytes.error());
  if (!written) {
    // The innermost cause is the system's own text ("No space left on device").
    const auto& e = written.error();
    const std::string why = e.causes().empty() ? e.message() : e.causes().back();
    base::diag("transcript-export", "write err: {}", e.chain());
    return {std::nullopt, "Export failed: " + why};
  }
  return {path, "Exported transcript to " + path.filename().string()};
}

std::optional<ExportOutcome> export_transcript(const TranscriptExport& e, std::string_view format) {
  auto bytes = transcript_export_bytes(e, format);
  if (!bytes) return std::nullopt;
  return write_transcript_export(export_folder(), e.file_stem, format, *bytes);
}

}  // namespace tv
