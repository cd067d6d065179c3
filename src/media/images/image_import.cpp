/*
 * Brings one picture into the images folder and gives it the companions the listing looks for. The
 * thumbnail, the byte count and the sidecar are taken from the new copy, not from the source. Up
 * to the copy a failure ends the import; after it, failures are logged and the path is still
 * returned.
 */
#include <algorithm>
#include <string>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/file_copy.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/unicode.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

base::Result<fs::path> import_image_file(const fs::path& src) {
  if (!is_image_path(src)) return base::make_error("not an image: {}", src.string());
  TV_TRY(base::require_regular_file(src));
  auto folder = images_dir();
  if (!folder.ok()) return folder.error();
  const fs::path& dir = *folder;
  std::string ext = src.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // The listing skips names that are not valid UTF-8 and folds by stem, so the name is built from
  // a UUID and a plain extension: "Photo.JPG" gives "jpg".
  ext = ext.empty() || !base::text::is_valid_utf8(ext) ? "jpg" : base::text::to_lower(ext);
  const fs::path dest = dir / (base::uuid_v4() + "." + ext);
  if (auto copied = base::copy_regular_file(src, dest); !copied.ok())
    return copied.error().wrap(fmt::format("fallback copy {} -> {}", src.string(), dest.string()));

  if (auto thumb = make_image_thumb(dest); !thumb.ok())
    base::diag("images", "thumbnail for {} failed: {}", dest.string(), thumb.error().chain());
  ImageMeta meta;
  // A clock before 1970 is clamped to 0, which read_sidecar_record treats as unset and replaces
  // with the file's modification time.
  meta.imported_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs()));
  meta.orig_ext = ext;
  std::error_code ec;
  const auto size = fs::file_size(dest, ec);
  // The listing falls back on this count once the image itself is no longer local.
  meta.orig_bytes = ec ? 0 : size;
  if (auto written = write_image_meta(dest, meta); !written.ok())
    base::diag("images", "seed sidecar for {} failed: {}", dest.string(),
                   written.error().chain());
  return dest;
}

}  // namespace tv
