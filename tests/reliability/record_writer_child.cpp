// The child of the crash and full-disk tests.
//   record_writer_child loop FIRST_VALUE
//     Rewrites every record in turn, forever, from FIRST_VALUE, saying on
//     stdout before and after each write ("start info 7", "done info 7").
//     The test kills it at random moments.
//   record_writer_child full-disk
//     Run inside a small file system as HOME: writes every record, fills the
//     disk, writes again, and checks that each write failed with a clear
//     error and left the record as it was. Prints "FAIL ..." lines and exits
//     1 on any fault.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "app/workspaces.h"
#include "base/fs.h"
#include "record_kinds.h"

namespace {

using tv::reliability::Kind;
using tv::reliability::kind_name;
using tv::reliability::kKinds;

// One write(2) per line: the parent reads whole lines even when the kill
// comes right after.
void say(const char* what, Kind kind, long long value) {
  const std::string line =
      std::string(what) + " " + std::string(kind_name(kind)) + " " + std::to_string(value) + "\n";
  (void)!::write(STDOUT_FILENO, line.data(), line.size());
}

int rewrite_forever(long long first) {
  for (long long value = first;; ++value) {
    for (Kind kind : kKinds) {
      say("start", kind, value);
      if (auto st = tv::reliability::write_record(kind, value); !st.ok()) {
        std::fprintf(stderr, "write %s: %s\n", std::string(kind_name(kind)).c_str(),
                     st.error().chain().c_str());
        return 1;
      }
      say("done", kind, value);
    }
  }
}

// Writes until the file system says it is full, a page at a time, then a
// byte at a time.
bool fill_disk(const std::filesystem::path& filler) {
  const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  static const std::string page(4096, 'x');
  for (std::size_t chunk : {page.size(), std::size_t{1}}) {
    while (::write(fd, page.data(), chunk) > 0) {
    }
    if (errno != ENOSPC) {
      ::close(fd);
      return false;
    }
  }
  ::close(fd);
  return true;
}

int full_disk() {
  int faults = 0;
  auto fail = [&](Kind kind, const std::string& what) {
    std::printf("FAIL %s: %s\n", std::string(kind_name(kind)).c_str(), what.c_str());
    ++faults;
  };
  tv::create_default_workspace();
  for (Kind kind : kKinds) {
    if (auto st = tv::reliability::write_record(kind, 1); !st.ok()) fail(kind, st.error().chain());
  }
  const auto home = *base::home_dir();
  if (!fill_disk(home / "filler")) {
    std::printf("FAIL could not fill the disk: %s\n", std::strerror(errno));
    return 1;
  }
  for (Kind kind : kKinds) {
    auto st = tv::reliability::write_record(kind, 2);
    if (st.ok()) {
      fail(kind, "a write into a full disk reported success");
    } else if (st.error().chain().find("No space left on device") == std::string::npos) {
      fail(kind, "unclear error: " + st.error().chain());
    } else {
      std::printf("error %s: %s\n", std::string(kind_name(kind)).c_str(),
                  st.error().chain().c_str());
    }
    auto stored = tv::reliability::stored_value(kind);
    if (!stored.ok()) {
      fail(kind, "record damaged: " + stored.error().chain());
    } else if (!stored->has_value() || **stored != "1") {
      fail(kind, "record changed to " + stored->value_or("(missing)"));
    }
    const auto folder = tv::reliability::record_path(kind).parent_path();
    for (const auto& e : std::filesystem::directory_iterator(folder))
      if (base::is_write_temporary(e.path().filename().string()))
        fail(kind, "temporary left behind: " + e.path().filename().string());
  }
  return faults == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "loop" && argc == 3) return rewrite_forever(std::atoll(argv[2]));
  if (mode == "full-disk" && argc == 2) return full_disk();
  std::fprintf(stderr, "usage: record_writer_child loop FIRST_VALUE | full-disk\n");
  return 2;
}
