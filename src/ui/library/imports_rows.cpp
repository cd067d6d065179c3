#include "ui/library/imports_rows.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "ui/widgets/formatting.h"

namespace tv {

std::vector<ImportStep> download_card_steps(std::optional<double> fraction,
                                            std::optional<std::uint64_t> bytes_done,
                                            std::optional<std::uint64_t> bytes_total) {
  import_step::Running running;
  std::string label = "Downloading";
  if (bytes_done && bytes_total) {
    label = fmt::format("Downloading \u00b7 {} / {}", format_byte_size(*bytes_done),
                        format_byte_size(*bytes_total));
    if (fraction && *bytes_done < *bytes_total) running.percent = fraction_percent(*fraction);
  } else if (bytes_done) {
    label = fmt::format("Downloading \u00b7 {}", format_byte_size(*bytes_done));
  }
  std::vector<ImportStep> steps = {{label, running}};
  for (const char* stage :
       {"Detecting scenes", "Detecting faces", "Transcribing", "Creating clips", "Naming clips"})
    steps.push_back({stage, import_step::Pending{}});
  return steps;
}

std::string finished_banner_name(const std::filesystem::path& finished,
                                 const std::vector<LibraryVideo>& library) {
  // The banner puts a full stop right after the name: a title that ends in a
  // space (a generated one cut at a word) would read "about ." there.
  for (const LibraryVideo& row : library)
    if (row.path == finished) {
      const std::string_view title = base::text::trim(row.title);
      if (!title.empty()) return std::string(title);
      break;
    }
  return base::text::lossy_utf8(finished.filename().string());
}

}  // namespace tv
