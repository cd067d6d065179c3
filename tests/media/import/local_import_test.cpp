/*
 * These tests drive the import of picked files, from reading time codes and choosing a kind by
 * file name to the folders, records and log lines an import leaves on disk. The table tests call
 * plain parsing functions, while the LocalImportTest cases run against a temporary home with a
 * current workspace and a separate folder of picks. import_local_video does the bare copy and
 * record; import_picked_path sits above it, routes by kind, refuses unplayable videos and falls
 * back to the original when a copy fails. Failure cases also count the library's folders, because
 * a leftover folder is as wrong as a missing error.
 */
#include "media/import/local_import.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/unicode.h"
#include "media/audios/audio_library.h"
#include "media/covers.h"
#include "media/import/picked_file.h"
#include "media/import/time_code.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

// The fixture makes this the current workspace before each test body, ahead of any request for the
// videos or audios folder.
constexpr const char* kLocalWs = "aaaaaaaa-1111-4111-8111-111111111111";

// A time code is one to three colon-separated fields of ASCII digits, each allowed spaces around
// it and one plus sign. Only the leading field may pass 59: "93:33" is 93 * 60 + 33 = 5613, while
// "1:60" and "1:60:00" are refused. 4294967295 is the largest value accepted and the next one up
// is refused, not wrapped.
TEST(TimeCodeTest, Table) {
  const struct {
    const char* text;
    // An empty optional means the text was refused, which differs from "0", a valid time of zero
    // seconds.
    std::optional<double> secs;
  } cases[] = {
      {"1:5", 65},         {" 1 : 30 ", 90},      {"93:33", 5613},   {"+90", 90},
      {"90", 90},          {"1:02:03", 3723},     {"0", 0},          {"+1:+5", 65},
      {"4294967295", 4294967295.0},               {"4294967296", std::nullopt},
      {"99999999999999999999", std::nullopt},     {"+", std::nullopt},
      {"-5", std::nullopt}, {"1:60", std::nullopt}, {"1:60:00", std::nullopt},
      {"1:2:3:4", std::nullopt}, {"", std::nullopt}, {"   ", std::nullopt},
      {":", std::nullopt},  {"1::2", std::nullopt}, {"1:", std::nullopt},
      {"1.5", std::nullopt}, {"1 2", std::nullopt}, {"++1", std::nullopt},
      {"\xd9\xa1", std::nullopt},  // a non-ASCII digit
  };
  for (const auto& c : cases) EXPECT_EQ(parse_time_code(c.text), c.secs) << '"' << c.text << '"';
}

// A blank or unreadable start counts as 0 and a blank or unreadable end leaves the section open,
// so "junk" to "0:05" is 0 to 5 and "0:05" to "1:60" is 5 onwards. With no usable field, or an end
// that is not after the start, there is no section: "" to "0" would be 0 to 0.
TEST(TimeCodeTest, SectionTable) {
  const struct {
    const char* from;
    const char* to;
    std::optional<DownloadSection> section;
  } cases[] = {
      {"1:30", "", DownloadSection{90, std::nullopt}},
      {"", "2:00", DownloadSection{0, 120}},
      {"2:00", "1:00", std::nullopt},
      {"1:00", "1:00", std::nullopt},
      {"0:10", "0:20", DownloadSection{10, 20}},
      {"", "", std::nullopt},
      {"", "0", std::nullopt},
      {"junk", "0:05", DownloadSection{0, 5}},
      {"0:05", "1:60", DownloadSection{5, std::nullopt}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(section_from_fields(c.from, c.to), c.section) << c.from << " / " << c.to;
}

// Matching ignores case, and a name with no image or audio extension falls through to video.
// ".png" lands there too, since std::filesystem treats a name with only a leading dot as having no
// extension.
TEST(PickedKindTest, RoutingByExtension) {
  const struct {
    const char* name;
    PickedKind kind;
  } cases[] = {{"photo.JPG", PickedKind::image},  {"x.heic", PickedKind::image},
               {"Interview.M4A", PickedKind::audio}, {"a.Opus", PickedKind::audio},
               {"clip.MOV", PickedKind::video},    {"scan.tif", PickedKind::video},
               {"README", PickedKind::video},      {".png", PickedKind::video}};
  for (const auto& c : cases) EXPECT_EQ(picked_kind(c.name), c.kind) << c.name;
}

// Members are built before the constructor body runs, so the temporary home is in place when the
// workspace is chosen. Keep that order if setup moves.
class LocalImportTest : public ::testing::Test {
 protected:
  // EXPECT is used because the ASSERT macros return from the function, which a constructor does
  // not allow.
  LocalImportTest() { EXPECT_TRUE(set_current_workspace(kLocalWs).ok()); }
  fs::path videos() const { return *original_videos_dir(); }
  // Counts the direct entries of the videos folder, stray files included. The iterator throws if
  // the folder does not exist, so a result of 0 also shows that it is there.
  std::size_t folders() const {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(videos()), {}));
  }
  // Takes content and name separately, so a test can put video bytes behind "scan.tif" or sound
  // behind ".mp4".
  fs::path pick(const std::string& fixture, const std::string& name) {
    return media_fixtures::copy(fixture, src_.path() / name);
  }
  testsupport::TempHome home_;
  testsupport::TempDir src_;
};

