#pragma once
// Writing a benchmark's workspace fast: tens of thousands of records, each
// flushed to disk as the program's own saves do, took minutes to lay out.
// A benchmark's files need not outlive a power cut nor be replaced whole
// under a reader, so they are written in place without a flush (the
// program's safe write also looks through the folder for temporaries left
// behind, each time: quadratic in a folder of forty thousand files), and
// one picture shared by many records is made once and linked.

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

namespace tv::bench {

// `data` at `path`, its folders made first.
inline void put_file(const std::filesystem::path& path, std::string_view data) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(data.data(), static_cast<std::streamsize>(data.size()));
}

// `shared` at `path` too: a hard link where the filesystem allows one, else
// a copy.
inline void link_file(const std::filesystem::path& shared, const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::create_directories(path.parent_path(), ec);
  std::filesystem::remove(path, ec);
  std::filesystem::create_hard_link(shared, path, ec);
  if (ec) std::filesystem::copy_file(shared, path, ec);
}

}  // namespace tv::bench
