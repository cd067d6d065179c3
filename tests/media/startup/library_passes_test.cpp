/*
 * Exercises the start-up passes that bring a workspace's video library into its present layout:
 * loose videos get their own folders, legacy metadata is folded in, transcripts are slimmed and
 * scene reports rounded. The fixture supplies a temporary home and fake media makers; its tests
 * lay out files, run the passes and read back files and diagnostic lines. run_twice adds the main
 * rule, that a second run finds nothing left to do. Two further tests cover the quick text checks
 * that settle from the layout whether a full JSON parse can be skipped.
 */
#include "media/startup/library_passes.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/json.h"
#include "media/library/video_info.h"
#include "media/scene_report.h"
#include "support/fake_media_makers.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using base::json::Json;
using testsupport::read_text;
using testsupport::snapshot_tree;
using testsupport::write_text;

constexpr const char* kPassesWs = "aaaaaaaa-1111-4111-8111-111111111111";
// Shaped as UUIDs because a loose file is moved only when an id names it; holiday.mp4 below stays
// where it is.
constexpr const char* kPassV1 = "11111111-aaaa-4aaa-8aaa-aaaaaaaaaaaa";
constexpr const char* kPassV2 = "22222222-bbbb-4bbb-8bbb-bbbbbbbbbbbb";
constexpr const char* kPassV3 = "33333333-cccc-4ccc-8ccc-cccccccccccc";

class LibraryPassesTest : public ::testing::Test {
 protected:
  // home_ is already built here, so the workspace is set inside the temporary home. Without a
  // current workspace the passes do nothing, as the signed-out test shows.
  void SetUp() override { ASSERT_TRUE(set_current_workspace(kPassesWs).ok()); }

  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path library() const { return support() / "workspaces" / kPassesWs / "original-videos"; }
  fs::path video(const char* id, const char* ext = "mp4") const {
    return library() / id / (std::string(id) + "." + ext);
  }

  // Runs the passes; a second run must print nothing and change no byte.
  std::vector<std::string> run_twice() {
    std::vector<std::string> first;
    {
      // The inner scope ends this capture before the second one starts; its lines are copied out
      // first.
      testsupport::DiagCapture diag;
      run_library_passes(fakes_.makers());
      first = diag.lines();
    }
    // Covers the whole home, so a stray write outside the library would show too.
    const auto before = snapshot_tree(home_.path());
    testsupport::DiagCapture diag;
    run_library_passes(fakes_.makers());
    // EXPECT rather than ASSERT: a fatal assertion needs a function returning void.
    EXPECT_EQ(diag.lines(), std::vector<std::string>{});
    EXPECT_EQ(snapshot_tree(home_.path()), before);
    return first;
  }

  testsupport::TempHome home_;
  testsupport::FakeMediaMakers fakes_;
};

// Outside the fixture, whose SetUp would set a workspace. The legacy map gives the passes
// something they would otherwise fold and remove.
TEST(LibraryPassesSignedOutTest, DoNothing) {
  testsupport::TempHome home;
  const fs::path support = home.path() / "Library/Application Support/Tessarvolde";
  write_text(support / "storage/video-meta.json", "{}");
  const auto before = snapshot_tree(home.path());
  testsupport::FakeMediaMakers fakes;
  testsupport::DiagCapture diag;
  run_library_passes(fakes.makers());
  EXPECT_TRUE(diag.lines().empty());
  EXPECT_EQ(snapshot_tree(home.path()), before);
  EXPECT_TRUE(fakes.made().empty());
}

