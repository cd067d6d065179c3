// Clip titles: the excerpt and the prompt per language, batches of at most
// five calls at the backend, and the save step that re-reads clip.json so a
// trim made meanwhile survives and a deleted clip stays deleted.

#include "clips/titles/clip_titles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "base/unicode.h"
#include "clips/subtitles_file.h"
#include "clips/titles/clip_title_prompts.h"
#include "clips/clips_fixture.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// The limit counts characters, not bytes. The accented text is 6000 bytes but only 3000
// characters, so it goes out whole; a limit in bytes would cut it.
TEST(ClipTitleText, ExcerptOfFourThousandCharacters) {
  std::string wide;
  for (int i = 0; i < 3000; ++i) wide += "\u00e9";  // 6000 bytes
  const struct {
    std::string text;
    std::size_t sent_chars;
  } cases[] = {
      {std::string(4000, 'a'), 4000},
      {std::string(4000, 'a') + "Z", 4000},
      {wide, 3000},
  };
  for (const auto& c : cases) {
    const std::string user = clip_title_user_text(c.text, std::nullopt);
    EXPECT_EQ(user.find("{transcript}"), std::string::npos);
    const std::string excerpt(base::text::take_chars(c.text, c.sent_chars));
    // Guards the subtraction below: the sizes are unsigned, so a shorter user text would wrap
    // around to a huge position. The comparison itself shows that the excerpt is the last thing in
    // the prompt.
    ASSERT_GE(user.size(), excerpt.size());
    EXPECT_EQ(user.substr(user.size() - excerpt.size()), excerpt);
    // "Z" is character 4001 in the second row and must be cut off. The check works only as long as
    // the prompt's own wording has no capital Z.
    EXPECT_EQ(user.find('Z'), std::string::npos);
  }
}

// Upper case, three-letter codes and regional forms all get the English prompt, as does a missing
// language. The label in front of the transcript tells which prompt was picked.
TEST(ClipTitleText, OnlyExactTwoLetterCodesPickATranslatedPrompt) {
  const std::pair<std::optional<std::string>, const char*> cases[] = {
      {"fr", "Transcription :"}, {"de", "Transkript:"},   {"es", "Transcripci\u00f3n:"},
      {"FR", "Transcript:"},     {"fra", "Transcript:"},  {"fr-CA", "Transcript:"},
      {std::nullopt, "Transcript:"}, {"en", "Transcript:"},
  };
  for (const auto& [lang, label] : cases) {
    const std::string user = clip_title_user_text("hello there", lang);
    EXPECT_NE(user.find(std::string(label) + "\nhello there"), std::string::npos)
        << lang.value_or("none");
  }
}

class ClipTitles : public testing_support::WorkspaceTest {
 protected:
  // Prepares a video whose info says French, which is why the tests below expect the French prompt
  // although the clips' texts are English.
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
    video_ = *original_videos_dir() / "vid" / "vid.mp4";
    testsupport::write_text(video_, "video");
    VideoInfo info;
    info.uuid = "vid";
    info.language = "fr";
    ASSERT_TRUE(write_video_info(video_, info).ok());
  }

  // Makes n clips of five seconds, starting one second apart. The number in each text lets a
  // scripted reply pick out a single clip.
  std::vector<Clip> make_clips(int n) {
    std::vector<Clip> out;
    for (int i = 0; i < n; ++i) {
      auto c = create_clip(video_, "vid", 0, 1, i * 1000, i * 1000 + 5000,
                           "clip number " + std::to_string(i) + " talks about gardens");
      EXPECT_TRUE(c.ok()) << c.error().chain();
      out.push_back(*c);
    }
    return out;
  }

  fs::path clip_json(const Clip& c) { return *clip_dir_path("vid", c.uuid) / "clip.json"; }

  backend_test::LocalBackend backend_;
  testing_support::FailingFfmpeg ffmpeg_;
  fs::path video_;
};

