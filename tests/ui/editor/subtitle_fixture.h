#pragma once
// What the subtitle editor tests share: a home with a current workspace, one
// clip's folder, its subtitle files, and a headless page on a virtual clock.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/record_writes.h"
#include "app/workspaces.h"
#include "clips/subtitles_file.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"

namespace tv::subtitle_test {

namespace fs = std::filesystem;

inline constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
inline constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";

using Lines = std::vector<std::vector<std::string>>;

// Words named by their texts, 100 ms each, one after another.
inline SubtitlesFile lines_of(const Lines& lines) {
  SubtitlesFile f;
  std::uint64_t t = 0;
  for (const auto& l : lines) {
    f.lines.emplace_back();
    for (const auto& x : l) {
      f.lines.back().words.push_back({t, t + 100, x, false});
      t += 100;
    }
  }
  return f;
}

inline Lines texts(const SubtitlesFile& f) {
  Lines out;
  for (const auto& l : f.lines) {
    out.emplace_back();
    for (const auto& x : l.words) out.back().push_back(x.text);
  }
  return out;
}

class EditorTest : public ::testing::Test {
 protected:
  EditorTest() : workspace_id_(create_default_workspace()) {
    target_ = SubtitleEditTarget{kVideo, kClip, rx::Signal<SubtitlesFile>{},
                                 rx::Signal<LanguageCode>{}};
  }
  // Queued saves land before the home goes.
  ~EditorTest() override { (void)drain_record_writes(std::chrono::seconds(30)); }

  fs::path clip_folder() const { return *workspace_dir() / "clips" / kVideo / kClip; }
  // The file of a language as it is on disk; nothing when missing.
  std::optional<SubtitlesFile> on_disk(std::optional<std::string> lang = std::nullopt) const {
    return read_subtitles_file(kVideo, kClip,
                               lang ? std::optional<std::string_view>(*lang) : std::nullopt);
  }
  void put(const SubtitlesFile& f, std::optional<std::string> lang = std::nullopt) {
    ASSERT_TRUE(write_subtitles_file(kVideo, kClip,
                                     lang ? std::optional<std::string_view>(*lang) : std::nullopt, f)
                    .ok());
  }
  std::string text_of(std::string_view selector) {
    return rx::headless::text_content(host_.get(selector));
  }

  testsupport::TempHome home_;
  std::string workspace_id_;
  rx::headless::HeadlessHost host_;
  SubtitleEditTarget target_;
};

}  // namespace tv::subtitle_test
