#pragma once
// Where the frontal-face cascade comes from: the user's cache folder, else a
// copy shipped beside the executable, else the one the system's opencv-data
// package installs. Nothing is ever downloaded.

#include <filesystem>
#include <functional>

#include "base/error.h"

namespace tv {

inline constexpr const char* kFaceModelName = "haarcascade_frontalface_default.xml";

// $HOME/Library/Caches/Tessarvolde, created. Errors: "HOME not set",
// "mkdir {dir}".
base::Result<std::filesystem::path> face_model_cache_dir();

// The cascade to load. A usable cached copy wins; a copy beside the
// executable (its folder, or "../Resources" of it) is first copied into the
// cache; the system's copy is used where it lies. A candidate counts only
// when `load` succeeds with it, so the detector ends up holding the model
// returned. Errors: those of the cache folder, "copying bundled face model to
// {path}", "face model not found".
using FaceModelLoader = std::function<bool(const std::filesystem::path& model)>;
base::Result<std::filesystem::path> find_face_model(const FaceModelLoader& load);

}  // namespace tv
