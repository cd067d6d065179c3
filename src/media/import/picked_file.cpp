/*
 * Sorts a picked file by extension and hands it to the matching importer. Images and audio end
 * there, with their failures only logged. A video must pass two gates, a regular-file check and
 * then a stream probe, before it is copied; only a failed probe comes back to the caller as an
 * error.
 */
#include "media/import/picked_file.h"

#include <fmt/format.h>

#include <system_error>

#include "base/file_copy.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/analysis/video_probe.h"
#include "media/audios/audio_library.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/import/local_import.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

using Opened = std::optional<fs::path>;

// The probe every later stage starts with: a file it refuses would sit in the
// library as a video that never gets past its first stage.
base::Status require_video_stream(const fs::path& picked) {
  const std::string name = base::text::lossy_utf8(picked.filename().string());
  std::error_code ec;
  // When the size cannot be read, `ec` is set and the file goes on to the probe, which gives the
  // verdict.
  if (fs::file_size(picked, ec) == 0 && !ec)
    return base::make_error("\u201c{}\u201d is empty: there is no video in it.", name);
  if (auto probe = probe_video_stream(picked); !probe.ok())
    return base::Error(fmt::format("\u201c{}\u201d holds no video that can be played.", name),
                       probe.error());
  return base::ok_status();
}

}  // namespace

PickedKind picked_kind(const fs::path& picked) {
  if (is_image_path(picked)) return PickedKind::image;
  if (is_audio_path(picked)) return PickedKind::audio;
  return PickedKind::video;
}

base::Result<Opened> import_picked_path(const fs::path& picked) {
  switch (picked_kind(picked)) {
    case PickedKind::image:
      // Success and failure both return an empty value, so the caller has nothing to open either
      // way.
      if (auto r = import_image_file(picked); r.ok())
        base::diag("import-modal", "image imported");
      else
        base::diag("import-modal", "image import err: {}", r.error().chain());
      return Opened();
    case PickedKind::audio:
      if (auto r = import_audio_file(picked); r.ok())
        base::diag("import-modal", "audio imported");
      else
        base::diag("import-modal", "audio import err: {}", r.error().chain());
      return Opened();
    case PickedKind::video:
      break;
  }
  // Must precede the probe, which opens the file and could block on a FIFO.
  if (auto regular = base::require_regular_file(picked); !regular.ok()) {
    base::diag("import-modal", "library import err: {}", regular.error().chain());
    return Opened();
  }
  if (auto video = require_video_stream(picked); !video.ok()) {
    base::diag("import-modal", "library import refused: {}", video.error().chain());
    return video.error();
  }
  auto imported = import_local_video(picked);
  if (imported.ok()) return Opened(*imported);
  base::diag("import-modal", "library import err: {}, using original", imported.error().chain());
  // The file has already passed the probe, so it can be opened where it lies even though the
  // library has no copy.
  return Opened(picked);
}

}  // namespace tv
