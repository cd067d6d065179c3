/*
 * Cuts a centred crop of an image with two runs of ImageMagick's convert and files the result
 * beside the source. The first run measures the picture, crop_size turns the measure into a
 * rectangle, and the second run cuts it into a temporary folder. Only a finished crop takes a
 * variant name, after which the thumbnail, sidecar and preview are made from the variant in place.
 * A failed thumbnail or sidecar does not fail the crop.
 */
#include "media/images/crop_variant.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <fmt/format.h>

#include <charconv>
#include <system_error>

#include "app/social/upload_image.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/images/image_files.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

constexpr int kMaxVariants = 999;

// Changes ASCII letters only, whatever the locale; other bytes pass through.
std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// A folder of this crop's own holding a link of fixed name to the source:
// ImageMagick expands globs and "[...]" in input names, which the user's
// own file names must not reach.
class Workbench {
 public:
  explicit Workbench(const fs::path& source) {
    std::error_code ec;
    fs::path root = fs::temp_directory_path(ec);
    if (ec) return;
    std::string pattern = (root / "tessarvolde-crop-XXXXXX").string();
    // mkdtemp replaces the X characters in `pattern` itself, so afterwards it holds the real
    // folder name.
    if (!mkdtemp(pattern.data())) return;
    folder_ = pattern;
    // The target must be absolute: a relative one would be looked up from the temporary folder,
    // not from the working directory.
    fs::create_symlink(fs::absolute(source, ec), folder_ / "source", ec);
    if (ec) folder_.clear();
  }
  ~Workbench() {
    if (!folder_.empty()) base::remove_quietly(folder_, true);
  }
  bool ok() const { return !folder_.empty(); }
  fs::path link() const { return folder_ / "source"; }
  fs::path output(const std::string& ext) const { return folder_ / ("out." + ext); }

 private:
  fs::path folder_;
};

// Reads the probe's "%w %h" output, so "1920 1080" gives {1920, 1080}. Both parts must be digits
// to their end; anything left over gives nullopt.
std::optional<std::pair<std::uint32_t, std::uint32_t>> parse_size(std::string_view out) {
  out = base::text::trim(out);
  const auto space = out.find(' ');
  if (space == std::string_view::npos) return std::nullopt;
  std::uint32_t w = 0, h = 0;
  const auto ws = out.substr(0, space), hs = out.substr(space + 1);
  if (std::from_chars(ws.data(), ws.data() + ws.size(), w).ptr != ws.data() + ws.size()) return std::nullopt;
  if (std::from_chars(hs.data(), hs.data() + hs.size(), h).ptr != hs.data() + hs.size()) return std::nullopt;
  // Also catches a number too large for 32 bits: from_chars then consumes the digits but leaves
  // the value at 0.
  if (w == 0 || h == 0) return std::nullopt;
  return std::pair{w, h};
}

// Takes the first free variant name by creating it: two crops of one image
// at once each get a number of their own.
std::optional<fs::path> reserve_variant(const fs::path& folder, const std::string& base, const std::string& ext) {
  for (int n = 1; n <= kMaxVariants; ++n) {
    fs::path candidate = folder / fmt::format("{}__v{}.{}", base, n, ext);
    // O_EXCL makes the check and the creation one step, so an existing name fails and the loop
    // tries the next number. The empty file holds the name until the crop replaces it.
    const int fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) {
      ::close(fd);
      return candidate;
    }
  }
  return std::nullopt;
}

void write_variant_sidecar(const fs::path& source, const fs::path& variant, const CropShape& shape,
                           const std::string& ext) {
  const auto sidecar = asset_sidecar_path(source);
  std::error_code ec;
  // A source without a sidecar gives a variant without one.
  if (!sidecar || !fs::exists(*sidecar, ec)) return;
  const ImageMeta from = read_image_meta(source);
  ImageMeta meta;
  const std::string_view title = base::text::trim(from.title);
  // A source titled "Beach" gives "Beach (Square (1:1))"; a blank title is replaced by the
  // source's file stem.
  meta.title = fmt::format("{} ({})", title.empty() ? base::text::lossy_utf8(source.stem().string()) : from.title,
                           shape.label);
  meta.description = from.description;
  meta.tags = from.tags;
  // A clock before 1970 is negative and would become a huge number in the unsigned field, so it is
  // held at 0.
  meta.imported_at = static_cast<std::uint64_t>(std::max<std::int64_t>(0, base::clock().now_unix_secs()));
  meta.orig_ext = ext;
  const auto bytes = fs::file_size(variant, ec);
  meta.orig_bytes = ec ? 0 : bytes;
  (void)write_image_meta(variant, meta);
}

}  // namespace