TEST_F(LocalImportTest, AVideoGetsItsFolderRecordAndCover) {
  const fs::path picked = pick("v3.mp4", "clip.MOV");
  auto dest = import_local_video(picked);
  ASSERT_TRUE(dest.ok()) << dest.error().chain();
  // The library layout is videos/uuid/uuid.MOV: the same UUID names the folder, the file and the
  // record.
  const std::string uuid = dest->parent_path().filename();
  EXPECT_TRUE(base::is_uuid_lower(uuid));
  EXPECT_EQ(dest->parent_path().parent_path(), videos());
  // The file keeps the extension's case as picked, while the record below stores it in lower case
  // and without the dot.
  EXPECT_EQ(dest->filename(), uuid + ".MOV");
  EXPECT_EQ(read_text(*dest), read_text(picked));
  auto info = read_video_info(*dest);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->uuid, uuid);
  EXPECT_EQ(info->original_filename, "clip.MOV");
  EXPECT_EQ(info->ext, "mov");
  EXPECT_EQ(info->video_bytes, fs::file_size(picked));
  // A fresh local import equals a default ImportStatus: the copy alone marks no step.
  EXPECT_EQ(info->import_status, ImportStatus{});
  EXPECT_GT(info->imported_at_unix, 0u);
  EXPECT_FALSE(info->title || info->source_url || info->download_section);
  EXPECT_TRUE(cover_existing_for(*dest));

  // The same file again opens the first copy; under another name, or once
  // it changed size, it is a new video.
  EXPECT_EQ(*import_local_video(picked), *dest);
  // Comparing paths alone would miss a second copy that was made and then ignored; the folder
  // count catches it.
  EXPECT_EQ(folders(), 1u);
  auto renamed = import_local_video(pick("v3.mp4", "other.MOV"));
  ASSERT_TRUE(renamed.ok());
  EXPECT_NE(*renamed, *dest);
  // A file inside the library opens as it is, nothing copied.
  EXPECT_EQ(*import_local_video(*dest), *dest);
  // Two folders are the first copy and the renamed one; importing the path already inside the
  // library added none.
  EXPECT_EQ(folders(), 2u);
}

// import_local_video does not look at the content, so plain text is enough here;
// import_picked_path is what refuses unplayable files. The picked name never reaches the library
// path, and only its last extension does: "a.b.webm" becomes the UUID plus ".webm".
TEST_F(LocalImportTest, NamesWithoutExtensionOrWithOddBytes) {
  const struct {
    std::string name;
    std::string suffix;  // after the uuid
    std::optional<std::string> ext;
  } cases[] = {{"README", "", std::nullopt},
               {"-rf \"x\"\n\xff.Mp4", ".Mp4", "mp4"},
               {"a.b.webm", ".webm", "webm"}};
  for (const auto& c : cases) {
    const fs::path picked = src_.path() / c.name;
    write_text(picked, "not really a video: " + c.name);
    auto dest = import_local_video(picked);
    ASSERT_TRUE(dest.ok()) << dest.error().chain();
    const std::string uuid = dest->parent_path().filename();
    EXPECT_EQ(dest->filename(), uuid + c.suffix);
    auto info = read_video_info(*dest);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->ext, c.ext);
    // The record holds text, so a byte that is not UTF-8, such as \xff, is stored as a replacement
    // character.
    EXPECT_EQ(info->original_filename, base::text::lossy_utf8(c.name));
  }
}

