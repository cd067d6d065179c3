#include "media/images/image_files.h"

#include <algorithm>
#include <system_error>

#include "app/record_file.h"
#include "app/tools.h"
#include "base/fs.h"
#include "base/process.h"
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
  if (!base::text::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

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

bool is_image_path(const fs::path& p) {
  const std::string name = p.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0) return false;
  const std::string ext = base::text::to_lower(name.substr(dot + 1));
  return std::find(std::begin(kImageExtensions), std::end(kImageExtensions), ext) !=
         std::end(kImageExtensions);
}

std::optional<fs::path> asset_sidecar_path(const fs::path& p) {
  return companion(p, ".json");
}

std::optional<fs::path> image_thumb_path(const fs::path& p) {
  return companion(p, "-small.webp");
}

ImageMeta read_image_meta(const fs::path& image) {
  ImageMeta meta;
  if (auto sidecar = asset_sidecar_path(image))
    if (auto text = base::read_file(*sidecar); text.ok())
      if (auto parsed = base::json::read_record<ImageMeta>(*text); parsed.ok()) meta = *parsed;
  if (meta.imported_at == 0)
    meta.imported_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::mtime_secs(image).value_or(0)));
  return meta;
}

base::Status write_image_meta(const fs::path& image, const ImageMeta& meta) {
  auto sidecar = asset_sidecar_path(image);
  if (!sidecar) return base::make_error("can't derive sidecar path for {}", image.string());
  return save_record_file(*sidecar, base::json::to_pretty(meta), [](std::string_view stored) {
    return base::json::read_record<ImageMeta>(stored).ok();
  });
}

base::Result<fs::path> make_image_thumb(const fs::path& image) {
  auto thumb = image_thumb_path(image);
  if (!thumb) return base::make_error("can't derive thumb path for {}", image.string());
  base::RunOptions encode;
  encode.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(), "-hide_banner", "-loglevel", "error",
                 "-i", image.string(), "-vf",
                 "scale=w=800:h=800:force_original_aspect_ratio=decrease", "-frames:v", "1", "-c:v",
                 "libwebp", "-quality", "60", "-y", thumb->string()};
  auto ran = base::run(encode);
  std::error_code ec;
  if (!ran.ok() || !ran->success() || !fs::exists(*thumb, ec))
    return base::make_error("webp encode failed for {} (ffmpeg + cwebp)", image.string());
  return *thumb;
}

}  // namespace tv