CropSize crop_size(std::uint32_t width, std::uint32_t height, const CropShape& shape) {
  // Never a side of 0, which ImageMagick would read as "all of it".
  const auto side = [](std::uint64_t v) { return static_cast<std::uint32_t>(v == 0 ? 1 : v); };
  // Tries the full width first and falls back to the full height when that would be too tall. For
  // 9:16, 1920x1080 would need 3413 rows, so the result is 607x1080; for 4:5, 1000x2000 fits as
  // 1000x1250. The products are 64-bit so that large sides cannot overflow.
  const std::uint64_t tall = std::uint64_t{width} * shape.height / shape.width;
  if (tall <= height) return {width, side(tall)};
  return {side(std::uint64_t{height} * shape.width / shape.height), height};
}

std::string variant_base(std::string_view stem) {
  // The search is from the end, so only the last suffix goes: "cat__v2" gives "cat", while
  // "cat__vet" stays whole.
  const auto at = stem.rfind("__v");
  if (at == std::string_view::npos) return std::string(stem);
  for (char c : stem.substr(at + 3))
    if (c < '0' || c > '9') return std::string(stem);
  return std::string(stem.substr(0, at));
}

base::Result<CropVariant> crop_image_variant(const fs::path& source, const CropShape& shape) {
  const std::string name = source.filename().string();
  const auto dot = name.rfind('.');
  if (dot == std::string::npos || dot == 0 || !base::text::is_valid_utf8(name))
    return base::Error("unsupported image type");
  const std::string ext = name.substr(dot + 1);
  const auto coder = image_coder_for(lower_ascii(ext));
  if (!coder) return base::Error("unsupported image type");
  Workbench bench(source);
  if (!bench.ok()) return base::Error("no room to work on the image");
  // The link has no extension, so the coder prefix tells ImageMagick the format. "[0]" takes the
  // first frame of an animated or multi-page file.
  const std::string input = std::string(*coder) + ":" + bench.link().string() + "[0]";

  base::RunOptions probe;
  // Both runs apply -auto-orient, so the size measured here is that of the upright picture the
  // second run cuts.
  probe.argv = {"convert", input, "-auto-orient", "-format", "%w %h", "info:"};
  auto probed = base::run(probe);
  if (!probed) return base::Error("could not read image size: convert did not start");
  const auto size = probed->success() ? parse_size(probed->out) : std::nullopt;
  if (!size) return base::Error(fmt::format("could not read image size: {}", base::text::lossy_utf8(probed->err)));
  const CropSize crop = crop_size(size->first, size->second, shape);

  base::RunOptions cut;
  const fs::path out = bench.output(lower_ascii(ext));
  // +repage drops the canvas size and offset that -crop leaves behind, which some formats would
  // otherwise store.
  cut.argv = {"convert", input, "-auto-orient", "-gravity", "center",
              "-crop", fmt::format("{}x{}+0+0", crop.width, crop.height), "+repage", out.string()};
  cut.capture_stdout = false;
  auto cutted = base::run(cut);
  if (!cutted || !cutted->success()) return base::Error("crop failed");

  // Reserved only after the cut succeeded, so a failed crop uses up no number. The extension keeps
  // the source's letter case.
  const auto variant = reserve_variant(source.parent_path(), variant_base(source.stem().string()), ext);
  if (!variant) return base::Error("ran out of variant numbers");
  std::error_code ec;
  fs::rename(out, *variant, ec);
  // The temporary folder may sit on another file system than the library.
  if (ec) fs::copy_file(out, *variant, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    // Removes the reserved file, which would otherwise stay in the library as an empty or partial
    // image.
    fs::remove(*variant, ec);
    return base::Error("crop failed");
  }
  if (auto thumb = make_image_thumb(*variant); !thumb.ok())
    base::diag("images", "thumbnail for variant {} failed: {}", variant->string(), thumb.error().chain());
  write_variant_sidecar(source, *variant, shape, ext);
  auto preview = image_preview_data_url(*variant);
  if (!preview.ok()) return preview.error();
  return CropVariant{*variant, std::move(preview).value()};
}

}  // namespace tv
