#include "ui/library/image_list.h"

#include "base/unicode.h"
#include "ui/library/video_list.h"

namespace tv {

namespace fs = std::filesystem;

std::string image_stem(const fs::path& path) {
  // ".." names its own stem here, where the video stems give nothing.
  if (path.filename() == "..") return "..";
  return video_file_stem(path);
}

std::optional<std::string> image_member_id(const fs::path& path) {
  const std::string stem = path.stem().string();
  if (stem.empty() || !base::text::is_valid_utf8(stem)) return std::nullopt;
  return stem;
}

}  // namespace tv