// What a pick opened; a refusal fails the test.
std::optional<fs::path> opened(const base::Result<std::optional<fs::path>>& r) {
  // An empty optional is also a normal answer, for picks with nothing to open, so the error has to
  // be reported here or it would look the same to the caller.
  EXPECT_TRUE(r.ok()) << r.error().chain();
  return r.ok() ? r.value() : std::nullopt;
}

// A copy that fails half-way and a record that cannot be written both leave
// no folder behind: the next launch would list a truncated or unknown video.
TEST_F(LocalImportTest, FailedImportsRemoveTheirFolderAndOpenTheOriginal) {
  const fs::path big = src_.path() / "big.mp4";
  // 256 KiB is well past the limit set below, so this import fails during the copy, whereas the
  // one-byte file gets through the copy and fails at the record.
  write_text(big, std::string(256 * 1024, 'v'));
  const fs::path tiny = src_.path() / "tiny.mp4";
  write_text(tiny, "v");  // smaller than the info.json the limit refuses
  for (const auto& picked : {big, tiny}) {
    testsupport::ScopedFileSizeLimit limit(64);
    EXPECT_FALSE(import_local_video(picked).ok()) << picked;
    EXPECT_EQ(folders(), 0u) << picked;
  }
  // A real video whose copy fails opens from where it was picked.
  const fs::path video = pick("v3.mp4", "clip.mp4");
  // Capturing starts only after the loop above, so the single line expected below belongs to this
  // import alone.
  testsupport::DiagCapture diag;
  std::optional<fs::path> shown;
  {
    // The limit ends with this inner block, so the checks that follow run without it; the result
    // is declared outside to outlive it.
    testsupport::ScopedFileSizeLimit limit(64);
    shown = opened(import_picked_path(video));
  }
  EXPECT_EQ(shown, video);
  EXPECT_EQ(folders(), 0u);
  ASSERT_EQ(diag.lines().size(), 1u);
  // Searching backwards from position 0 can only match at the start, so this is a prefix test.
  EXPECT_EQ(diag.lines()[0].rfind("[import-modal] library import err: ", 0), 0u);
  EXPECT_NE(diag.lines()[0].find(", using original"), std::string::npos);
}

// A picked "video" the stages could not read is refused before it gets a
// folder, with a message for the user and the cause in the log.
TEST_F(LocalImportTest, FilesWithoutADecodableVideoAreRefused) {
  const fs::path text = src_.path() / "notes.mp4";
  write_text(text, "these are my notes, not a video\n");
  const fs::path empty = src_.path() / "empty.mp4";
  write_text(empty, "");
  // A readable media file with no video stream: its name routes it as a video, so only a look at
  // the content can refuse it.
  const fs::path sound = pick("tone.m4a", "sound-only.mp4");
  const struct {
    fs::path picked;
    std::string message;
  } cases[] = {
      {text, "\u201cnotes.mp4\u201d holds no video that can be played."},
      {empty, "\u201cempty.mp4\u201d is empty: there is no video in it."},
      {sound, "\u201csound-only.mp4\u201d holds no video that can be played."},
  };
  for (const auto& c : cases) {
    testsupport::DiagCapture diag;
    auto r = import_picked_path(c.picked);
    ASSERT_FALSE(r.ok()) << c.picked;
    EXPECT_EQ(r.error().message(), c.message);
    ASSERT_EQ(diag.lines().size(), 1u) << c.picked;
    // Only the start of the line is compared, which leaves room for the cause after the user's
    // message.
    EXPECT_EQ(diag.lines()[0].rfind("[import-modal] library import refused: " + c.message, 0), 0u)
        << diag.lines()[0];
  }
  EXPECT_EQ(folders(), 0u);
  // A raw stream without a container still holds a decodable video.
  auto raw = opened(import_picked_path(pick("raw.h264", "raw.h264")));
  ASSERT_TRUE(raw);
  EXPECT_EQ(raw->parent_path().parent_path(), videos());
}

