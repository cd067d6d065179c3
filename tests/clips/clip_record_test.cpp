#include "clips/clip_record.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/encoding.h"
#include "base/process.h"
#include "clips/clip_params.h"
#include "clips_fixture.h"

namespace tv {
namespace {

using testing_support::kClip;
using testing_support::kVideo;
using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kVideo2 = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
constexpr const char* kClip2 = "9b2f3c4d-1a2b-4c3d-9e8f-0a1b2c3d4e5f";

// The extra text is pasted straight after the creation time, so it must begin with a comma, as in
// `, "title": ""`. Nothing is escaped, so ids containing quotes would break the JSON.
std::string clip_json(const std::string& uuid, const std::string& video, std::uint64_t created,
                      const std::string& extra = "") {
  return R"({"uuid": ")" + uuid + R"(", "video_uuid": ")" + video +
         R"(", "start_word": 0, "end_word": 3, "start_ms": 0, "end_ms": 1000, "text": "t", )" +
         R"("created_at_unix": )" + std::to_string(created) + extra + "}";
}

class ClipRecordTest : public testing_support::WorkspaceTest {
 protected:
  // A path set in the developer's shell would otherwise decide which ffmpeg runs and bypass the
  // scripted tools.
  ClipRecordTest() { unsetenv("TESSARVOLDE_FFMPEG"); }

  fs::path videos() const { return workspace() / "original-videos"; }
  void write_info(const std::string& video, const std::string& json) {
    write_text(videos() / video / "info.json", json);
  }
  // The state is pasted between quotes without escaping, which lets a caller close the string and
  // add fields. Passing `skipped", "reason": "none` gives {"state": "skipped", "reason": "none"}.
  static std::string finished_info(const std::string& video, const std::string& scenes_state) {
    return R"({"uuid": ")" + video + R"(", "original_filename": "a.mp4", "imported_at_unix": 1,
      "import_status": {"downloading": {"state": "done"}, "scenes": {"state": ")" +
           scenes_state + R"("}, "faces": {"state": "done"}, "transcribing": {"state": "done"},
      "clips": {"state": "done"}, "clip_titles": {"state": "skipped", "reason": "x"}}})";
  }
};

TEST(ClipJson, ReaderTable) {
  const std::string base_fields =
      R"("uuid": "u", "video_uuid": "v", "start_word": 1, "end_word": 2, "start_ms": -5, )"
      R"("end_ms": 10, "text": "t")";
  struct Case {
    const char* what;
    std::string text;
    bool readable;
  };
  // The accepted rows show that unknown keys such as "x" are tolerated and title may be null. The
  // rejected rows change one thing each: a missing or repeated key, a negative word index, a
  // fraction, a null text, or a cut-off end.
  const std::vector<Case> cases = {
      {"complete", "{" + base_fields + R"(, "created_at_unix": 3, "title": "T", "x": [1]})", true},
      {"null title", "{" + base_fields + R"(, "created_at_unix": 3, "title": null})", true},
      {"no created_at", "{" + base_fields + "}", false},
      {"negative word",
       R"({"uuid": "u", "video_uuid": "v", "start_word": -1, "end_word": 2, "start_ms": 0, "end_ms": 10, "text": "t", "created_at_unix": 3})",
       false},
      {"fractional ms",
       R"({"uuid": "u", "video_uuid": "v", "start_word": 1, "end_word": 2, "start_ms": 0.5, "end_ms": 10, "text": "t", "created_at_unix": 3})",
       false},
      {"null text",
       R"({"uuid": "u", "video_uuid": "v", "start_word": 1, "end_word": 2, "start_ms": 0, "end_ms": 10, "text": null, "created_at_unix": 3})",
       false},
      {"duplicate", "{" + base_fields + R"(, "created_at_unix": 3, "created_at_unix": 3})", false},
      {"truncated", "{" + base_fields, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(parse_clip(c.text).ok(), c.readable);
  }
  EXPECT_EQ(parse_clip(cases[1].text)->title, std::nullopt);

  Clip c = *parse_clip(cases[0].text);
  // The modification time is not part of the stored record: parsing leaves it at 0, and the 99 set
  // below must not appear in the output. An unset title is left out entirely, not written as null.
  EXPECT_EQ(c.modified_at_unix, 0u);
  c.modified_at_unix = 99;
  c.title.reset();
  EXPECT_EQ(serialize_clip(c), R"({
  "uuid": "u",
  "video_uuid": "v",
  "start_word": 1,
  "end_word": 2,
  "start_ms": -5,
  "end_ms": 10,
  "text": "t",
  "created_at_unix": 3
})");
}

