/*
 * Checks how a workspace's videos are found, listed and deleted on disk, and how a download
 * section is labelled. The fixture selects a workspace inside a temporary home, and its helpers
 * lay down video folders with their info.json, which the scan and the deletion then work on.
 * Expected paths are built here by hand, so the folder layout itself is under test. The cloud half
 * of a deletion ends in a callback that the fixture installs; it runs on another thread, so its
 * calls are collected under a mutex and waited for.
 */
#include "media/library/library.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "app/workspaces.h"
#include "base/json.h"
#include "media/covers.h"
#include "media/jobs.h"
#include "media/scene_report.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

// Written in lower case because a workspace id with capitals starts no cloud deletion, as a test
// below shows.
constexpr const char* kWs = "aaaaaaaa-1111-4111-8111-111111111111";
constexpr const char* kV1 = "11111111-1111-4111-8111-111111111111";
constexpr const char* kV2 = "22222222-2222-4222-8222-222222222222";
constexpr const char* kV3 = "33333333-3333-4333-8333-333333333333";
constexpr const char* kV4 = "44444444-4444-4444-8444-444444444444";
constexpr const char* kV5 = "55555555-5555-4555-8555-555555555555";

// The arguments of one call to the cloud deleter; a deleted video is expected to produce a single
// call carrying all its prefixes.
struct CloudCall {
  std::string workspace;
  std::vector<std::string> prefixes;
};

class LibraryTest : public ::testing::Test {
 protected:
  LibraryTest() {
    EXPECT_TRUE(set_current_workspace(kWs).ok());
    // Must be in place before a test deletes anything. The callback arrives on the deletion
    // thread, hence the lock around the shared vector and the wake-up for cloud_calls().
    set_cloud_prefix_deleter([this](std::string ws, std::vector<std::string> prefixes) {
      std::lock_guard g(mu_);
      cloud_calls_.push_back({std::move(ws), std::move(prefixes)});
      cloud_cv_.notify_all();
    });
  }
  // The callback captures this fixture, so it is taken out before the members it writes to are
  // destroyed.
  ~LibraryTest() override { set_cloud_prefix_deleter(nullptr); }

  fs::path support() const { return home_.path() / "Library/Application Support/Tessarvolde"; }
  fs::path library() const { return support() / "workspaces" / kWs / "original-videos"; }
  fs::path folder(const std::string& uuid) const { return library() / uuid; }

  static VideoInfo info(const std::string& uuid, const std::string& original,
                        std::optional<std::string> title) {
    VideoInfo v;
    v.uuid = uuid;
    v.original_filename = original;
    v.imported_at_unix = 1;
    v.title = std::move(title);
    return v;
  }
  // A video folder with a file named by its uuid and a record.
  fs::path add_video(const std::string& uuid, const std::string& ext,
                     std::optional<VideoInfo> record, std::size_t bytes = 10) {
    // The stem has to be a UUID, or the scan would not take the file for a video. The byte count
    // becomes the size that the scan records, 10 unless a test asks for another.
    const fs::path file = folder(uuid) / (uuid + "." + ext);
    write_text(file, std::string(bytes, 'v'));
    if (record) {
      EXPECT_TRUE(write_video_info(file, *record).ok());
    }
    return file;
  }
  // Waits for the deletion thread to report (it is detached by design).
  std::vector<CloudCall> cloud_calls() {
    // Returns a copy made under the lock. If no call comes within ten seconds the copy is empty,
    // so the caller's size check fails instead of the test hanging.
    std::unique_lock g(mu_);
    cloud_cv_.wait_for(g, std::chrono::seconds(10), [&] { return !cloud_calls_.empty(); });
    return cloud_calls_;
  }

  testsupport::TempHome home_;
  std::mutex mu_;
  std::condition_variable cloud_cv_;
  std::vector<CloudCall> cloud_calls_;
};

