#pragma once
// A temporary HOME with a current workspace, and small file helpers for the
// clip record tests.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "app/record_writes.h"
#include "app/workspaces.h"
#include "support/testsupport.h"

namespace tv::testing_support {

namespace fs = std::filesystem;

inline constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
inline constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";

class WorkspaceTest : public ::testing::Test {
 protected:
  WorkspaceTest() : workspace_id_(create_default_workspace()) {}
  // Queued saves land before the home goes.
  ~WorkspaceTest() override { (void)drain_record_writes(std::chrono::seconds(30)); }

  fs::path workspace() const { return *workspace_dir(); }
  fs::path clip_folder(const std::string& video = kVideo, const std::string& clip = kClip) const {
    return workspace() / "clips" / video / clip;
  }

  testsupport::TempHome home_;
  std::string workspace_id_;
};

// An ffmpeg on PATH that fails at once, for tests whose video is a stand-in
// file: each clip's cover fails with any ffmpeg, and the real one first loads
// all its codecs (two tries for each clip made). Declared after a local
// backend, so the backend keeps the real one.
struct FailingFfmpeg {
  FailingFfmpeg() { tools.add_script("ffmpeg", "exit 1"); }
  testsupport::FakeTools tools;
};

// Hidden siblings a damaged file was kept aside as.
inline int damaged_copies(const fs::path& file) {
  int n = 0;
  const std::string prefix = "." + file.filename().string() + ".damaged-";
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().rfind(prefix, 0) == 0) ++n;
  return n;
}

inline std::string golden(const std::string& name) {
  return testsupport::read_text(fs::path(TV_CLIPS_TEST_DIR) / "golden" / name);
}

}  // namespace tv::testing_support