TEST_F(ClipTitles, TwelveClipsInBatchesOfFiveWithProgressForEveryClip) {
  make_clips(12);
  // The backend holds each batch's calls until five (then five, then two)
  // are in flight: the count below shows batches of five without racing a
  // clock, however slowly a loaded machine starts the calls.
  backend_.control("POST", "/_control/llm-gather",
                   Json{{"feature", "clip-title"}, {"groups", Json::array({5, 5, 2})}});
  // Two calls fail: their clips stay untitled but still count.
  backend_.control("POST", "/_control/llm-script",
                   Json{{"feature", "clip-title"}, {"contains", "number 3 "}, {"status", 500}});
  backend_.control("POST", "/_control/llm-script",
                   Json{{"feature", "clip-title"}, {"contains", "number 7 "}, {"status", 500}});
  std::vector<std::pair<std::uint64_t, std::uint64_t>> progress;
  generate_for_video("vid", [&](auto done, auto total) { progress.emplace_back(done, total); });

  // Thirteen entries, 0 to 12: one report comes before any title is done and then one per clip,
  // whether its call worked or not.
  std::vector<std::pair<std::uint64_t, std::uint64_t>> expected;
  for (std::uint64_t i = 0; i <= 12; ++i) expected.emplace_back(i, 12);
  EXPECT_EQ(progress, expected);
  const Json stats = backend_.control("GET", "/_control/llm-stats");
  // Twelve calls for twelve clips also shows that a call answered with 500 is not repeated within
  // the same run.
  EXPECT_EQ(stats["clip-title"]["calls"], 12);
  EXPECT_EQ(stats["clip-title"]["peak_in_flight"], 5);
  int titled = 0;
  for (const auto& c : list_clips("vid")) titled += c.title.has_value();
  EXPECT_EQ(titled, 10);
  EXPECT_FALSE(all_clips_titled("vid"));
  // The video's language picked the French prompt, as the call log records.
  const auto rows = parse_log_rows(testsupport::read_text(*local_log_path("logs.json"))).rows;
  std::size_t french = 0;
  for (const auto& row : rows) french += row.value("prompt", "") == "clip_title_fr";
  // All twelve calls are in the log, including the two that failed.
  EXPECT_EQ(french, 12u);

  // A second pass only asks for the two that are missing.
  progress.clear();
  generate_for_video("vid", [&](auto done, auto total) { progress.emplace_back(done, total); });
  // The total counts only the clips still without a title, so it starts at 0 of 2. The scripted
  // failures are used up by now and both calls succeed.
  EXPECT_EQ(progress.front(), (std::pair<std::uint64_t, std::uint64_t>{0, 2}));
  EXPECT_TRUE(all_clips_titled("vid"));
  progress.clear();
  generate_for_video("vid", [&](auto done, auto total) { progress.emplace_back(done, total); });
  // With nothing left to do there is still one report, 0 of 0, so a caller waiting for progress
  // hears something.
  EXPECT_EQ(progress, (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
  // 12 calls in the first pass, 2 in the second and none in the third.
  EXPECT_EQ(backend_.control("GET", "/_control/llm-stats")["clip-title"]["calls"], 14);
}

TEST_F(ClipTitles, ATrimDuringTitlingSurvivesAndADeletedClipStaysDeleted) {
  auto clips = make_clips(2);
  testsupport::DiagCapture diag;
  // Both changes land after the clips were listed and before any title is saved.
  generate_for_video("vid", [&](auto done, auto) {
    // Progress is reported with done at 0 once, after the clips are listed and before the first
    // title is saved. Acting on that report alone makes the two changes land exactly in between.
    if (done != 0) return;
    // Reading, changing and writing clip.json must happen under this lock, or a save running at
    // the same time could undo the change.
    std::lock_guard lock(CLIP_JSON_LOCK);
    Clip trimmed = *parse_clip(testsupport::read_text(clip_json(clips[0])));
    trimmed.start_ms = 250;
    trimmed.end_ms = 4750;
    testsupport::write_text(clip_json(clips[0]), serialize_clip(trimmed));
    fs::remove_all(clip_json(clips[1]).parent_path());
  });
  // New bounds together with a title show that the save added the title to the file as it was
  // then, not to the copy listed at the start.
  const Clip kept = *parse_clip(testsupport::read_text(clip_json(clips[0])));
  EXPECT_EQ(kept.start_ms, 250);
  EXPECT_EQ(kept.end_ms, 4750);
  EXPECT_TRUE(kept.title.has_value());
  EXPECT_FALSE(fs::exists(clip_json(clips[1]).parent_path()));
  // The save fails while reading the deleted clip and logs it. Writing without that read could
  // bring the folder back.
  EXPECT_TRUE(diag.contains("[clip-title] save err: read " + clip_json(clips[1]).string()));
}

TEST_F(ClipTitles, TheResumedStageIsDoneOnlyWhenEveryClipHasATitle) {
  // Runs the stage to its end and returns its reports. The sender is moved into the stage, so it
  // is gone when the stage has finished and the receiving loop can end.
  const auto run_stage = [&] {
    auto progress = base::make_sender_channel<std::pair<std::uint64_t, std::uint64_t>>();
    run_clip_titles_stage("vid", video_, std::move(progress.sender));
    std::vector<std::pair<std::uint64_t, std::uint64_t>> seen;
    while (auto p = progress.receiver->recv()) seen.push_back(*p);  // ends when the sender is dropped
    return seen;
  };
  // No clips: no call, the stage left as it was.
  EXPECT_EQ(run_stage(), (std::vector<std::pair<std::uint64_t, std::uint64_t>>{{0, 0}}));
  EXPECT_TRUE(read_video_info(video_)->import_status.clip_titles.is_pending());
  EXPECT_TRUE(backend_.requests_to("/api/llm/chat").empty());

  make_clips(2);
  // One failing answer leaves one of the two clips untitled, which is enough to keep the stage
  // pending, so that it is taken up again later.
  backend_.script("POST", "/api/llm/chat", {500, "down"});
  run_stage();
  EXPECT_TRUE(read_video_info(video_)->import_status.clip_titles.is_pending());
  // The second run needs a title only for the clip that failed; once it has one, the stage is
  // marked as done.
  run_stage();
  EXPECT_EQ(read_video_info(video_)->import_status.clip_titles, StepStatus::done());
}

TEST_F(ClipTitles, RetitleAsksOnlyForAClipWithoutATitle) {
  auto clips = make_clips(1);
  auto first = retitle_clip("vid", clips[0].uuid);
  ASSERT_TRUE(first && first->title);
  // Counted after the first title, so an equal count later means that the second call returned the
  // stored title without asking the model.
  const auto calls = backend_.requests_to("/api/llm/chat").size();
  auto again = retitle_clip("vid", clips[0].uuid);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->title, first->title);
  EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), calls);
  // An unknown clip gives an empty result, and no folder is created for it.
  EXPECT_FALSE(retitle_clip("vid", "no-such-clip"));
  EXPECT_FALSE(fs::exists(*clip_dir_path("vid", "no-such-clip")));
}

