#pragma once
// What the application root keeps of running link imports, and how each
// import event changes it. Kept apart from any widget so the root only holds
// these values in its signals and the rules are tested without a window.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/import/import_events.h"
#include "media/library/video_info.h"

namespace tv {

// One row of the Imports view; found by its `path` text, byte for byte.
struct ActiveDownload {
  std::optional<double> progress;
  std::optional<std::uint64_t> downloaded;
  std::optional<std::uint64_t> total;
  std::string path;  // the link at first, then the video path
  std::string source_url;
  std::string title;
  std::optional<std::string> range;
  bool operator==(const ActiveDownload&) const = default;
};

// The live-duration question waiting for the user. Copies share the reply:
// the first answer takes it; dropping the last copy answers "no limit".
struct LiveDurationPrompt {
  std::string title;
  std::shared_ptr<LiveDurationReply> reply;
};

struct LinkImportCells {
  std::vector<ActiveDownload> active_downloads;
  std::optional<LiveDurationPrompt> live_duration_prompt;
  std::optional<std::string> import_error;
};

// The start of a link import: the error cleared and the link's row added.
void add_link_import_row(LinkImportCells& cells, const std::string& link,
                         const std::optional<DownloadSection>& section);

// The receiving task's state for one link import.
class LinkImportReceiver {
 public:
  using OpenVideo = std::function<void(const std::string& path)>;
  LinkImportReceiver(std::string link, OpenVideo open_video)
      : key_(std::move(link)), open_video_(std::move(open_video)) {}

  // Applies one event; false once the import is over (Finished or Failed).
  bool handle(ImportEvent event, LinkImportCells& cells);

 private:
  ActiveDownload* row(LinkImportCells& cells);
  void remove_rows(LinkImportCells& cells);

  std::string key_;
  std::string title_ = "this broadcast";
  OpenVideo open_video_;
};

// Views of the root: 2 shows the transcript, 8 the imports.
inline constexpr int kTranscriptView = 2;
inline constexpr int kImportsView = 8;

// The view a freshly imported video opens on: the transcript once no stage
// is pending, else the imports.
int imported_video_view(const ImportStatus& status);

// "/videos/" and the path as UTF-8, every byte but letters, digits and
// "-._~" percent-encoded with upper-case hex (a slash becomes %2F).
std::string imported_video_address(const std::filesystem::path& video);

// A progress cell names `video` when it holds that path, compared component
// by component; only then does a finished job clear it.
template <class T>
void clear_if_names(std::optional<std::pair<std::filesystem::path, T>>& cell,
                    const std::filesystem::path& video) {
  if (cell && cell->first.compare(video) == 0) cell.reset();
}

}  // namespace tv