TEST_F(LibraryPassesTest, LooseVideosMoveIntoTheirFolders) {
  // Upper-case ids count as well, and the folder keeps the case of the file name.
  const std::string upper = "44444444-DDDD-4DDD-8DDD-DDDDDDDDDDDD";
  write_text(library() / (std::string(kPassV1) + ".mov"), "movie");
  write_text(library() / (upper + ".mp4"), "upper");
  write_text(library() / "holiday.mp4", "not named by an id");
  // A legacy metadata folder becomes the new folder's `metadata`...
  const fs::path legacy = support() / "videos-metadata";
  write_text(legacy / kPassV1 / "transcript.json", "{}");
  // ...but never replaces an existing one.
  write_text(video(kPassV2), "v2");
  write_text(library() / kPassV2 / "metadata/notes.txt", "mine");
  write_text(legacy / kPassV2 / "notes.txt", "legacy");
  // A link named like a video is not a loose file.
  testsupport::TempDir outside;
  write_text(outside.path() / "x.mp4", "outside");
  // Taken for a file, the link would be moved into a folder like the others; it has to stay a link
  // in place.
  fs::create_symlink(outside.path() / "x.mp4", library() / (std::string(kPassV3) + ".mp4"));

  auto lines = run_twice();

  EXPECT_EQ(read_text(video(kPassV1, "mov")), "movie");
  EXPECT_EQ(read_text(library() / kPassV1 / "metadata/transcript.json"), "{}");
  EXPECT_EQ(read_text(library() / kPassV2 / "metadata/notes.txt"), "mine");
  EXPECT_TRUE(fs::exists(legacy / kPassV2 / "notes.txt"));  // not empty: kept
  EXPECT_TRUE(fs::exists(library() / upper / (upper + ".mp4")));
  EXPECT_EQ(read_text(library() / "holiday.mp4"), "not named by an id");
  EXPECT_TRUE(fs::is_symlink(library() / (std::string(kPassV3) + ".mp4")));
  EXPECT_TRUE(fs::exists(library() / kPassV1 / (std::string(kPassV1) + "-cover.webp")));
  // A folder that was already one waits for the backfill after the first
  // screen: the window waits for these passes.
  EXPECT_FALSE(fs::exists(library() / kPassV2 / (std::string(kPassV2) + "-cover.webp")));

  auto info = read_video_info(video(kPassV1, "mov"));
  ASSERT_TRUE(info);
  EXPECT_EQ(info->uuid, kPassV1);
  // The record is built from the loose file itself: its name, its extension and its size, where
  // "movie" is 5 bytes.
  EXPECT_EQ(info->original_filename, std::string(kPassV1) + ".mov");
  EXPECT_EQ(info->ext, "mov");
  EXPECT_EQ(info->video_bytes, 5u);
  EXPECT_GT(info->imported_at_unix, 0u);
  EXPECT_EQ(info->import_status, ImportStatus{});
  EXPECT_FALSE(info->title || info->source_url || info->language);

  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "[library] nested " + std::string(kPassV1) + " into " + kPassV1 + "/") !=
              lines.end());
}

TEST_F(LibraryPassesTest, EmptyLegacyRootGoesAndALooseFileNeverReplacesOne) {
  write_text(library() / (std::string(kPassV1) + ".mp4"), "loose");
  write_text(video(kPassV1), "nested");
  // An empty legacy root is removed, while the test above shows that one still holding files is
  // kept.
  fs::create_directories(support() / "videos-metadata");
  testsupport::DiagCapture diag;
  run_library_passes(fakes_.makers());
  // Both copies keep their bytes: the nested file holds its place and the refused move is
  // reported.
  EXPECT_EQ(read_text(video(kPassV1)), "nested");
  EXPECT_EQ(read_text(library() / (std::string(kPassV1) + ".mp4")), "loose");
  EXPECT_TRUE(diag.contains("[library] migrate rename err: "));
  EXPECT_FALSE(fs::exists(support() / "videos-metadata"));
}