TEST_F(ClipTitles, TheBuiltInModelTitlesEachClipByWhatItIsAbout) {
  // Speech as the recogniser writes it; the video's prompt is the French one.
  const std::pair<std::string, std::string> spoken[] = {
      {"so um today we look at solar panels on the roof you know solar panels turn light into "
       "power and the inverter turns that power into house current",
       "Solar Panels"},
      {"and then the sourdough bread needs a starter so you feed the sourdough starter flour and "
       "water every day before the sourdough bread goes in the oven",
       "Sourdough"},
  };
  for (const auto& [text, subject] : spoken)
    ASSERT_TRUE(create_clip(video_, "vid", 0, 1, 0, 5000, text).ok());
  // An empty callback is allowed; titling works the same without anyone listening.
  generate_for_video("vid", {});
  std::set<std::string> titles;
  for (const auto& clip : list_clips("vid")) {
    ASSERT_TRUE(clip.title) << clip.text;
    // Finds the expected subject by the clip's text, so the test does not depend on the order in
    // which clips are listed. It needs the text to be stored unchanged, since the result is
    // dereferenced at once.
    const auto& [text, subject] = *std::find_if(
        std::begin(spoken), std::end(spoken), [&](const auto& s) { return s.first == clip.text; });
    EXPECT_NE(clip.title->find(subject), std::string::npos) << *clip.title;
    // Seven words is the most a title may have here, and the subject must appear in it with its
    // capitals.
    EXPECT_LE(base::text::split_white_space(*clip.title).size(), 7u) << *clip.title;
    titles.insert(*clip.title);
  }
  // The set drops duplicates, so two entries mean that each clip got a title of its own.
  EXPECT_EQ(titles.size(), 2u);
}

}  // namespace
}  // namespace tv
