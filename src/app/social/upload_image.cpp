#include "app/social/upload_image.h"

namespace tv {

std::filesystem::path prepare_x_upload_image(const std::filesystem::path& image) {
  return image;
}

base::Result<std::string> image_preview_data_url(const std::filesystem::path&) {
  return std::string();
}

}  // namespace tv