// Opening a FIFO for reading blocks until a writer appears, so an import that opened it would hang
// this test. The file type has to be checked before any open.
TEST_F(LocalImportTest, OnlyRegularFilesImportAndAFifoNeverOpens) {
  const fs::path fifo = src_.path() / "pipe.mp4";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  auto r = import_local_video(fifo);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().message(), "not a regular file: " + fifo.string());
  testsupport::DiagCapture diag;
  // Unlike a failed copy of a real video, this pick does not fall back to the original: the call
  // succeeds with nothing to open.
  EXPECT_EQ(opened(import_picked_path(fifo)), std::nullopt);
  EXPECT_EQ(diag.lines(),
            std::vector<std::string>{"[import-modal] library import err: not a regular file: " +
                                     fifo.string()});
  EXPECT_EQ(folders(), 0u);
  auto audio = import_audio_file(src_.path() / "missing.mp3");
  EXPECT_FALSE(audio.ok());
  EXPECT_TRUE(fs::is_empty(*audios_dir()));
}

// The extension comes from the name, not the content: the same sound is stored as m4a, ogg or,
// when the name has none, mp3. The title is the picked name without its extension, made valid
// UTF-8.
TEST_F(LocalImportTest, AudioFilesGetALowerCaseNameAndASeededSidecar) {
  const struct {
    std::string name;
    std::string ext;
    std::string title;
  } cases[] = {{"Interview.M4A", "m4a", "Interview"}, {"noext", "mp3", "noext"},
               {"a \xff.OGG", "ogg", "a \xEF\xBF\xBD"}};
  for (const auto& c : cases) {
    const fs::path picked = pick("tone.m4a", c.name);
    auto dest = import_audio_file(picked);
    ASSERT_TRUE(dest.ok()) << dest.error().chain();
    EXPECT_EQ(dest->parent_path(), *audios_dir());
    // A UUID in text form is 36 characters, so what is left is the dot and the extension.
    EXPECT_EQ(dest->filename().string().substr(36), "." + c.ext);
    EXPECT_EQ(read_text(*dest), read_text(picked));
    // The raw text is read before read_audio_meta runs, so it is what the import itself wrote.
    const std::string sidecar = read_text(dest->parent_path() / (dest->stem().string() + ".json"));
    const AudioMeta meta = read_audio_meta(*dest);
    EXPECT_EQ(meta.title, c.title);
    EXPECT_GT(meta.imported_at, 0u);
    // This pins the exact text: key order, two-space indent, the empty defaults and no newline at
    // the end.
    EXPECT_EQ(sidecar, "{\n  \"title\": " + base::json::to_pretty(c.title) +
                           ",\n  \"description\": \"\",\n  \"tags\": [],\n  \"imported_at\": " +
                           std::to_string(meta.imported_at) + "\n}");
  }
}

// Only a video gives back a path to open. Images and audio succeed with an empty result, so the
// log lines are what tell their outcomes apart.
TEST_F(LocalImportTest, PickedFilesGoWhereTheirKindBelongs) {
  testsupport::DiagCapture diag;
  EXPECT_EQ(opened(import_picked_path(pick("pic.jpg", "photo.JPG"))), std::nullopt);
  EXPECT_EQ(opened(import_picked_path(pick("tone.m4a", "Interview.M4A"))), std::nullopt);
  auto tif = opened(import_picked_path(pick("v3.mp4", "scan.tif")));
  ASSERT_TRUE(tif);
  EXPECT_EQ(tif->parent_path().parent_path(), videos());
  // A folder named like an image is routed by its name first and turned down afterwards as not a
  // regular file.
  ASSERT_TRUE(fs::create_directory(src_.path() / "folder.png"));
  EXPECT_EQ(opened(import_picked_path(src_.path() / "folder.png")), std::nullopt);
  std::vector<std::string> lines;
  // Other parts may log during these imports, so only lines with this prefix are counted. The
  // stored video adds none, which leaves three.
  for (const auto& line : diag.lines())
    if (line.rfind("[import-modal]", 0) == 0) lines.push_back(line);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0], "[import-modal] image imported");
  EXPECT_EQ(lines[1], "[import-modal] audio imported");
  EXPECT_EQ(lines[2], "[import-modal] image import err: not a regular file: " +
                          (src_.path() / "folder.png").string());
  EXPECT_EQ(list_audios().size(), 1u);
}

}  // namespace
}  // namespace tv