TEST_F(ClipRecordTest, ListingsSkipBadFoldersAndSortNewestFirst) {
  // Listing a video without clips also creates its folder, which the next line relies on.
  EXPECT_TRUE(list_clips(kVideo).empty());
  EXPECT_TRUE(fs::is_directory(workspace() / "clips" / kVideo));

  const fs::path clips = workspace() / "clips" / kVideo;
  const std::vector<std::string> ids = {"c1", "c2", "c3", "c4"};
  write_text(clips / "c1" / "clip.json", clip_json("c1", kVideo, 10));
  write_text(clips / "c2" / "clip.json", clip_json("c2", kVideo, 30));
  write_text(clips / "c3" / "clip.json", clip_json("c3", kVideo, 10));
  write_text(clips / "c4" / "clip.json", clip_json("c4", kVideo, 10));
  // A folder without a record, a record lacking fields and a loose file are all passed over
  // without a message, as the empty capture at the end confirms.
  fs::create_directories(clips / "empty");
  write_text(clips / "broken" / "clip.json", R"({"uuid": "b"})");
  write_text(clips / "stray.json", "{}");
  // A clip's stored ids are not compared with the folders it sits in.
  write_text(clips / "moved" / "clip.json", clip_json("elsewhere", kVideo2, 5));

  // Equal creation times keep the folder listing's order.
  std::vector<std::string> listed_order;
  // Directory order is unspecified, so the test learns it from the file system. The length check
  // picks out c1 to c4, because the other entries have longer names.
  for (const auto& e : fs::directory_iterator(clips))
    if (e.path().filename().string().size() == 2) listed_order.push_back(e.path().filename());
  // c2 comes first with time 30, then c1, c3 and c4, tied at 10, in directory order, and last the
  // record with time 5.
  std::vector<std::string> expected = {"c2"};
  for (const auto& id : listed_order)
    if (id != "c2") expected.push_back(id);
  expected.push_back("elsewhere");

  testsupport::DiagCapture diag;
  const auto listed = list_clips(kVideo);
  std::vector<std::string> got;
  for (const auto& c : listed) got.push_back(c.uuid);
  EXPECT_EQ(got, expected);
  EXPECT_TRUE(diag.lines().empty());
  // The planted JSON holds no modification time, so the listing itself must have filled it in. The
  // bound corresponds to a date in 2001, enough to tell a real Unix time from 0.
  EXPECT_GT(listed[0].modified_at_unix, 1'000'000'000u);
}

TEST_F(ClipRecordTest, ReadyClipsNeedAFinishedImport) {
  const std::string pending_video = "11111111-2222-4333-8444-555555555555";
  write_text(workspace() / "clips" / kVideo / "a" / "clip.json", clip_json("a", kVideo, 5));
  write_text(workspace() / "clips" / kVideo2 / "b" / "clip.json", clip_json("b", kVideo2, 7));
  // This clip and the one without info.json have the highest creation time, 9, so either would
  // head the result if the import check let it through.
  write_text(workspace() / "clips" / pending_video / "c" / "clip.json",
             clip_json("c", pending_video, 9));
  write_text(workspace() / "clips" / "no-info" / "d" / "clip.json", clip_json("d", "no-info", 9));
  write_info(kVideo, finished_info(kVideo, "done"));
  // A skipped step counts as finished just like a completed one.
  write_info(kVideo2, finished_info(kVideo2, "skipped\", \"reason\": \"none"));
  write_info(pending_video, finished_info(pending_video, "pending"));

  std::vector<std::string> got;
  for (const auto& c : list_ready_clips()) got.push_back(c.uuid);
  // The order runs across videos: b was created at 7 and a at 5.
  EXPECT_EQ(got, (std::vector<std::string>{"b", "a"}));
}

TEST_F(ClipRecordTest, AllClipsTitled) {
  // A video without clips is not considered titled, although "every clip has a title" would hold
  // trivially.
  EXPECT_FALSE(all_clips_titled(kVideo));
  // An empty title is enough; what counts is that the key is there, as the second clip without it
  // shows.
  write_text(workspace() / "clips" / kVideo / "a" / "clip.json",
             clip_json("a", kVideo, 5, R"(, "title": "")"));
  EXPECT_TRUE(all_clips_titled(kVideo));
  write_text(workspace() / "clips" / kVideo / "b" / "clip.json", clip_json("b", kVideo, 5));
  EXPECT_FALSE(all_clips_titled(kVideo));
}

TEST_F(ClipRecordTest, VideoPathForUuid) {
  EXPECT_EQ(video_path_for_uuid(kVideo), std::nullopt);
  write_info(kVideo,
             R"({"uuid": "x", "original_filename": "a", "imported_at_unix": 1, "ext": "mov"})");
  EXPECT_EQ(video_path_for_uuid(kVideo), std::nullopt);  // no video_bytes
  write_info(
      kVideo,
      R"({"uuid": "x", "original_filename": "a", "imported_at_unix": 1, "ext": "mov", "video_bytes": 5})");
  // No such file exists yet, so the path is built from the recorded extension. The name comes from
  // the id passed in, not from the "x" stored in info.json.
  EXPECT_EQ(video_path_for_uuid(kVideo), videos() / kVideo / (std::string(kVideo) + ".mov"));
  // A video actually on disk wins over the recorded extension, so mkv is returned although
  // info.json says mov.
  write_text(videos() / kVideo / (std::string(kVideo) + ".mkv"), "x");
  EXPECT_EQ(video_path_for_uuid(kVideo), videos() / kVideo / (std::string(kVideo) + ".mkv"));

  // Ids and extensions from records never lead out of the video folder.
  write_info(
      kVideo2,
      R"({"uuid": "x", "original_filename": "a", "imported_at_unix": 1, "ext": "x/../../../../etc", "video_bytes": 5})");
  EXPECT_EQ(video_path_for_uuid(kVideo2), std::nullopt);
  EXPECT_EQ(video_path_for_uuid(".."), std::nullopt);
  EXPECT_EQ(video_path_for_uuid(""), std::nullopt);
}

TEST_F(ClipRecordTest, CoverPathPrefersWebp) {
  EXPECT_EQ(clip_cover_path(kVideo, kClip), std::nullopt);
  // The file is empty and still found, so the lookup does not judge a JPEG by its size.
  write_text(clip_folder() / "cover.jpg", "");
  EXPECT_EQ(clip_cover_path(kVideo, kClip), clip_folder() / "cover.jpg");
  write_text(clip_folder() / "cover.webp", "x");
  EXPECT_EQ(clip_cover_path(kVideo, kClip), clip_folder() / "cover.webp");
}

class CreateClipTest : public ClipRecordTest {
 protected:
  void SetUp() override {
    video_ = videos() / kVideo / (std::string(kVideo) + ".mp4");
    testsupport::make_test_video(video_, {.width = 640, .height = 480, .seconds = 3.0});
  }
  // Word times are in milliseconds. The silence from 1500 to 2500, between "home." and "Bye!", is
  // what the tests use to cut off the last word or to pick a window without words.
  void write_transcript() {
    write_text(videos() / kVideo / "metadata" / "transcript.json", R"({
  "audio_duration": 3,
  "language": "en",
  "paragraphs": [],
  "text": "So, I went there and then home. Bye!",
  "transcript_id": "t1",
  "words": [
    {"e": 300, "s": 100, "w": "So,"},
    {"e": 500, "s": 350, "w": "I"},
    {"e": 700, "s": 550, "w": "went"},
    {"e": 900, "s": 750, "w": "there"},
    {"e": 1100, "s": 950, "w": "and"},
    {"e": 1300, "s": 1150, "w": "then"},
    {"e": 1500, "s": 1350, "w": "home."},
    {"e": 2900, "s": 2500, "w": "Bye!"}
  ]
})");
  }
  fs::path video_;
};

