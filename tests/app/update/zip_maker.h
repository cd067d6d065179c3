#pragma once
// Archives built entry by entry, with names and types the `zip` tool would
// refuse to write (absolute, "..", symbolic links).

#include <sys/stat.h>
#include <zip.h>

#include <filesystem>
#include <string>
#include <vector>

namespace update_test {

struct ZipEntry {
  std::string name;
  std::string content;
  mode_t mode = S_IFREG | 0644;  // S_IFLNK: content is the link target
};

inline bool make_zip(const std::filesystem::path& out, const std::vector<ZipEntry>& entries) {
  int error = 0;
  zip_t* zip = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!zip) return false;
  for (const auto& e : entries) {
    zip_source_t* src = zip_source_buffer(zip, e.content.data(), e.content.size(), 0);
    const zip_int64_t index = zip_file_add(zip, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    if (index < 0) {
      zip_source_free(src);
      zip_discard(zip);
      return false;
    }
    zip_file_set_external_attributes(zip, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                     static_cast<zip_uint32_t>(e.mode) << 16);
  }
  return zip_close(zip) == 0;
}

}  // namespace update_test
