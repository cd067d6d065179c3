// import_bench: what the user waits for on a local import and on the Images
// pane.
//
// (a) The copy step of a local video import (base::copy_regular_file) against
//     `cp` of the same file to the same file system, alternated, with a sync
//     and a dropped destination between runs, median of 5; the whole
//     import_local_video (copy, info.json, cover) beside it.
// (b) list_images over 2,000 images with thumbnails and sidecars against a
//     floor: one folder listing plus reading each sidecar and each
//     thumbnail's header once.
// Peak memory (maximum resident set) after each part.
//
//   build/bench/import/import_bench [folder] [MiB, default 2048]
// It works in "import-bench" inside the folder (default: the current one),
// which should be on the disk the library lives on.

#include <fcntl.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "app/workspaces.h"
#include "base/file_copy.h"
#include "base/fs.h"
#include "base/process.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/images/image_size.h"
#include "media/import/local_import.h"

namespace fs = std::filesystem;

namespace {

double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double timed(const std::function<void()>& fn) {
  const double start = now_secs();
  fn();
  return now_secs() - start;
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

long peak_mib() {
  rusage ru{};
  ::getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss / 1024;
}

void must(bool ok, const char* what) {
  if (!ok) {
    std::fprintf(stderr, "import_bench: %s failed\n", what);
    std::exit(1);
  }
}

void run_or_die(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  must(r.ok() && r->success(), o.argv[0].c_str());
}

void make_file(const fs::path& p, std::uint64_t bytes) {
  const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  must(fd >= 0, "create source");
  std::string block(1 << 20, '\0');
  for (std::size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>(i * 131 + 7);
  for (std::uint64_t done = 0; done < bytes; done += block.size())
    must(::write(fd, block.data(), block.size()) == static_cast<ssize_t>(block.size()), "write");
  ::fsync(fd);
  ::close(fd);
}

void listing_part(const fs::path& root) {
  const fs::path dir = root / "images";
  fs::create_directories(dir);
  const fs::path png = dir / ".src.png", webp = dir / ".src.webp";
  run_or_die({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i", "testsrc2=size=1200x600",
              "-frames:v", "1", png.string()});
  run_or_die({"ffmpeg", "-loglevel", "error", "-y", "-i", png.string(), "-vf", "scale=800:400",
              "-c:v", "libwebp", webp.string()});
  constexpr int kImages = 2000;
  for (int i = 0; i < kImages; ++i) {
    const fs::path image = dir / (std::to_string(100000 + i) + ".png");
    fs::copy_file(png, image);
    fs::copy_file(webp, *tv::image_thumb_path(image));
    must(tv::write_image_meta(image, {"", "", {}, static_cast<std::uint64_t>(1'700'000'000 + i % 50),
                                      "png", 1234})
             .ok(),
         "sidecar");
  }
  fs::remove(png);
  fs::remove(webp);

  std::vector<double> listing, floor, parsed_floor;
  std::size_t rows = 0;
  for (int run = 0; run < 5; ++run) {
    floor.push_back(timed([&] {
      std::size_t seen = 0;
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".json")) seen += base::read_file(e.path()).ok();
        if (name.ends_with("-small.webp")) seen += tv::read_image_size(e.path()).has_value();
      }
      must(seen == 2 * kImages, "floor");
    }));
    // The same with each sidecar parsed: what reading the records costs.
    parsed_floor.push_back(timed([&] {
      std::size_t seen = 0;
      for (const auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.ends_with(".json"))
          if (auto text = base::read_file(e.path()); text.ok())
            seen += base::json::read_record<tv::ImageMeta>(*text).ok();
        if (name.ends_with("-small.webp")) seen += tv::read_image_size(e.path()).has_value();
      }
      must(seen == 2 * kImages, "parsed floor");
    }));
    listing.push_back(timed([&] { rows = tv::list_images_in(dir).size(); }));
  }
  must(rows == kImages, "listing");
  std::printf("(b) listing of %d images, median of 5\n", kImages);
  std::printf("  %-36s %9.1f ms\n", "floor (list + sidecars + headers)", median(floor) * 1e3);
  std::printf("  %-36s %9.1f ms  %5.2fx\n", "floor with sidecars parsed",
              median(parsed_floor) * 1e3, median(parsed_floor) / median(floor));
  std::printf("  %-36s %9.1f ms  %5.2fx  (%.2fx the parsed floor)\n", "list_images",
              median(listing) * 1e3, median(listing) / median(floor),
              median(listing) / median(parsed_floor));
  std::printf("  peak memory so far: %ld MiB\n", peak_mib());
}

void copy_part(const fs::path& root, std::uint64_t mib) {
  const fs::path src = root / "source.mp4";
  make_file(src, mib << 20);
  const fs::path ours = root / "ours.mp4", theirs = root / "cp.mp4";
  std::vector<double> ours_t, cp_t;
  for (int run = 0; run < 5; ++run) {
    ::sync();
    ours_t.push_back(timed([&] { must(base::copy_regular_file(src, ours).ok(), "copy"); }));
    fs::remove(ours);
    ::sync();
    cp_t.push_back(timed([&] { run_or_die({"cp", src.string(), theirs.string()}); }));
    fs::remove(theirs);
  }
  // The whole import into a workspace of the bench's own.
  ::setenv("HOME", root.c_str(), 1);
  must(tv::set_current_workspace("bbbbbbbb-2222-4222-8222-222222222222").ok(), "workspace");
  ::sync();
  fs::path imported;
  const double whole = timed([&] {
    auto r = tv::import_local_video(src);
    must(r.ok(), "import_local_video");
    imported = *r;
  });
  std::printf("(a) copy of %llu MiB, median of 5\n", static_cast<unsigned long long>(mib));
  std::printf("  %-36s %9.1f ms\n", "cp", median(cp_t) * 1e3);
  std::printf("  %-36s %9.1f ms  %5.2fx\n", "copy_regular_file", median(ours_t) * 1e3,
              median(ours_t) / median(cp_t));
  std::printf("  %-36s %9.1f ms (one run; the cover fails on these bytes)\n",
              "import_local_video (whole)", whole * 1e3);
  std::printf("  peak memory: %ld MiB\n", peak_mib());
}

}  // namespace

int main(int argc, char** argv) {
  // Only a folder of its own inside the one given is made and removed.
  const fs::path root = (argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "import-bench";
  const std::uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
  fs::remove_all(root);
  fs::create_directories(root);
  listing_part(root);
  copy_part(root, mib);
  fs::remove_all(root);
  return 0;
}