// The csv=p=0 format prints the bare number, which atoi can read. If ffprobe cannot be run, the
// result is -1, which matches no expected height.
int probe_height(const fs::path& image) {
  base::RunOptions opts;
  opts.argv = {"ffprobe",       "-v",  "error",   "-select_streams", "v:0", "-show_entries",
               "stream=height", "-of", "csv=p=0", image.string()};
  auto r = base::run(opts);
  EXPECT_TRUE(r.ok() && r->success());
  return r.ok() ? std::atoi(r->out.c_str()) : -1;
}

TEST_F(CreateClipTest, WritesRecordCoverParamsAndSubtitles) {
  write_transcript();
  testsupport::DiagCapture diag;
  // The window of 0 to 2000 ms takes in the first seven words, the last of which ends at 1500.
  // Their joined text replaces the text passed in.
  auto clip = create_clip(video_, kVideo, 0, 7, 0, 2000, "given text");
  ASSERT_TRUE(clip.ok()) << clip.error().chain();
  // GoogleTest evaluates the streamed part only on failure, when there is at least one line, so
  // indexing an empty list cannot happen.
  EXPECT_TRUE(diag.lines().empty()) << diag.lines()[0];
  EXPECT_TRUE(base::is_uuid_lower(clip->uuid));
  EXPECT_EQ(clip->text, "So, I went there and then home.");
  EXPECT_EQ(clip->title, std::nullopt);

  const fs::path folder = clip_folder(kVideo, clip->uuid);
  EXPECT_EQ(*parse_clip(read_text(folder / "clip.json")), *clip);
  EXPECT_EQ(read_text(folder / "params.json"), testing_support::golden("default_params.json"));

  auto subtitles = read_subtitles_file(kVideo, clip->uuid, std::nullopt);
  ASSERT_TRUE(subtitles);
  EXPECT_EQ(subtitles->version, 1u);
  // The seven words split into one and six because the comma ends the first line. Each word keeps
  // its transcript times, here 100 to 300.
  ASSERT_EQ(subtitles->lines.size(), 2u);
  EXPECT_EQ(subtitles->lines[0].words.size(), 1u);  // cut after "So,"
  EXPECT_EQ(subtitles->lines[0].words[0], (SubtitleWord{100, 300, "So,", false}));
  EXPECT_EQ(subtitles->lines[1].words.size(), 6u);
  EXPECT_EQ(subtitles->lines[1].words.back().text, "home.");

  ASSERT_EQ(clip_cover_path(kVideo, clip->uuid), folder / "cover.webp");
  // The test video is 480 high, so 360 proves the frame was scaled down.
  EXPECT_EQ(probe_height(folder / "cover.webp"), 360);
  EXPECT_EQ(list_clips(kVideo).size(), 1u);
}