// The first three names each miss one condition: a stem that is no UUID, a foreign extension, and
// ".mp4", which std::filesystem reads as a stem without an extension.
TEST_F(LibraryTest, FindVideoFileNeedsUuidStemAndVideoExtension) {
  const fs::path dir = folder(kV1);
  write_text(dir / "ordinary.mp4", "x");
  write_text(dir / (std::string(kV1) + ".part"), "x");
  write_text(dir / ".mp4", "x");
  EXPECT_FALSE(find_video_file(dir).has_value());
  // A UUID without hyphens and in capitals is accepted, as is an extension in capitals.
  write_text(dir / "0B6C3E8A0D4E4C529A570F1B3A2C4D5E.MOV", "x");
  EXPECT_EQ(find_video_file(dir), dir / "0B6C3E8A0D4E4C529A570F1B3A2C4D5E.MOV");
  EXPECT_FALSE(find_video_file(dir / "missing").has_value());

  // Braces and the urn:uuid: prefix are accepted spellings. The fourth name is one digit short in
  // its last group, and the last one fails because only the final extension, .part, counts.
  const std::pair<std::string, bool> names[] = {
      {"{0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e}.webm", true},
      {"urn:uuid:0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e.mkv", true},
      {"0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e.M4V", true},
      {"0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5.mp4", false},
      {"0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e.avi", false},
      {"0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e.mp4.part", false},
  };
  for (const auto& [name, found] : names) {
    const fs::path d = folder(kV2) / name.substr(0, 3);
    // The folder is named by the first three characters, which the last four names share. Without
    // this removal the .M4V file would still be found when the names after it are tried.
    fs::remove_all(d);
    write_text(d / name, "x");
    EXPECT_EQ(find_video_file(d).has_value(), found) << name;
  }
  // A folder with the right name is not a file.
  fs::create_directories(folder(kV3) / (std::string(kV3) + ".mp4"));
  EXPECT_FALSE(find_video_file(folder(kV3)).has_value());
}

TEST_F(LibraryTest, ScanListsLocalAndCloudOnlyVideosWithTitleFallbacks) {
  add_video(kV1, "mp4", info(kV1, "beta.mp4", "beta"));
  add_video(kV2, "mp4", info(kV2, "orig-alpha.mp4", "Alpha"));
  add_video(kV3, "mov", info(kV3, "alpha.mov", ""));  // empty title: original name
  add_video(kV4, "mp4", std::nullopt, 42);            // no record: file name, no size

  // Cloud-only: record with every stage finished and ext, no file.
  VideoInfo cloud = info(kV5, "cloud.mp4", "Cloud");
  // A skipped stage counts as finished just as a done one does, so this record is complete enough
  // to be listed without its file.
  cloud.import_status.scenes = StepStatus::done();
  cloud.import_status.faces = StepStatus::skipped("none");
  cloud.import_status.transcribing = StepStatus::done();
  cloud.import_status.clips = StepStatus::done();
  cloud.import_status.clip_titles = StepStatus::done();
  cloud.ext = "mp4";
  cloud.video_bytes = 999;
  // Only the folder of the given path matters here: the record goes to info.json beside it, and no
  // file "x" is made.
  ASSERT_TRUE(write_video_info(folder(kV5) / "x", cloud).ok());
  // Unfinished and ext-less cloud records are not listed.
  VideoInfo unfinished = cloud;
  // One pending stage is enough to keep a video without a local file off the list.
  unfinished.import_status.clip_titles = StepStatus::pending();
  ASSERT_TRUE(write_video_info(library() / "unfinished" / "x", unfinished).ok());
  VideoInfo no_ext = cloud;
  // The path of a cloud-only row is formed from the uuid and this extension, so a record without
  // it cannot give one.
  no_ext.ext.reset();
  ASSERT_TRUE(write_video_info(library() / "no-ext" / "x", no_ext).ok());
  write_text(library() / "loose-file.mp4", "x");

  testsupport::DiagCapture diag;
  auto rows = scan_library();
  std::vector<std::string> titles;
  for (auto& r : rows) titles.push_back(r.title);
  // Lower-cased byte order: digits before letters, "alpha" before "alpha.mov".
  EXPECT_EQ(titles, (std::vector<std::string>{std::string(kV4) + ".mp4", "Alpha", "alpha.mov",
                                              "beta", "Cloud"}));
  ASSERT_EQ(rows.size(), 5u);

  const LibraryVideo& cloud_row = rows[4];
  EXPECT_FALSE(cloud_row.has_local_file);
  // The path names where the file would be, though nothing is there, and the size comes from the
  // record.
  EXPECT_EQ(cloud_row.path, folder(kV5) / (std::string(kV5) + ".mp4"));
  EXPECT_EQ(cloud_row.video_bytes, 999u);

  EXPECT_TRUE(rows[1].has_local_file);
  // The helper's record had no size: the scan measured the file and stored it. The row without a
  // record has nowhere to store one, so its size stays empty.
  EXPECT_EQ(rows[1].video_bytes, 10u);  // the file facts were recorded
  EXPECT_FALSE(rows[0].video_bytes.has_value());
  auto facts = read_video_info(folder(kV3) / "x");
  EXPECT_EQ(facts->ext, "mov");
  EXPECT_EQ(facts->video_bytes, 10u);
  EXPECT_TRUE(diag.contains("[library] no cover yet for " + rows[0].path.string()));
}