// true means verbose, false means already slim, and nullopt that the text does not settle it and
// has to be parsed. The first word's keys decide: e, s and w are slim, confidence and text are
// verbose. A words list inside a paragraph is verbose too, even when the outer one is empty.
TEST(TranscriptQuickTest, DecidesFromTheFirstElements) {
  struct Case {
    std::string text;
    std::optional<bool> verbose;
  };
  const Case cases[] = {
      {"{\n  \"text\": \"a\",\n  \"words\": [\n    {\n      \"e\": 1,\n      \"s\": 0,\n      \"w\": \"a\"\n    }\n  ]\n}", false},
      {"{\n  \"words\": [\n    {\n      \"confidence\": 0.9,\n      \"text\": \"a\"\n    }\n  ]\n}", true},
      {"{\n  \"paragraphs\": [\n    {\n      \"text\": \"x\",\n      \"words\": []\n    }\n  ],\n  \"words\": []\n}", true},
      // A quoted key inside a string value is no key.
      {"{\n  \"text\": \"\\n  \\\"words\\\": [{\\\"text\\\":1}]\",\n  \"words\": []\n}", false},
      {"{\n  \"words\": [\n    {\n      \"w\": \"}\\\"{\"\n    }\n  ]\n}", false},
      {"{\n  \"words\": [\n    {\n      \"w\": \"unterminated\n", std::nullopt},
      {"{\"words\":[{\"text\":\"a\"}]}", std::nullopt},  // not our layout: parse it
  };
  for (const auto& c : cases) EXPECT_EQ(transcript_is_verbose_quick(c.text), c.verbose) << c.text;
  // The head of a file that stops before the words decides nothing.
  const std::string head = "{\n  \"paragraphs\": [],\n  \"text\": \"long";
  // Passing false marks the text as a head that may be cut off. This one ends inside a string,
  // before words is reached; the next has one complete word, which is enough although the array is
  // still open.
  EXPECT_EQ(transcript_is_verbose_quick(head, false), std::nullopt);
  EXPECT_EQ(transcript_is_verbose_quick(head + "\",\n  \"words\": [\n    {\n      \"w\": \"a\"\n    }", false),
            false);
}

TEST(SceneQuickTest, OnlyCurrentLayoutsSkipTheParse) {
  // A version must match as a whole number: 20 starts with 2 and still fails.
  const std::string tail = ",\n  \"schema_version\": 2\n}";
  struct Case {
    std::string text;
    bool rounded;
  };
  // True lets the caller skip the parse, so doubt has to give false. 12.123457 has six decimals
  // and passes, a seventh does not; an exponent is refused because 1.5e-07 hides decimals that its
  // digits do not show.
  const Case cases[] = {
      {"{\n  \"duration\": 12.123457,\n  \"scenes\": [\n    {\n      \"start\": 3.0\n    }\n  ]" + tail, true},
      {"{\n  \"duration\": 12.1234567" + tail, false},  // seven decimals
      {"{\n  \"duration\": 1.5e-07" + tail, false},     // an exponent
      {"{\n  \"duration\": 12.5,\n  \"schema_version\": 1\n}", false},
      {"{\n  \"duration\": 12.5,\n  \"schema_version\": 20\n}", false},
      {"{\"duration\":12.5,\"schema_version\":2}", false},  // not our layout
      // Digits inside strings and the words true and false are no numbers.
      {"{\n  \"label\": \"x.1234567e5\",\n  \"seen\": true,\n  \"gone\": false" + tail, true},
  };
  for (const auto& c : cases) EXPECT_EQ(scene_report_looks_rounded(c.text), c.rounded) << c.text;
}

