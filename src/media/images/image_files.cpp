/*
 * Decides what counts as an image and ties each one to its companions in the same folder, the JSON
 * sidecar and the small thumbnail, by swapping the extension for a fixed suffix. Metadata can be
 * written at once, with the error returned, or handed to one process-wide saver that calls the
 * same write function later. Both ways need a path from which a sidecar name can be derived.
 */
#include "media/images/image_files.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "app/latest_saver.h"
#include "app/record_file.h"
#include "base/log.h"
#include "base/fs.h"
#include "base/unicode.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kImageExtensions[] = {"jpg",  "jpeg", "png",  "gif", "bmp",
                                                 "webp", "heic", "heif", "tiff"};

// The name without its last dot and what follows; the whole name when it has
// no dot or its only dot is its first character.
std::optional<std::string> stem_of(const fs::path& p) {
  const std::string name = p.filename().string();
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  const auto dot = name.rfind('.');
  std::string stem = dot == std::string::npos || dot == 0 ? name : name.substr(0, dot);
  // Only the stem is checked, since the companion names are built from it and the extension is
  // dropped.
  if (!base::text::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

// "pics/cat.png" with ".json" gives "pics/cat.json". A bare "cat.png" gives nullopt, as it names
// no folder to put the companion in.
std::optional<fs::path> companion(const fs::path& p, std::string_view suffix) {
  auto stem = stem_of(p);
  if (!stem || !p.has_parent_path()) return std::nullopt;
  return p.parent_path() / (*stem + std::string(suffix));
}

}  // namespace

void read_json(const base::json::Obj& o, ImageMeta& m) {
  o.opt("title", m.title);
  o.opt("description", m.description);
  o.opt("tags", m.tags);
  o.opt("imported_at", m.imported_at);
  o.opt("orig_ext", m.orig_ext);
  o.opt("orig_bytes", m.orig_bytes);
}

// The keys must match those in read_json, or a saved value would not be found again.
void write_json(base::json::Writer& w, const ImageMeta& m) {
  w.begin_object()
      .field("title", m.title)
      .field("description", m.description)
      .field("tags", m.tags)
      .field("imported_at", m.imported_at)
      .field("orig_ext", m.orig_ext)
      .field("orig_bytes", m.orig_bytes)
      .end_object();
}

// The file's extension is lowercased but the list is not, so entries must be lowercase and without
// the dot. "Cat.PNG" matches "png"; ".png" counts as a name without an extension.
bool has_extension_among(const fs::path& p, std::span<const std::string_view> extensions) {
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = base::text::to_lower(name.substr(dot + 1));
  return std::find(extensions.begin(), extensions.end(), ext) != extensions.end();
}

bool is_image_path(const fs::path& p) { return has_extension_among(p, kImageExtensions); }

std::optional<fs::path> asset_sidecar_path(const fs::path& p) {
  return companion(p, ".json");
}

std::optional<fs::path> image_thumb_path(const fs::path& p) {
  return companion(p, "-small.webp");
}

ImageMeta read_image_meta(const fs::path& image) { return read_sidecar_record<ImageMeta>(image); }

base::Status write_image_meta(const fs::path& image, const ImageMeta& meta) {
  auto sidecar = asset_sidecar_path(image);
  if (!sidecar) return base::make_error("can't derive sidecar path for {}", image.string());
  // The callback tells save_record_file whether stored text still reads as an ImageMeta.
  return save_record_file(*sidecar, base::json::to_pretty(meta), [](std::string_view stored) {
    return base::json::read_record<ImageMeta>(stored).ok();
  });
}

namespace {

// The value carries the image's path, from which the writer names the
// sidecar again; the saver keys it by the sidecar itself.
using ImageMetaSave = std::pair<fs::path, ImageMeta>;

LatestSaver<ImageMetaSave>& image_meta_saver() {
  // Never destroyed: a detached save may still run while the process exits.
  static auto* saver = new LatestSaver<ImageMetaSave>([](const fs::path&, const ImageMetaSave& save) {
    // A background save has no caller to return an error to, so a failure goes to the log.
    if (auto st = write_image_meta(save.first, save.second); !st)
      base::diag("images", "save sidecar for {} failed: {}", save.first.string(), st.error().chain());
  });
  return *saver;
}

}  // namespace

// Returns before the outcome is known. The metadata is taken by value, so the pending save does
// not depend on the caller's copy.
void save_image_meta_in_background(const fs::path& image, ImageMeta meta) {
  auto sidecar = asset_sidecar_path(image);
  if (!sidecar) {
    base::diag("images", "save sidecar for {} failed: can't derive sidecar path", image.string());
    return;
  }
  image_meta_saver().submit(*sidecar, ImageMetaSave{image, std::move(meta)});
}

void flush_image_meta_saves() { image_meta_saver().flush(); }

}  // namespace tv