TEST_F(CreateClipTest, EmptyWindowAndMissingTranscript) {
  write_transcript();
  // No word falls between 1600 and 2400, so the text passed in is kept. The subtitles file is
  // still written, with no lines, which differs from the missing transcript below, where there is
  // no file at all.
  auto quiet = create_clip(video_, kVideo, 0, 0, 1600, 2400, "given text");
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->text, "given text");
  auto subtitles = read_subtitles_file(kVideo, quiet->uuid, std::nullopt);
  ASSERT_TRUE(subtitles);
  EXPECT_TRUE(subtitles->lines.empty());

  fs::remove(videos() / kVideo / "metadata" / "transcript.json");
  testsupport::DiagCapture diag;
  // This window would contain words if the transcript were there. Creation still succeeds with the
  // passed text, and the missing subtitles only show up in the log.
  auto bare = create_clip(video_, kVideo, 0, 0, 0, 1000, "given text");
  ASSERT_TRUE(bare.ok());
  EXPECT_EQ(bare->text, "given text");
  const fs::path folder = clip_folder(kVideo, bare->uuid);
  EXPECT_TRUE(fs::exists(folder / "clip.json"));
  EXPECT_TRUE(fs::exists(folder / "params.json"));
  EXPECT_TRUE(fs::exists(folder / "cover.webp"));
  EXPECT_FALSE(fs::exists(folder / "subtitles.json"));
  EXPECT_TRUE(diag.contains("[clips] write subtitles sidecar err: read transcript "));
}