TEST_F(LibraryPassesTest, VerboseTranscriptsAreSlimmedOnce) {
  // The third video has no transcript yet, so the count below is 1 of 2; its damaged one comes
  // later.
  for (const char* id : {kPassV1, kPassV2, kPassV3}) write_text(video(id), "v");
  write_text(
      library() / kPassV1 / "metadata/transcript.json",
      R"({"transcript_id":"t1","text":"hi there","words":[{"text":"hi","start":0,"end":400,"confidence":0.9,"speaker":"A"},{"text":"there","start":400,"end":900,"confidence":0.8,"speaker":"A"}],"paragraphs":[{"text":"hi there","start":0,"end":900,"speaker":"A","words":[{"text":"hi"}]}]})");
  const std::string slim =
      "{\n  \"text\": \"hi\",\n  \"words\": [\n    {\n      \"e\": 400,\n      \"s\": 0,\n      \"w\": \"hi\"\n    }\n  ]\n}";
  write_text(library() / kPassV2 / "metadata/transcript.json", slim);

  auto lines = run_twice();
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[migrate-transcript] rewrote 1/2 transcript file(s) into slim schema"});

  const Json doc =
      base::json::parse(read_text(library() / kPassV1 / "metadata/transcript.json")).value();
  EXPECT_EQ(doc.at("transcript_id"), "t1");
  // The word hi, 0 to 400, speaker A, is now held under e, s, sp and w, and its confidence is
  // dropped. Paragraphs keep their long key names but lose their nested words.
  EXPECT_EQ(doc.at("words"), Json::parse(R"([{"e":400,"s":0,"sp":"A","w":"hi"},{"e":900,"s":400,"sp":"A","w":"there"}])"));
  EXPECT_EQ(doc.at("paragraphs"), Json::parse(R"([{"end":900,"speaker":"A","start":0,"text":"hi there"}])"));
  EXPECT_EQ(read_text(library() / kPassV2 / "metadata/transcript.json"), slim);

  // A damaged transcript is left as it is, with its line at every start.
  const fs::path damaged = library() / kPassV3 / "metadata/transcript.json";
  write_text(damaged, "{\"words\": [");
  // The exact list shows that the two slim transcripts add no line and that no summary is printed
  // when nothing was rewritten.
  testsupport::DiagCapture diag;
  run_library_passes(fakes_.makers());
  EXPECT_EQ(read_text(damaged), "{\"words\": [");
  EXPECT_EQ(diag.lines(), std::vector<std::string>{"[migrate-transcript] " + damaged.string() +
                                                   ": parse " + damaged.string()});
}

// The first word comes after the paragraphs: long paragraphs push it past the
// first part of the file that is read.
TEST_F(LibraryPassesTest, VerboseWordsAfterLongParagraphsAreFound) {
  write_text(video(kPassV1), "v");
  // The 40000 characters push the first word out of the head, where the quick check gives no
  // verdict, so the pass has to look further.
  const std::string paragraphs = "{\n  \"paragraphs\": [\n    {\n      \"end\": 900,\n      \"speaker\": \"A\",\n"
                                 "      \"start\": 0,\n      \"text\": \"" + std::string(40000, 'x') +
                                 "\"\n    }\n  ],\n";
  write_text(library() / kPassV1 / "metadata/transcript.json",
             paragraphs +
                 "  \"words\": [\n    {\n      \"confidence\": 0.9,\n      \"end\": 400,\n"
                 "      \"start\": 0,\n      \"text\": \"hi\"\n    }\n  ]\n}");
  auto lines = run_twice();
  EXPECT_EQ(lines, std::vector<std::string>{
                       "[migrate-transcript] rewrote 1/1 transcript file(s) into slim schema"});
  const Json doc =
      base::json::parse(read_text(library() / kPassV1 / "metadata/transcript.json")).value();
  // No speaker in the source, so no sp key is written.
  EXPECT_EQ(doc.at("words"), Json::parse(R"([{"e":400,"s":0,"w":"hi"}])"));
}

TEST_F(LibraryPassesTest, SceneReportsAreRoundedOnce) {
  for (const char* id : {kPassV1, kPassV2, kPassV3}) write_text(video(id), "v");
  SceneReport raw;
  raw.schema_version = 2;
  raw.duration = 12.123456789;
  raw.scenes = {{0.0, std::nullopt}, {3.1415926535, std::nullopt}};
  write_text(library() / kPassV1 / "metadata/scenes.json", serialize_scene_report(raw));
  // Rounded by the same function the passes are given, so the second file already holds what the
  // pass should produce from the first.
  const std::string current = serialize_scene_report(fakes_.makers().round_scene_report(raw));
  write_text(library() / kPassV2 / "metadata/scenes.json", current);

  auto lines = run_twice();

  EXPECT_EQ(read_text(library() / kPassV1 / "metadata/scenes.json"), current);
  EXPECT_EQ(read_text(library() / kPassV2 / "metadata/scenes.json"), current);
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "[migrate-scenes] rounded 1/2 scenes.json file(s)") != lines.end());

  // A mistyped report is left as it is, with its line.
  const fs::path mistyped = library() / kPassV3 / "metadata/scenes.json";
  // Well-formed JSON, but the duration is a string; a wrong type is reported as a parse failure
  // and the file keeps its bytes.
  write_text(mistyped, "{\"duration\": \"long\"}");
  testsupport::DiagCapture diag;
  run_library_passes(fakes_.makers());
  EXPECT_EQ(read_text(mistyped), "{\"duration\": \"long\"}");
  EXPECT_EQ(diag.lines(), std::vector<std::string>{"[migrate-scenes] " + mistyped.string() +
                                                   ": parse " + mistyped.string()});
}

