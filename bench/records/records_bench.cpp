// records_bench: what a durable record write costs. Every record goes through
// base::atomic_write: write a temporary, sync it, rename it over the record,
// sync the folder. Measured in the same run against the same bytes written
// and renamed with no sync at all (the baseline), and with the file sync but
// no folder sync (to show what the folder sync adds), for a 1 KiB and a
// 1 MiB record; then the rate a burst of 1,000 updates to one info.json
// sustains under its lock.
//
//   build/bench/records/records_bench [folder]
// The folder (default: a new one under the current folder) should be on the
// disk the records live on: a tmpfs makes every sync free.

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "base/fs.h"
#include "media/library/video_info.h"

namespace fs = std::filesystem;

namespace {

double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// Seconds per call of `write`, over `n` calls after one warm-up.
double per_write(int n, const std::function<void()>& write) {
  write();
  const double start = now_secs();
  for (int i = 0; i < n; ++i) write();
  return (now_secs() - start) / n;
}

// Write, close, rename: what a write without any durability costs.
void write_and_rename(const fs::path& target, const std::string& bytes, bool sync_file) {
  const fs::path tmp = target.parent_path() / ("." + target.filename().string() + ".plain.tmp");
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
      (sync_file && ::fsync(fd) != 0) || ::close(fd) != 0 ||
      ::rename(tmp.c_str(), target.c_str()) != 0) {
    std::perror("plain write");
    std::exit(1);
  }
}

void print_row(const char* what, double secs, double baseline) {
  std::printf("  %-34s %10.1f us  %6.1fx\n", what, secs * 1e6, secs / baseline);
}

}  // namespace

int main(int argc, char** argv) {
  std::string templ = (argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "records-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) {
    std::perror("mkdtemp");
    return 1;
  }
  const fs::path dir = templ;

  std::printf("records_bench in %s\n", dir.c_str());
  for (const auto& [label, size, n] : {std::tuple{"1 KiB", std::size_t{1} << 10, 400},
                                       std::tuple{"1 MiB", std::size_t{1} << 20, 60}}) {
    const std::string bytes(size, 'r');
    const fs::path target = dir / "record.json";
    const double plain = per_write(n, [&] { write_and_rename(target, bytes, false); });
    const double file_sync = per_write(n, [&] { write_and_rename(target, bytes, true); });
    const double atomic = per_write(n, [&] {
      if (!base::atomic_write(target, bytes).ok()) std::exit(1);
    });
    std::printf("%s record, %d writes each (per write, and against the plain write):\n", label, n);
    print_row("plain write + rename (baseline)", plain, plain);
    print_row("write + file sync + rename", file_sync, plain);
    print_row("atomic_write (+ folder sync)", atomic, plain);
    std::printf("  folder sync adds %.1f us per write\n", (atomic - file_sync) * 1e6);
  }

  const fs::path video = dir / "video" / "v.mp4";
  tv::VideoInfo info;
  info.uuid = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
  info.original_filename = "talk.mp4";
  if (!tv::write_video_info(video, info).ok()) return 1;
  constexpr int kBurst = 1000;
  const double start = now_secs();
  for (int i = 0; i < kBurst; ++i) {
    const auto st = tv::update_video_info(video, [i](tv::VideoInfo& v) {
      v.title = "title " + std::to_string(i);
      return true;
    });
    if (!st.ok()) return 1;
  }
  const double burst = now_secs() - start;
  std::printf("info.json burst: %d locked updates in %.2f s = %.0f writes/s\n", kBurst, burst,
              kBurst / burst);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
