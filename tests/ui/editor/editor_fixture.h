#pragma once
// The clip editor mounted over the root's cells in a signed-in workspace: one
// video with a clip, its records written as the import leaves them, the
// native player replaced by a recording of its wishes.

#include <chrono>
#include <filesystem>
#include <thread>
#include <optional>
#include <string>

#include "app/record_writes.h"
#include "clips/clip_params.h"
#include "clips/subtitles_file.h"
#include "clips/titles/clip_titles.h"
#include "media/transcript_file.h"
#include "ui/library/library_fixture.h"
#include "ui/player/player_fakes.h"
#include "ui/editor/clip_editor.h"

namespace tv::testing {

// Polls `done` until it holds or the (scaled) bound passes: for work handed
// to the blocking pool.
template <class F>
bool poll_until(F done, int bound_ms = 5000) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(testsupport::wait_bound_ms(bound_ms));
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return true;
}

class EditorFixture : public LibraryFixture {
 protected:
  static constexpr const char* kVideoUuid = "0b7d8a52-6f0e-4c1e-9a7b-5d2f3e4a1b2c";
  static constexpr const char* kClipUuid = "0b7d8a52-1111-4111-8111-000000000000";

  void SetUp() override {
    LibraryFixture::SetUp();
    FixtureVideo v(kVideoUuid, "Talk");
    v.duration = 60.0;
    v.size = {1920, 1080};
    video_ = add_video(v);
    clip_ = add_clip(kVideoUuid, kClipUuid, 0, std::string("First clip"));
    clip_.start_ms = 1000;
    clip_.end_ms = 9000;
    testsupport::write_text(clip_folder() / "clip.json", serialize_clip(clip_));
  }

  fs::path clip_folder() const { return ws_ / "clips" / kVideoUuid / kClipUuid; }
  void write_params(const ClipParameters& p) {
    ASSERT_TRUE(write_clip_params(kVideoUuid, kClipUuid, p).ok());
  }
  void write_subtitles(const SubtitlesFile& f, std::optional<std::string> lang = std::nullopt) {
    ASSERT_TRUE(write_subtitles_file(kVideoUuid, kClipUuid, lang, f).ok());
  }

  // Transcript words of one second each from 0 s: "w0", "w1", …
  void write_transcript(int words) {
    base::json::Json list = base::json::Json::array();
    for (int i = 0; i < words; ++i)
      list.push_back({{"w", "w" + std::to_string(i)}, {"s", i * 1000}, {"e", i * 1000 + 900}});
    fs::create_directories(transcript_json_path(video_).parent_path());
    testsupport::write_text(transcript_json_path(video_), base::json::Json{{"words", list}}.dump());
  }
  // The channel of the script whose source holds `marker` (a window key).
  int eval_with(std::string_view marker) {
    int found = -1;
    for (int id : host_.eval_ids())
      if (host_.eval_source(id).find(marker) != std::string::npos) found = id;
    EXPECT_GE(found, 0) << "no script with " << marker;
    return found;
  }
  Clip clip_on_disk() {
    wait_for_record_writes(clip_folder() / "clip.json");
    return parse_clip(testsupport::read_text(clip_folder() / "clip.json")).value();
  }

  void open_editor() {
    mount(clip_editor_pane, [this](RootCells& c) { c.open_clip.set(OpenClip{video_, clip_}); });
  }

  RecordingWishes wishes_;
  fs::path video_;
  Clip clip_;
};

}  // namespace tv::testing