// "alpha" and "Alpha" are equal once lowered, so the sort has to be stable.
TEST_F(LibraryTest, EqualTitlesKeepListingOrder) {
  add_video(kV1, "mp4", info(kV1, "x", "alpha"));
  add_video(kV2, "mp4", info(kV2, "x", "Alpha"));
  add_video(kV3, "mp4", info(kV3, "x", "beta"));
  std::vector<std::string> listing_order;
  // The order of a directory listing is unspecified, so it is read here instead of assuming that
  // the first folder made comes first.
  for (auto& e : fs::directory_iterator(library())) {
    const std::string id = e.path().filename();
    if (id != kV3) listing_order.push_back(id == kV1 ? "alpha" : "Alpha");
  }
  auto rows = scan_library();
  ASSERT_EQ(rows.size(), 3u);
  EXPECT_EQ(rows[0].title, listing_order[0]);
  EXPECT_EQ(rows[1].title, listing_order[1]);
  EXPECT_EQ(rows[2].title, "beta");
}

TEST_F(LibraryTest, CoverUrlAndSceneCounts) {
  const fs::path file = add_video(kV1, "mp4", info(kV1, "a.mp4", "A"));
  // Covers count only when they hold a picture of their kind.
  write_text(folder(kV1) / (std::string(kV1) + "-cover.jpg"), "\xFF\xD8\xFFjpg");
  // Three scenes, of which the middle one has no face, so the row must count 3 scenes and 2 faces.
  SceneReport report{
      2,
      61.5,
      1920,
      1080,
      {Scene{0, Face{1, 2, 3, 4, 0.5f}}, Scene{3, {}}, Scene{9, Face{1, 1, 1, 1, 1}}}};
  write_text(folder(kV1) / "metadata/scenes.json", serialize_scene_report(report));

  testsupport::DiagCapture diag;
  auto rows = scan_library();
  ASSERT_EQ(rows.size(), 1u);
  const fs::path cover = folder(kV1) / (std::string(kV1) + "-cover.jpg");
  const auto mtime = std::filesystem::last_write_time(cover);
  // The file clock may count from another epoch than the system clock, so the time is converted
  // before it is cut to whole seconds. This number ends the URL, which therefore changes when a
  // newer cover replaces the old one.
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                        .count();
  std::string encoded;
  // The URL carries the video's path, not the cover's. Slashes are escaped too, which keeps the
  // path in one segment. The bytes are read as unsigned because std::isalnum is undefined for
  // negative values.
  for (unsigned char c : file.string()) {
    if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~')
      encoded += static_cast<char>(c);
    else
      encoded += fmt::format("%{:02X}", c);
  }
  EXPECT_EQ(rows[0].cover_url, "/covers/" + encoded + "?v=" + std::to_string(secs));
  // A literal piece of the result, so the check does not rest only on the loop above, which builds
  // the expected value.
  EXPECT_NE(rows[0].cover_url->find("%2FLibrary%2FApplication%20Support%2F"), std::string::npos);
  EXPECT_TRUE(diag.contains("[library] cover OK for " + file.string() +
                            ": cover=" + cover.string() + " size=6B"));
  EXPECT_EQ(rows[0].duration_secs, 61.5);
  EXPECT_EQ(rows[0].scene_count, 3u);
  EXPECT_EQ(rows[0].face_count, 2u);
  EXPECT_EQ(rows[0].source_size, std::make_pair(1920u, 1080u));

  // Listed again with nothing changed: the cover's line is not written again.
  {
    testsupport::DiagCapture again;
    (void)scan_library();
    EXPECT_FALSE(again.contains("[library] cover OK for " + file.string()));
  }

  // The webp cover wins over the jpg, and the change is written once.
  write_text(folder(kV1) / (std::string(kV1) + "-cover.webp"), std::string("RIFF\0\0\0\0WEBP", 12));
  EXPECT_EQ(cover_existing_for(file), folder(kV1) / (std::string(kV1) + "-cover.webp"));
  testsupport::DiagCapture changed;
  (void)scan_library();
  (void)scan_library();
  // The size is 12 because the string above was built with an explicit length; without it the text
  // would end at the first zero byte, after "RIFF".
  const std::string line = "[library] cover OK for " + file.string() + ": cover=" +
                           (folder(kV1) / (std::string(kV1) + "-cover.webp")).string() + " size=12B";
  const std::vector<std::string> lines = changed.lines();
  EXPECT_EQ(std::count(lines.begin(), lines.end(), line), 1);
}

