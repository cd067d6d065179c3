#pragma once
// Bringing the video folders of the library into a consistent state at
// launch and after a re-import: which downloads never finished, the four
// self-heal repairs of a video folder, and throwing away what was derived
// from a video file that has changed.

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace tv {

struct PendingDownload {
  std::filesystem::path path;  // "<folder>/<uuid>.mp4", where the file will be
  std::string source_url;
  std::string name;  // the title, else the original file name
};

// Folders without a video file whose info.json has a link and a pending
// downloading stage. Never fails.
std::vector<PendingDownload> scan_pending_downloads();

// Starts the generation of a missing title; by default a detached thread that
// asks the language model. Tests install their own (nullptr restores it).
using TitleStarter = std::function<void(const std::filesystem::path& video)>;
void set_missing_title_starter(TitleStarter starter);

// The four repairs in order: info.json written back in the writer's form, the
// scene and face stages reset when the scene report cannot be used, the
// download marked done when the file is there, a missing title generated
// once the transcript exists. Never fails; problems are logged.
void self_heal_video_folder(const std::filesystem::path& video);

// After a trim: the metadata folder, the transcription audio, the WebP cover,
// metadata.json and the video's clips. Never touches the JPEG cover, and never
// the shared fallback folder of a path without a parent.
void wipe_derived_video_files(const std::filesystem::path& video);
// After a crop: scenes.json, the scene thumbnails and the WebP cover.
void wipe_scene_files(const std::filesystem::path& video);

}  // namespace tv
