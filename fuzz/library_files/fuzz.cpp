// Records the library keeps beside its media, read from disk as the
// application reads them: a video's metadata.json (summary, titles,
// chapters), an image's sidecar and a workspace's workspace.json. The first
// byte picks the file; the rest is what sync or a hand edit put there.

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>

#include "app/workspaces.h"
#include "base/json.h"
#include "base/unicode.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/temp_home.h"
#include "media/images/image_files.h"
#include "media/library/folders.h"
#include "media/video_metadata/metadata_file.h"

namespace {

namespace fs = std::filesystem;
using tv::fuzz::require;

struct Files {
  tv::fuzz::TempHome home;
  fs::path video = *tv::original_videos_dir() / "v" / "v.mp4";
  fs::path image = *tv::images_dir() / "photo.png";
  std::string workspace = tv::current_workspace_id();
  fs::path metadata = tv::metadata_json_path(video);
  fs::path sidecar = *tv::asset_sidecar_path(image);
  fs::path workspace_json = *tv::workspace_json_path(workspace);

  Files() {
    for (const fs::path& p : {metadata, sidecar, workspace_json})
      fs::create_directories(p.parent_path());
  }
};

// A plain write: the bytes are the input, not something the writer made.
void plant(const fs::path& file, std::string_view bytes) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  require(fd >= 0, "the planted file opens");
  require(::write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()),
          "the planted file is written");
  ::close(fd);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Files files_on_disk;
  Files* files = &files_on_disk;
  tv::fuzz::Input in(data, size);
  const auto which = in.take_u64(1) % 3;
  const std::string_view bytes = in.rest();
  if (which == 0) {
    plant(files->metadata, bytes);
    for (const auto& [label, text] : tv::read_video_metadata(files->video)) {
      require(base::text::is_valid_utf8(label) && base::text::is_valid_utf8(text),
              "metadata entries are UTF-8");
      require(base::text::trim(text) == text, "metadata texts are trimmed");
    }
  } else if (which == 1) {
    plant(files->sidecar, bytes);
    (void)tv::read_image_meta(files->image);
    if (auto meta = base::json::read_record<tv::ImageMeta>(bytes); meta.ok())
      tv::fuzz::require_round_trip(*meta, base::json::read_record<tv::ImageMeta>,
                                   "an image sidecar reads back as written");
  } else {
    plant(files->workspace_json, bytes);
    require(!tv::read_workspace_name(files->workspace).empty(), "a workspace always has a name");
  }
  return 0;
}
