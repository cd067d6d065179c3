#include "app/social/upload_image.h"

#include <stdlib.h>

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string_view>
#include <system_error>

#include "app/social/social_rest.h"
#include "app/sync/file_fetch.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

constexpr std::uintmax_t kUploadLimit = 5 * 1024 * 1024;
constexpr std::array<int, 4> kSizes = {2048, 1600, 1280, 1024};
constexpr std::uintmax_t kPreviewLimit = 4'000'000;
constexpr std::int64_t kOutputLifeSecs = 24 * 60 * 60;
constexpr std::string_view kOutputFolder = "tessarvolde-x-upload";
constexpr std::string_view kPreparationPrefix = "prep-";
constexpr std::chrono::minutes kConvertBound{2};

std::optional<std::string_view> coder_for(std::string_view ext) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kCoders = {{
      {"jpeg", "jpeg"},
      {"jpg", "jpeg"},
      {"webp", "webp"},
      {"heic", "heic"},
      {"heif", "heic"},
      {"tiff", "tiff"},
      {"tif", "tiff"},
      {"png", "png"},
      {"gif", "gif"},
      {"bmp", "bmp"},
  }};
  for (const auto& [e, coder] : kCoders) {
    if (e == ext) return coder;
  }
  return std::nullopt;
}

// An upload limit that no picture under it could miss: X refuses HEIC
// whatever its size, so those are converted always.
bool always_converted(std::string_view ext) {
  return ext == "heic" || ext == "heif";
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::uintmax_t whole_mb(std::uintmax_t bytes) {
  return bytes / (1024 * 1024);
}

// Preparations of earlier days are done with; their uploads are long over.
void remove_old_preparations(const fs::path& root) {
  const std::int64_t now = base::clock().now_unix_secs();
  std::error_code ec;
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.starts_with(kPreparationPrefix)) continue;
    std::error_code type_ec;
    if (it->symlink_status(type_ec).type() != fs::file_type::directory) continue;
    auto mtime = base::mtime_secs(it->path());
    if (mtime && now - *mtime > kOutputLifeSecs) base::remove_quietly(it->path(), true);
  }
}

// A folder of this preparation's own, so that neither an earlier picture nor
// a concurrent one with the same name can be mistaken for its output.
std::optional<fs::path> make_preparation_folder() {
  std::error_code ec;
  fs::path root = fs::temp_directory_path(ec);
  if (ec) return std::nullopt;
  root /= kOutputFolder;
  fs::create_directories(root, ec);
  remove_old_preparations(root);
  std::string pattern = (root / (std::string(kPreparationPrefix) + "XXXXXX")).string();
  if (!mkdtemp(pattern.data())) return std::nullopt;
  return fs::path(pattern);
}

bool run_convert(std::string_view coder, const fs::path& link, int size, const fs::path& out) {
  const std::string box = std::to_string(size);
  base::RunOptions run;
  // The input is a link of a fixed name: ImageMagick expands globs and reads
  // "[...]" suffixes in file names, which a user's own names must not reach.
  run.argv = {"convert",
              std::string(coder) + ":" + link.string() + "[0]",
              "-auto-orient",
              "-resize",
              box + "x" + box + ">",
              "-quality",
              "85",
              "jpeg:" + out.string()};
  run.capture_stdout = false;
  // A picture built to make the decoder work without end must not hold the
  // composer's job for good; a run this long has failed.
  run.timeout = kConvertBound;
  auto done = base::run(run);
  return done && done->success();
}

}  // namespace

std::optional<std::string_view> image_coder_for(std::string_view lower_ext) {
  return coder_for(lower_ext);
}

fs::path prepare_x_upload_image(const fs::path& image) {
  (void)ensure_file_local(image);
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(image, ec);
  if (ec) return image;
  auto ext = file_extension(image);
  if (!ext) return image;
  const std::string lower = lower_ascii(*ext);
  auto coder = coder_for(lower);
  if (!coder) return image;
  if (size <= kUploadLimit && !always_converted(lower)) return image;

  std::string stem = base::text::lossy_utf8(image.stem().string());
  if (stem.empty()) stem = "image";
  auto folder = make_preparation_folder();
  if (!folder) return image;
  const fs::path link = *folder / "source";
  const fs::path run_output = *folder / "run.jpg";
  const fs::path output = *folder / (stem + ".jpg");
  fs::create_symlink(fs::absolute(image, ec), link, ec);
  if (ec) return image;

  bool have_output = false;
  for (int n : kSizes) {
    if (!run_convert(*coder, link, n, run_output)) continue;
    // Only a finished run becomes the output: a failed later run never
    // leaves half a file where the fallback looks.
    fs::rename(run_output, output, ec);
    if (ec) continue;
    have_output = true;
    const std::uintmax_t out_size = fs::file_size(output, ec);
    if (ec || out_size > kUploadLimit) continue;
    base::diag("x-upload", "downscaled {} ({} MB) → {} ({} MB, -Z {})", image.string(),
               whole_mb(size), output.string(), whole_mb(out_size), n);
    return output;
  }
  return have_output ? output : image;
}

base::Result<std::string> image_preview_data_url(const fs::path& image) {
  // The size first, so that a huge file is never read whole.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(image, ec);
  if (ec) return base::Error::from_errno("read image for preview", ec.value());
  if (size > kPreviewLimit) return std::string();
  auto bytes = base::read_file(image, kPreviewLimit);
  if (!bytes) {
    if (base::is_oversized_file(bytes.error())) return std::string();  // grew meanwhile
    return base::Error("read image for preview", bytes.error());
  }
  const std::string ext = base::text::to_lower(file_extension(image).value_or("jpg"));
  std::string_view mime = "image/jpeg";
  if (ext == "png") mime = "image/png";
  else if (ext == "gif") mime = "image/gif";
  else if (ext == "webp") mime = "image/webp";
  return "data:" + std::string(mime) + ";base64," + base::base64_encode(*bytes);
}

}  // namespace tv
