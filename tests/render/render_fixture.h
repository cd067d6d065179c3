#pragma once
// A temporary HOME with a workspace, the real render helper and media made
// with ffmpeg for the renders that run under Xvfb.

#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "app/workspaces.h"
#include "base/process.h"
#include "render/overlay_pass.h"
#include "support/media_cache.h"
#include "support/testsupport.h"

namespace tv::render::testing {

namespace fs = std::filesystem;

inline constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
inline constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";

inline bool have_display() {
  return std::getenv("DISPLAY") != nullptr;
}

// Runs a command to its end and returns its stdout; fails the test otherwise.
inline std::string run_ok(std::vector<std::string> argv) {
  base::RunOptions opts;
  opts.argv = std::move(argv);
  auto r = base::run(opts);
  EXPECT_TRUE(r.ok() && r->success()) << opts.argv[0] << ": " << (r.ok() ? r->err : "not started");
  return r.ok() ? r->out : std::string();
}

// A flat dark-blue picture (so any drawn pixel stands out) with a tone.
// Several tests share a recipe: it is made once per build and copied.
inline fs::path make_flat_video(const fs::path& out, int w, int h, double secs, bool audio = true) {
  fs::create_directories(out.parent_path());
  std::vector<std::string> argv = {"ffmpeg",
                                   "-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-f",
                                   "lavfi",
                                   "-i",
                                   "color=c=0x102040:s=" + std::to_string(w) + "x" +
                                       std::to_string(h) + ":r=30:d=" + std::to_string(secs)};
  if (audio) {
    argv.insert(argv.end(),
                {"-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=48000:duration=" + std::to_string(secs)});
  }
  argv.insert(argv.end(), {"-c:v", "libx264", "-pix_fmt", "yuv420p", "-preset", "ultrafast"});
  if (audio) argv.insert(argv.end(), {"-c:a", "aac", "-shortest"});
  std::string recipe;
  for (const auto& a : argv) recipe += a + '\0';
  if (testsupport::media_cache::copy_out(recipe, out)) return out;
  base::RunOptions opts;
  opts.argv = std::move(argv);
  opts.argv.push_back(out.string());
  auto r = base::run(opts);
  const bool made = r.ok() && r->success();
  EXPECT_TRUE(made) << "ffmpeg: " << (r.ok() ? r->err : "not started");
  if (made) testsupport::media_cache::keep(recipe, out);
  return out;
}

class RenderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!have_display()) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    workspace_ = create_default_workspace();
    ::setenv("TESSARVOLDE_RENDER_HELPER", TV_RENDER_HELPER_PATH, 1);
    // As many renderers as a machine with the cores this test may use would
    // start: the processors online count every core of the host, and a run
    // confined to two of eight would start four web engines a render.
    set_helper_count_for_testing(helper_count(usable_cpus()));
  }
  void TearDown() override {
    set_helper_count_for_testing(std::nullopt);
    ::unsetenv("TESSARVOLDE_RENDER_HELPER");
  }

  static unsigned usable_cpus() {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return online_cpus();
    return static_cast<unsigned>(CPU_COUNT(&allowed));
  }

  fs::path source_path() const {
    return *workspace_dir() / "original-videos" / kVideo / (std::string(kVideo) + ".mp4");
  }
  fs::path clip_folder() const { return *workspace_dir() / "clips" / kVideo / kClip; }

  testsupport::TempHome home_;
  std::string workspace_;
};

}  // namespace tv::render::testing