TEST_F(LibraryPassesTest, LegacyVideoMetaIsFoldedIntoInfo) {
  const char* kV4 = "55555555-eeee-4eee-8eee-eeeeeeeeeeee";
  for (const char* id : {kPassV1, kPassV2, kPassV3, kV4}) write_text(video(id), "12345");
  VideoInfo bare;
  bare.uuid = "x";
  for (const char* id : {kPassV1, kPassV2, kV4})
    ASSERT_TRUE(write_video_info(video(id), bare).ok());
  // An info that already has both values is left alone, although the legacy map says webm and 1
  // for it.
  VideoInfo complete = bare;
  complete.ext = "mkv";
  complete.video_bytes = 99;
  ASSERT_TRUE(write_video_info(video(kPassV3), complete).ok());
  // The map has unlike entries: one usable with an unknown key, one whose ext is a number, and
  // none for the second video. A bad ext discards the whole entry, so its bytes value of 1 is not
  // used either.
  write_text(support() / "storage/video-meta.json",
             std::string("{\"") + kPassV1 +
                 "\": {\"ext\": \"MOV\", \"bytes\": 777, \"other\": 1}, \"" + kV4 +
                 "\": {\"ext\": 5, \"bytes\": 1}, \"" + kPassV3 +
                 "\": {\"ext\": \"webm\", \"bytes\": 1}}");

  auto lines = run_twice();

  // The map's MOV is lower-cased, and its 777 is preferred to the file's real 5 bytes.
  EXPECT_EQ(read_video_info(video(kPassV1))->ext, "mov");
  EXPECT_EQ(read_video_info(video(kPassV1))->video_bytes, 777u);
  // Without an entry the file supplies both values.
  EXPECT_EQ(read_video_info(video(kPassV2))->ext, "mp4");
  EXPECT_EQ(read_video_info(video(kPassV2))->video_bytes, 5u);
  EXPECT_EQ(read_video_info(video(kPassV3)), complete);
  // The mistyped entry is skipped with its line; the file then decides.
  EXPECT_EQ(read_video_info(video(kV4))->video_bytes, 5u);
  EXPECT_FALSE(fs::exists(support() / "storage/video-meta.json"));
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.find(std::string("skipped entry ") + kV4) != std::string::npos;
  }));
  // Three: the first, the second and kV4; the complete one needed no write.
  EXPECT_TRUE(std::find(lines.begin(), lines.end(),
                        "[migrate-video-meta] folded ext+bytes into 3 info.json file(s)") !=
              lines.end());
}

TEST_F(LibraryPassesTest, DamagedLegacyMapIsKeptAside) {
  write_text(video(kPassV1), "v");
  // The repeated key makes the map unreadable, which must neither lose it nor leave it under its
  // old name.
  write_text(support() / "storage/video-meta.json", "{\"a\": 1, \"a\": 2}");
  run_library_passes(fakes_.makers());
  EXPECT_FALSE(fs::exists(support() / "storage/video-meta.json"));
  bool kept = false;
  for (const auto& e : fs::directory_iterator(support() / "storage"))
    kept |= e.path().filename().string().starts_with(".video-meta.json.damaged-");
  EXPECT_TRUE(kept);
}

}  // namespace
}  // namespace tv
