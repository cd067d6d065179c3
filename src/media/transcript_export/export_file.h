#pragma once
// Writing a transcript export into the user's Downloads folder.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "media/transcript_export/transcript_export.h"

namespace tv {

struct ExportOutcome {
  std::optional<std::filesystem::path> written;  // the file, when the export succeeded
  std::string status;  // "Exported transcript to {name}" or "Export failed: {why}"
};

// The bytes of the format "txt", "srt", "vtt", "md" or "docx"; nothing for
// any other value (the menu's "Export…" entry among them).
std::optional<base::Result<std::string>> transcript_export_bytes(const TranscriptExport& e,
                                                                 std::string_view format);

// $HOME/Downloads, or /tmp when HOME is unset, empty or not UTF-8.
std::filesystem::path export_folder();

// Writes `bytes` as "{sanitised stem}.{format}" in `folder` (created when
// missing) through a temporary sibling renamed into place, so a failed write
// or a failed archive leaves no file and never a partial one. An existing
// file of that name is replaced.
ExportOutcome write_transcript_export(const std::filesystem::path& folder, std::string_view stem,
                                      std::string_view format,
                                      const base::Result<std::string>& bytes);

// The whole export into export_folder(); nothing for an unknown format.
std::optional<ExportOutcome> export_transcript(const TranscriptExport& e, std::string_view format);

}  // namespace tv
