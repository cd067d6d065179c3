/*
 * Builds media folder paths below the current workspace. The builders for fixed folders go through
 * workspace_subdir, which looks up the workspace and creates the folder; those taking ids check
 * them first and append them below clips. clip_dir_path alone creates nothing. Errors from the
 * lookup, the check or the creation are returned to the caller.
 */
#include "media/library/folders.h"

#include "app/workspaces.h"
#include "base/fs.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

base::Result<fs::path> ensure_dir(fs::path dir) {
  std::error_code ec;
  // A folder that already exists is no error, so repeated calls are fine.
  fs::create_directories(dir, ec);
  if (ec) return base::Error::from_errno("mkdir " + dir.string(), ec.value());
  return dir;
}

base::Result<fs::path> workspace_subdir(std::string_view name) {
  auto ws = workspace_dir();
  if (!ws.ok()) return ws.error();
  return ensure_dir(*ws / std::string(name));
}

// Ids arrive from records and page messages; one that is not a single normal
// component would lead outside the clips tree.
base::Status check_id(std::string_view id) {
  if (!base::is_single_component(id)) return base::make_error("invalid id: {}", id);
  return base::ok_status();
}

}  // namespace

base::Result<fs::path> original_videos_dir() {
  return workspace_subdir("original-videos");
}

base::Result<fs::path> clips_dir() {
  return workspace_subdir("clips");
}

base::Result<fs::path> video_clips_dir(std::string_view video_uuid) {
  // Checked before clips_dir runs, so a bad id fails without creating anything.
  TV_TRY(check_id(video_uuid));
  auto clips = clips_dir();
  if (!clips.ok()) return clips.error();
  return ensure_dir(*clips / std::string(video_uuid));
}

base::Result<fs::path> clip_dir(std::string_view video_uuid, std::string_view clip_uuid) {
  TV_TRY(check_id(video_uuid));
  TV_TRY(check_id(clip_uuid));
  auto clips = clips_dir();
  if (!clips.ok()) return clips.error();
  return ensure_dir(*clips / std::string(video_uuid) / std::string(clip_uuid));
}

base::Result<fs::path> clip_dir_path(std::string_view video_uuid, std::string_view clip_uuid) {
  TV_TRY(check_id(video_uuid));
  TV_TRY(check_id(clip_uuid));
  // Starts from the workspace itself, since clips_dir would create the clips folder.
  auto ws = workspace_dir();
  if (!ws.ok()) return ws.error();
  return *ws / "clips" / std::string(video_uuid) / std::string(clip_uuid);
}

base::Result<fs::path> images_dir() {
  return workspace_subdir("images");
}

base::Result<fs::path> audios_dir() {
  return workspace_subdir("audios");
}

}  // namespace tv
