#pragma once
// A copy of a rendered export saved where the user chose: offered under a
// name made of the clip's title and its format, and written so that the
// chosen path holds either its old contents or the whole copy.

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.h"
#include "clips/export_format.h"

namespace tv {

// "<title> 9x16.mp4": the title with what file systems refuse (or file
// managers show badly) replaced by spaces, runs of spaces made one, no
// leading dot, cut to 80 characters; "Clip" when nothing of it is left. The
// extension is the export's own (".mp4" when it has none).
std::string export_copy_name(std::string_view title, ExportFormat format,
                             const std::filesystem::path& export_file);

// Copies `export_file` to a hidden temporary beside `dest`, then renames it
// over `dest`. A failure leaves no temporary and `dest` as it was.
// Errors: those of the copy ("not a regular file: ...", "copy ... -> ..."),
// and "replace {dest}".
base::Status save_export_copy(const std::filesystem::path& export_file,
                              const std::filesystem::path& dest);

}  // namespace tv
