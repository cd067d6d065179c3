// The thumbnail maker of the image library (declared in image_files.h).
#include <string>
#include <vector>

#include "app/tools.h"
#include "base/fs.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/images/image_files.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Fits the picture in 800 x 800 without ever enlarging it.
constexpr const char* kFitFilter =
    "scale=w='min(800,iw)':h='min(800,ih)':force_original_aspect_ratio=decrease";

bool run_ok(std::vector<std::string> argv, const fs::path& expected) {
  base::RunOptions opts;
  opts.argv = std::move(argv);
  opts.capture_stdout = false;
  opts.timeout = std::chrono::minutes(2);
  // An image just added or cropped is waited for (the composer uploads its
  // thumbnail), so it yields like other awaited work rather than starving on
  // a busy machine; the start-up backfill runs on an idle thread, which its
  // children keep.
  opts.priority = base::WorkPriority::background;
  auto ran = base::run(opts);
  return ran.ok() && ran->success() && base::exists_quietly(expected);
}

bool is_heif(const fs::path& p) {
  const std::string ext = base::text::to_lower(p.extension().string());
  return ext == ".heic" || ext == ".heif";
}

}  // namespace

base::Result<fs::path> make_image_thumb(const fs::path& image) {
  auto thumb = image_thumb_path(image);
  if (!thumb) return base::make_error("can't derive thumb path for {}", image.string());
  if (!thumb->has_parent_path()) return base::make_error("no parent dir");
  const fs::path dir = thumb->parent_path();
  std::string stem = image.stem().string();
  if (stem.empty()) stem = "img";
  const fs::path small_png = dir / fmt::format(".{}-thumbsrc.png", stem);
  const fs::path full_png = dir / fmt::format(".{}-thumbfull.png", stem);
  const std::string ffmpeg = resolve_tool(kFfmpegEnv, "ffmpeg").string();

  fs::path source = image;
  bool scaled = true;
  if (is_heif(image)) {
    scaled = run_ok({"heif-convert", image.string(), full_png.string()}, full_png);
    source = full_png;
  }
  scaled = scaled && run_ok({ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                             source.string(), "-vf", kFitFilter, "-frames:v", "1", "-y",
                             small_png.string()},
                            small_png);
  base::remove_quietly(full_png);
  if (!scaled) {
    base::remove_quietly(small_png);
    return base::make_error("downscale failed for {}", image.string());
  }

  bool encoded = run_ok({ffmpeg, "-nostdin", "-hide_banner", "-loglevel", "error", "-i",
                         small_png.string(), "-c:v", "libwebp", "-quality", "60", "-y",
                         thumb->string()},
                        *thumb);
  if (!encoded)
    encoded = run_ok({"cwebp", "-quiet", "-q", "60", small_png.string(), "-o", thumb->string()},
                     *thumb);
  base::remove_quietly(small_png);
  if (!encoded) {
    base::remove_quietly(*thumb);
    return base::make_error("webp encode failed for {} (ffmpeg + cwebp)", image.string());
  }
  return *thumb;
}

}  // namespace tv
