#include "media/import/picked_file.h"

#include "base/file_copy.h"
#include "base/log.h"
#include "media/audios/audio_library.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/import/local_import.h"

namespace tv {

namespace fs = std::filesystem;

PickedKind picked_kind(const fs::path& picked) {
  if (is_image_path(picked)) return PickedKind::image;
  if (is_audio_path(picked)) return PickedKind::audio;
  return PickedKind::video;
}

std::optional<fs::path> import_picked_path(const fs::path& picked) {
  switch (picked_kind(picked)) {
    case PickedKind::image:
      if (auto r = import_image_file(picked); r.ok())
        base::diag("import-modal", "image imported");
      else
        base::diag("import-modal", "image import err: {}", r.error().chain());
      return std::nullopt;
    case PickedKind::audio:
      if (auto r = import_audio_file(picked); r.ok())
        base::diag("import-modal", "audio imported");
      else
        base::diag("import-modal", "audio import err: {}", r.error().chain());
      return std::nullopt;
    case PickedKind::video:
      break;
  }
  if (auto regular = base::require_regular_file(picked); !regular.ok()) {
    base::diag("import-modal", "library import err: {}", regular.error().chain());
    return std::nullopt;
  }
  auto imported = import_local_video(picked);
  if (imported.ok()) return *imported;
  base::diag("import-modal", "library import err: {}, using original", imported.error().chain());
  return picked;
}

}  // namespace tv