TEST_F(ClipRecordTest, CoverFallsBackToJpegAndThenFails) {
  testsupport::FakeTools tools;
  // The one scripted result, exit code 1, answers both the WebP and the JPEG attempt.
  tools.add("ffmpeg", {{"", "boom", 1}});
  // A cover.webp from an earlier save must not outlive a failed attempt.
  write_text(clip_folder() / "cover.webp", "old");
  auto st = extract_clip_cover("/videos/v.mp4", 1234, kVideo, kClip);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "ffmpeg clip cover extract failed (tried libwebp + mjpeg)");
  const auto calls = tools.calls("ffmpeg");
  ASSERT_EQ(calls.size(), 2u);
  const std::vector<std::string> webp_args = {"-hide_banner",
                                              "-loglevel",
                                              "error",
                                              "-ss",
                                              "1.234",
                                              "-i",
                                              "/videos/v.mp4",
                                              "-frames:v",
                                              "1",
                                              "-vf",
                                              "scale=-2:360",
                                              "-c:v",
                                              "libwebp",
                                              "-quality",
                                              "75",
                                              "-an",
                                              "-sn",
                                              "-dn",
                                              "-y",
                                              (clip_folder() / "cover.webp").string()};
  EXPECT_EQ(calls[0].argv, webp_args);
  // The JPEG command differs only in codec, quality option, quality value and output path. The
  // changes are made by position, so adding an argument before them means adjusting these indexes.
  std::vector<std::string> jpg_args = webp_args;
  jpg_args[12] = "mjpeg";
  jpg_args[13] = "-q:v";
  jpg_args[14] = "3";
  jpg_args.back() = (clip_folder() / "cover.jpg").string();
  EXPECT_EQ(calls[1].argv, jpg_args);
  EXPECT_FALSE(fs::exists(clip_folder() / "cover.webp"));
}

TEST_F(ClipRecordTest, EmptyWebpLeadsToJpeg) {
  testsupport::FakeTools tools;
  // Succeeds but writes an empty file for WebP, a real one for JPEG.
  tools.add_script("ffmpeg", R"(for last; do :; done
case "$last" in *.webp) : > "$last" ;; *) echo jpeg > "$last" ;; esac)");
  // A successful exit is not enough: an empty WebP counts as failed and the JPEG is tried. The
  // negative start is clamped, so ffmpeg is asked to seek to 0.000.
  ASSERT_TRUE(extract_clip_cover("/v.mp4", -500, kVideo, kClip).ok());
  const auto calls = tools.calls("ffmpeg");
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].argv[4], "0.000");
  // The lookup prefers WebP, so getting the JPEG also shows that the empty file no longer stands
  // in its way.
  EXPECT_EQ(clip_cover_path(kVideo, kClip), clip_folder() / "cover.jpg");
}

TEST_F(ClipRecordTest, FfmpegThatCannotStartStopsAtWebp) {
  // A program that cannot start is unlike one that exits with an error: trying JPEG would fail the
  // same way, so the error names the WebP step and carries the cause.
  setenv("TESSARVOLDE_FFMPEG", "/nonexistent/ffmpeg", 1);
  auto st = extract_clip_cover("/v.mp4", 0, kVideo, kClip);
  // Reset before the assertions, because a failing ASSERT leaves the test at once and the variable
  // would stay set.
  unsetenv("TESSARVOLDE_FFMPEG");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "could not launch ffmpeg for clip cover (webp)");
  EXPECT_FALSE(st.error().causes().empty());
}

