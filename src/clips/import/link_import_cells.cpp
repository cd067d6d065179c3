/*
 * Keeps the Imports rows, the live-duration question and the error text in step with a running
 * link import. A row starts out under the link; the receiver holds the same text as its key and
 * finds the row by it for each later event. When the video path becomes known, row and key change
 * together. Finished and Failed both remove the row and end the import.
 */
#include "clips/import/link_import_cells.h"

#include <algorithm>

#include <fmt/format.h>

#include "base/log.h"
#include "base/unicode.h"
#include "media/library/library.h"

namespace tv {

void add_link_import_row(LinkImportCells& cells, const std::string& link,
                         const std::optional<DownloadSection>& section) {
  cells.import_error.reset();
  ActiveDownload row;
  row.path = link;
  // Stays the link after path has been changed to the video's path.
  row.source_url = link;
  row.title = "Downloading video";
  if (section) row.range = format_download_section(*section);
  cells.active_downloads.push_back(std::move(row));
}

ActiveDownload* LinkImportReceiver::row(LinkImportCells& cells) {
  for (auto& r : cells.active_downloads) {
    if (r.path == key_) return &r;
  }
  return nullptr;
}

void LinkImportReceiver::remove_rows(LinkImportCells& cells) {
  // Clears every row under the key, whereas row() stops at the first; the same link added twice
  // leaves two.
  std::erase_if(cells.active_downloads, [&](const ActiveDownload& r) { return r.path == key_; });
}

bool LinkImportReceiver::handle(ImportEvent event, LinkImportCells& cells) {
  using Kind = ImportEvent::Kind;
  switch (event.kind) {
    case Kind::Title:
      // Kept apart from the row, because a later live-duration question shows it even if the row
      // is gone.
      title_ = event.text;
      if (auto* r = row(cells)) r->title = event.text;
      return true;
    case Kind::LiveDurationRequest:
      // A question still open is replaced; dropping it answers "no limit".
      cells.live_duration_prompt = LiveDurationPrompt{title_, std::move(event.reply)};
      return true;
    case Kind::Created:
      // The row must be renamed before the key: row() searches by the old key and would find
      // nothing once it has changed.
      if (auto* r = row(cells)) r->path = event.text;
      key_ = event.text;
      return true;
    case Kind::Progress:
      if (auto* r = row(cells)) {
        r->progress = event.fraction;
        r->downloaded = event.downloaded;
        r->total = event.total;
      }
      return true;
    case Kind::Finished:
      remove_rows(cells);
      if (open_video_) open_video_(event.text);
      return false;
    case Kind::Failed:
      base::diag("import-modal", "link import failed: {}", event.text);
      remove_rows(cells);
      cells.import_error = event.text;
      return false;
  }
  return true;
}

int imported_video_view(const ImportStatus& status) {
  return status.any_pending() ? kImportsView : kTranscriptView;
}

std::string imported_video_address(const std::filesystem::path& video) {
  const std::string text = base::text::lossy_utf8(video.string());
  std::string out = "/videos/";
  for (unsigned char c : text) {
    // The 0x80 test keeps out bytes that isalnum may accept as letters in some locales.
    if (std::isalnum(c) && c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c == '-' || c == '.' || c == '_' || c == '~') {
      out.push_back(static_cast<char>(c));
    } else {
      // Works on single bytes, so "/a é" ends as "%2Fa%20%C3%A9".
      out += fmt::format("%{:02X}", c);
    }
  }
  return out;
}

}  // namespace tv