TEST_F(LibraryTest, SignedOutOrEmptyLibraryListsNothing) {
  EXPECT_TRUE(scan_library().empty());
  // Scanning a workspace that has no library folder yet creates it.
  EXPECT_TRUE(fs::is_directory(library()));
  // With the preferences emptied and the workspace folders removed, nothing names a current
  // workspace any more, and the scan has to return an empty list.
  write_text(support() / "user-preferences.json", "{}");
  fs::remove_all(support() / "workspaces");
  EXPECT_TRUE(scan_library().empty());
}

TEST_F(LibraryTest, UnchangedFactsDoNotRewriteTheRecord) {
  const fs::path file = add_video(kV1, "MP4", info(kV1, "a", "A"));
  // The first call does write, since the record has no extension or size yet; it stores the
  // extension in lower case.
  record_video_file_facts(file);
  EXPECT_EQ(read_video_info(file)->ext, "mp4");
  const fs::path rec = folder(kV1) / "info.json";
  // Set an hour back so that even a rewrite with the same content would show in the file's time.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(rec, old);
  record_video_file_facts(file);
  EXPECT_EQ(fs::last_write_time(rec), old);
}

TEST_F(LibraryTest, DeleteRemovesTombstonesAuditsAndStartsCloudDeletion) {
  const fs::path file = add_video(kV1, "mp4", info(kV1, "a", "A"));
  // The handle is held throughout, so the job stays registered: the deletion raises its cancel
  // flag and must still finish although the job has not ended.
  auto running = JobRegistry::global().try_start(file, JobKind::Transcription);
  ASSERT_TRUE(running);
  testsupport::DiagCapture diag;
  ASSERT_TRUE(delete_video(file).ok());
  EXPECT_TRUE(running->cancelled());
  EXPECT_FALSE(fs::exists(folder(kV1)));
  EXPECT_TRUE(fs::is_directory(library()));
  EXPECT_TRUE(diag.contains("[library] deleted " + folder(kV1).string() + " (clean)"));

  const auto tombstones =
      base::json::Json::parse(read_text(support() / "workspace-sync/tombstones.json"));
  EXPECT_TRUE(tombstones.contains(kV1));
  const auto audit =
      base::json::Json::parse(read_text(support() / "local-logs/deletion-audit.json"));
  ASSERT_EQ(audit.size(), 1u);
  EXPECT_EQ(audit[0]["kind"], "user_delete_video");
  EXPECT_EQ(audit[0]["rel"], kV1);
  EXPECT_EQ(audit[0]["workspace"], "");

  auto calls = cloud_calls();
  ASSERT_EQ(calls.size(), 1u);
  EXPECT_EQ(calls[0].workspace, kWs);
  // Each prefix ends in a slash, so it covers this video's folder and not one whose name merely
  // begins with the same characters.
  EXPECT_EQ(calls[0].prefixes,
            (std::vector<std::string>{"original-videos/" + std::string(kV1) + "/",
                                      "clips/" + std::string(kV1) + "/"}));
}

// The local half of the deletion is not affected by the capitals: the folder goes and the audit is
// still written.
TEST_F(LibraryTest, UpperCaseWorkspaceIdStartsNoCloudDeletion) {
  const std::string upper = "AAAAAAAA-1111-4111-8111-111111111111";
  ASSERT_TRUE(set_current_workspace(upper).ok());
  const fs::path lib = support() / "workspaces" / upper / "original-videos";
  write_text(lib / kV1 / (std::string(kV1) + ".mp4"), "x");
  ASSERT_TRUE(delete_video(lib / kV1 / (std::string(kV1) + ".mp4")).ok());
  EXPECT_FALSE(fs::exists(lib / kV1));
  EXPECT_TRUE(fs::exists(support() / "local-logs/deletion-audit.json"));
  // Reads the vector directly, because cloud_calls() would wait its full ten seconds for a call
  // that is not expected.
  std::lock_guard g(mu_);
  EXPECT_TRUE(cloud_calls_.empty());
}