TEST_F(ClipRecordTest, SaveFailsOnlyOnClipJson) {
  testsupport::FakeTools tools;
  tools.add("ffmpeg", {{"", "", 1}});
  Clip c = *parse_clip(clip_json(kClip, kVideo, 5));
  testsupport::DiagCapture diag;
  ASSERT_TRUE(save_clip(c, "/v.mp4").ok());
  EXPECT_TRUE(diag.contains("[clips] cover extract err: ffmpeg clip cover extract failed"));
  EXPECT_EQ(*parse_clip(read_text(clip_folder() / "clip.json")), c);

  // An id that would lead out of the video's folder fails the save itself, unlike the cover
  // failure above.
  c.uuid = "../escape";
  EXPECT_FALSE(save_clip(c, "/v.mp4").ok());
}

TEST_F(ClipRecordTest, TouchMovesTheTimeForward) {
  // Touching a clip that has no record must not create one.
  touch_clip(kVideo, kClip);
  EXPECT_FALSE(fs::exists(clip_folder() / "clip.json"));

  const fs::path file = clip_folder() / "clip.json";
  write_text(file, clip_json(kClip, kVideo, 5));
  const auto old_time = fs::file_time_type::clock::now() - std::chrono::hours(48);
  fs::last_write_time(file, old_time);
  touch_clip(kVideo, kClip);
  // The file was set back 48 hours, so the new time should lie about that far ahead. Asking for 47
  // leaves an hour for clock and file system differences.
  EXPECT_GT(fs::last_write_time(file), old_time + std::chrono::hours(47));
  EXPECT_EQ(read_text(file), clip_json(kClip, kVideo, 5));
}

TEST_F(ClipRecordTest, DeletionRefusesMalformedIds) {
  write_text(clip_folder() / "clip.json", "{}");
  write_text(clip_folder(kVideo, kClip2) / "clip.json", "{}");
  // Joined to a path, an empty id or "." would name the parent folder and ".." the one above, so a
  // deletion could take all clips with it. The last id is a proper UUID in upper case and is
  // refused too.
  for (const std::string& bad : std::vector<std::string>{"", ".", "..", "a/b", "../..",
                                                         "0B6A1C1E-8F8E-4B8A-9C3D-2F1E5D7A9B01"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(delete_clip(kVideo, bad).ok());
    EXPECT_FALSE(delete_clip(bad, kClip).ok());
    EXPECT_FALSE(delete_video_clips(bad).ok());
  }
  EXPECT_TRUE(fs::exists(clip_folder() / "clip.json"));
  EXPECT_TRUE(fs::exists(workspace() / "clips"));

  ASSERT_TRUE(delete_clip(kVideo, kClip).ok());
  EXPECT_FALSE(fs::exists(clip_folder()));
  EXPECT_TRUE(fs::exists(clip_folder(kVideo, kClip2)));
  // Deleting what is already gone succeeds, so a caller may repeat a deletion. The same holds for
  // a whole video further down.
  ASSERT_TRUE(delete_clip(kVideo, kClip).ok());
  EXPECT_FALSE(fs::exists(clip_folder()));

  ASSERT_TRUE(delete_video_clips(kVideo).ok());
  EXPECT_FALSE(fs::exists(workspace() / "clips" / kVideo));
  ASSERT_TRUE(delete_video_clips(kVideo).ok());
}

TEST(ClipDeletionSignedOut, ReturnsTheWorkspaceError) {
  testsupport::TempHome home;
  // The id is well formed, so the error comes from the missing workspace and not from the id
  // check.
  auto st = delete_video_clips(kVideo);
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "no current workspace (signed out)");
  EXPECT_FALSE(delete_clip(kVideo, kClip).ok());
}

TEST(ClipText, VisibleWordPositions) {
  std::vector<SubtitleLine> lines = {
      {{{0, 1, "a", false}, {1, 2, "b", true}, {2, 3, "c", false}}},
      {{{3, 4, "d", false}}},
      {{{4, 5, "e", true}}},
  };
  using P = std::pair<std::size_t, std::size_t>;
  // Pairs are line index and word index, and words whose flag is true are left out. Positions
  // still count the hidden words: "c" is {0, 2}, not {0, 1}. The third line holds only a hidden
  // word and adds nothing.
  EXPECT_EQ(visible_word_positions(lines), (std::vector<P>{{0, 0}, {0, 2}, {1, 0}}));
  EXPECT_TRUE(visible_word_positions({}).empty());
}

}  // namespace
}  // namespace tv
