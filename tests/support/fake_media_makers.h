#pragma once
// Stand-ins for the analysis code's cover, thumbnail and rounding functions,
// for tests whose fixture videos are no real videos or where ffmpeg must
// fail: the same rules for paths, a small file for each image, rounding to 6
// decimals. Each records what it made.

#include <cmath>
#include <mutex>
#include <string>
#include <vector>

#include "media/startup/media_makers.h"
#include "support/testsupport.h"

namespace testsupport {

class FakeMediaMakers {
 public:
  tv::MediaMakers makers() {
    tv::MediaMakers m;
    m.video_cover_path = [](const fs::path& video) {
      return video.parent_path() / (video.stem().string() + "-cover.webp");
    };
    m.extract_video_cover = [this](const fs::path& video) -> base::Status {
      record("cover " + video.filename().string());
      if (fail_covers) return base::Error("ffmpeg cover extract failed (tried libwebp + mjpeg)");
      write_text(video.parent_path() / (video.stem().string() + "-cover.webp"), "webp");
      return base::ok_status();
    };
    m.scene_thumb_path = [](const fs::path& video, std::size_t index) {
      return video.parent_path() / "metadata" / "thumbs" /
             ("scene_" + std::to_string(index) + ".webp");
    };
    m.extract_scene_thumb = [this](const fs::path&, const fs::path& thumb,
                                   double secs) -> base::Status {
      record("thumb " + thumb.filename().string() + " at " + std::to_string(secs));
      write_text(thumb, "webp");
      return base::ok_status();
    };
    m.round_scene_report = [](const tv::SceneReport& r) {
      auto round6 = [](double v) { return std::round(v * 1e6) / 1e6; };
      tv::SceneReport out = r;
      out.schema_version = 2;
      out.duration = round6(r.duration);
      for (auto& s : out.scenes) s.start = round6(s.start);
      return out;
    };
    return m;
  }

  std::vector<std::string> made() const {
    std::lock_guard lk(mu_);
    return made_;
  }

  bool fail_covers = false;

 private:
  void record(std::string what) {
    std::lock_guard lk(mu_);
    made_.push_back(std::move(what));
  }
  mutable std::mutex mu_;
  std::vector<std::string> made_;
};

}  // namespace testsupport