// Deleting a video removes the folder that holds it, so that folder must be a direct child of the
// library once "." and ".." are resolved. A plain prefix comparison would let the paths that climb
// out with ".." through.
TEST_F(LibraryTest, DeleteRefusesAnythingOutsideOneVideoFolder) {
  add_video(kV1, "mp4", info(kV1, "a", "A"));
  write_text(support() / "workspaces" / kWs / "clips/keep", "x");
  write_text(home_.path() / "precious", "x");
  const fs::path lib = library();
  const fs::path cases[] = {
      lib / "x.mp4",                               // parent is the library itself
      lib / kV1 / ".." / "x.mp4",                  // climbs back to the library
      lib / kV1 / ".." / ".." / "clips" / "keep",  // lexical prefix, other folder
      lib / ".." / "clips" / "keep",               // sibling folder
      lib / kV1 / "metadata" / "scenes.json",      // nested deeper
      home_.path() / "precious",                   // outside entirely
      fs::path("/") / "x.mp4",                     // the root
      lib / "." / "x.mp4",
  };
  for (const auto& p : cases) {
    auto st = delete_video(p);
    ASSERT_FALSE(st.ok()) << p;
    // A match at position 0 means that the message begins with this text.
    EXPECT_EQ(st.error().message().rfind("refusing to delete: ", 0), 0u) << p;
  }
  // A bare file name has no parent folder to judge, so it gets a message of its own.
  auto none = delete_video("x.mp4");
  ASSERT_FALSE(none.ok());
  EXPECT_EQ(none.error().message(), "video has no parent directory");
  EXPECT_TRUE(fs::exists(folder(kV1) / (std::string(kV1) + ".mp4")));
  EXPECT_TRUE(fs::exists(support() / "workspaces" / kWs / "clips/keep"));
  EXPECT_TRUE(fs::exists(home_.path() / "precious"));
  // A refused deletion leaves no audit entry, not even the log folder.
  EXPECT_FALSE(fs::exists(support() / "local-logs"));
}

TEST_F(LibraryTest, DeleteSignedOutUsesNoFallback) {
  ::unlink((support() / "user-preferences.json").c_str());
  fs::remove_all(support() / "workspaces");
  // The file really exists, so finding it afterwards proves that the refusal came before anything
  // was removed.
  write_text(fs::path("/tmp") / "tv-h3-probe" / "v.mp4", "x");
  auto st = delete_video(fs::path("/tmp") / "tv-h3-probe" / "v.mp4");
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "no current workspace (signed out)");
  EXPECT_TRUE(fs::exists(fs::path("/tmp") / "tv-h3-probe" / "v.mp4"));
  // This folder lies outside the temporary home, so the test has to remove it itself.
  fs::remove_all(fs::path("/tmp") / "tv-h3-probe");
}

// Seconds are cut, not rounded (59.9 gives 0:59), and negative or NaN values count as 0. Hours
// appear from 3600 on: 3723 is 3600 + 2 * 60 + 3, so 1:02:03. A missing end reads "end".
TEST(DownloadSectionLabelTest, Table) {
  struct Case {
    DownloadSection section;
    const char* label;
  } cases[] = {
      {{65, 150}, "1:05\u20132:30"},           {{3723, std::nullopt}, "1:02:03\u2013end"},
      {{59.9, std::nullopt}, "0:59\u2013end"}, {{-3, 10}, "0:00\u20130:10"},
      {{NAN, 3600}, "0:00\u20131:00:00"},      {{0, 1e30}, "5124095576030431:00:15\u2013end"},
  };
  // Turns the last row into a start of 1e30 with an open end. Such a start is clamped to the
  // largest unsigned 64-bit number: 5124095576030431 * 3600 + 15 is 2^64 - 1.
  cases[5].section.end_secs.reset();
  cases[5].section.start_secs = 1e30;
  for (const auto& c : cases) EXPECT_EQ(format_download_section(c.section), c.label);
}

}  // namespace
}  // namespace tv
