#pragma once
// Finding and opening the face cascade module (the only part of the program
// that needs OpenCV), once per process, when a face phase first needs it.

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "media/analysis/face_cascade_api.h"

namespace tv {

inline constexpr const char* kFaceModuleName = "tessarvolde-face-cascade.so";
// A module file to use instead of the usual places.
inline constexpr const char* kFaceModuleEnv = "TESSARVOLDE_FACE_MODULE";

struct FaceModule {
  TvFaceCascadeLoad load = nullptr;
  TvFaceCascadeBest best = nullptr;
  TvFaceCascadeFree free = nullptr;
};

// Where to look, in order: `env_path` alone when set; else beside the
// executable (the build folder), in "../lib/tessarvolde" of it (an install),
// and in the folder the build put it (the build tree's other programs: tests
// and benchmarks).
std::vector<std::filesystem::path> face_module_candidates(
    const std::optional<std::string>& env_path, const std::optional<std::filesystem::path>& exe_dir,
    const std::filesystem::path& build_dir);

// Opens the first candidate that exists. The module stays loaded. Errors:
// "face detector module not found (looked in {paths})", "face detector module
// {path} could not be opened: {why}", "face detector module {path} lacks {symbol}".
base::Result<FaceModule> open_face_module(const std::vector<std::filesystem::path>& candidates);

// The process's module, opened at the first call from the usual places; a
// failure is kept too (it is the installation's, and is reported each time).
const base::Result<FaceModule>& face_module();

}  // namespace tv
