#pragma once
// The media files made once per build for these tests (see
// fixtures/make_media_fixtures.sh): copy one into a test's own folder before
// changing anything beside it.

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>

#include "base/process.h"

namespace media_fixtures {

namespace fs = std::filesystem;

inline fs::path path(const std::string& name) {
  return fs::path(TV_MEDIA_FIXTURES) / name;
}

// Copies a fixture to `to` (parents created) and returns `to`.
inline fs::path copy(const std::string& name, const fs::path& to) {
  fs::create_directories(to.parent_path());
  fs::copy_file(path(name), to, fs::copy_options::overwrite_existing);
  return to;
}

// The real ffmpeg, found before a test puts a fake one first on PATH.
inline std::string real_ffmpeg() {
  static const std::string found = base::find_program("ffmpeg").value_or("ffmpeg");
  return found;
}

}  // namespace media_fixtures

namespace media_fixtures {

// Sets an environment variable for the scope's lifetime.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

}  // namespace media_fixtures

#include "media/library/video_info.h"

namespace media_fixtures {

// A video folder "<root>/<name>/<name>.<ext>" holding a copy of a fixture and
// an info.json with the given stages (by default all pending but the
// download). Returns the video's path.
inline fs::path add_video_folder(const fs::path& root, const std::string& name,
                                 const std::string& fixture,
                                 const tv::ImportStatus& status = {}) {
  const std::string ext = fs::path(fixture).extension().string();
  const fs::path video = copy(fixture, root / name / (name + ext));
  tv::VideoInfo info;
  info.uuid = name;
  info.original_filename = fixture;
  info.imported_at_unix = 1;
  info.import_status = status;
  (void)tv::write_video_info(video, info);
  return video;
}

}  // namespace media_fixtures

#include <chrono>
#include <functional>
#include <thread>

#include "support/testsupport.h"

namespace media_fixtures {

// Waits (with a generous deadline) for a condition another thread brings about.
inline bool eventually(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// An ffmpeg that only says it has started and then waits for a minute, so a
// test can stop a job while its child runs.
class StalledFfmpeg {
 public:
  explicit StalledFfmpeg(const fs::path& dir)
      : marker_(dir / "ffmpeg-started"),
        script_(dir / "stalled-ffmpeg"),
        env_("TESSARVOLDE_FFMPEG", script_.string()) {
    testsupport::write_text(script_, "#!/bin/sh\ntouch '" + marker_.string() + "'\nexec sleep 60\n");
    fs::permissions(script_, fs::perms::owner_all);
  }
  bool wait_started() const {
    return eventually([&] { return fs::exists(marker_); });
  }

 private:
  fs::path marker_;
  fs::path script_;
  ScopedEnv env_;
};

}  // namespace media_fixtures
