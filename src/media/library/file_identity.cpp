/*
 * Builds the identity text from one stat call, padding nanoseconds to nine digits, so 5 ns after
 * second 12 reads "12.000000005".
 */
#include "media/library/file_identity.h"

#include <sys/stat.h>

#include <fmt/format.h>

namespace tv {

std::optional<std::string> video_file_identity(const std::filesystem::path& video) {
  struct stat st {};
  if (::stat(video.c_str(), &st) != 0) return std::nullopt;
  return fmt::format("{}:{}.{:09}", static_cast<long long>(st.st_size),
                     static_cast<long long>(st.st_mtim.tv_sec), static_cast<long>(st.st_mtim.tv_nsec));
}

}  // namespace tv
