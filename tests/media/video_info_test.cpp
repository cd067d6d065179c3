/*
 * Exercises the info.json record beside a video, and the speaker names in metadata/speakers.json,
 * using real files in a temporary folder. Raw text is written to feed the readers and read back to
 * check the writers. The record reader gives a complete record or nothing, and a write replaces
 * the file as a whole. The threaded test leans on both, and on update_video_info doing its read,
 * change and write as one step.
 */
#include "media/library/video_info.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "media/import_status.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using testsupport::read_text;
using testsupport::write_text;

constexpr const char* kUuid = "0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e";

// The video file itself is never created: its path serves to find the folder that holds the
// record.
class VideoInfoTest : public ::testing::Test {
 protected:
  fs::path folder() const { return dir_.path() / kUuid; }
  fs::path video() const { return folder() / (std::string(kUuid) + ".mp4"); }
  fs::path info_file() const { return folder() / "info.json"; }
  // Leaves the optional fields unset, so what a test finds in the file beyond these three and the
  // stage states is what it put there.
  static VideoInfo sample() {
    VideoInfo v;
    v.uuid = kUuid;
    v.original_filename = "talk.mp4";
    v.imported_at_unix = 1700000000;
    return v;
  }
  // Lists hidden files too, which is how a leftover temporary would show up. Sorting is needed
  // because directory iteration has no fixed order.
  std::vector<std::string> folder_entries() const {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(folder())) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempDir dir_;
};

// The three required members without their braces, so a case can append further members before the
// object is closed.
const std::string kHead = R"("uuid": "u", "original_filename": "f.mp4", "imported_at_unix": 5)";

// Reading is all or nothing: one bad known member refuses the whole record. Null stands for absent
// in title and language, but is refused for import_status and for a stage in it. Integers must be
// written as integers, so 5e3 fails although it equals 5000, while 18446744073709551615, the
// largest 64-bit unsigned value, is accepted. A repeated known key is refused; an unknown key is
// ignored.
TEST_F(VideoInfoTest, ReaderTable) {
  // Expected result for a record that names just the scenes stage: the others take their defaults.
  ImportStatus scenes_done;
  scenes_done.scenes = StepStatus::done();
  struct Case {
    std::string body;  // without the braces
    bool reads;
    std::function<void(const VideoInfo&)> check = nullptr;
  } cases[] = {
      {kHead, true,
       [](const VideoInfo& v) {
         EXPECT_EQ(v.import_status, ImportStatus{});
         EXPECT_EQ(v.import_status.downloading, StepStatus::done());
       }},
      {kHead + R"(, "import_status": {"scenes": {"state": "done"}})", true,
       [&](const VideoInfo& v) { EXPECT_EQ(v.import_status, scenes_done); }},
      {kHead +
           R"(, "import_status": {"clips": {"state": "skipped", "reason": "no words", "x": 1}})",
       true,
       [](const VideoInfo& v) {
         // The unknown member x is ignored. The reason is not optional, as the next row shows by
         // leaving it out.
         EXPECT_EQ(v.import_status.clips, StepStatus::skipped("no words"));
       }},
      {kHead + R"(, "import_status": {"clips": {"state": "skipped"}})", false},
      {kHead + R"(, "import_status": {"clips": {"state": "Done"}})", false},
      {kHead + R"(, "import_status": {"clips": {}})", false},
      {kHead + R"(, "import_status": {"clips": null})", false},
      {kHead + R"(, "import_status": null)", false},
      {R"("uuid": "u", "original_filename": "f", "imported_at_unix": 5.5)", false},
      {R"("uuid": "u", "original_filename": "f", "imported_at_unix": 5e3)", false},
      {R"("uuid": "u", "original_filename": "f", "imported_at_unix": -5)", false},
      {R"("uuid": "u", "original_filename": "f", "imported_at_unix": 18446744073709551615)", true},
      {R"("uuid": "u", "original_filename": "f")", false},
      {R"("uuid": "u", "imported_at_unix": 5)", false},
      {kHead + R"(, "download_section": {"start_secs": 30})", true,
       [](const VideoInfo& v) {
         // A section needs its start but not its end: the following row, with an end alone, is
         // refused.
         ASSERT_TRUE(v.download_section);
         EXPECT_EQ(v.download_section->start_secs, 30.0);
         EXPECT_FALSE(v.download_section->end_secs);
       }},
      {kHead + R"(, "download_section": {"end_secs": 30})", false},
      {kHead + R"(, "title": null, "language": null, "unknown": {"deep": [1, 2]})", true,
       [](const VideoInfo& v) {
         EXPECT_FALSE(v.title);
         EXPECT_FALSE(v.language);
       }},
      {kHead + R"(, "title": 5)", false},
      {kHead + R"(, "video_bytes": 1.0)", false},
      {kHead + R"(, "title": "a", "title": "b")", false},
      {R"("uuid": 1, "original_filename": "f", "imported_at_unix": 5)", false},
  };
  for (const auto& c : cases) {
    write_text(info_file(), "{" + c.body + "}");
    auto info = read_video_info(video());
    EXPECT_EQ(info.has_value(), c.reads) << c.body;
    // Rows without a check function test acceptance alone.
    if (info && c.check) c.check(*info);
  }
}

// The whole file must be a single object. Text after the closing brace, a second object or a
// missing brace refuses it, while white space around it is allowed.
TEST_F(VideoInfoTest, ReaderRefusesDocumentsThatAreNotOneObject) {
  for (const std::string& text : std::vector<std::string>{
           "", "   ", "[]", "\"x\"", "{" + kHead + "} x", "{" + kHead + "}{}", "{" + kHead}) {
    write_text(info_file(), text);
    EXPECT_FALSE(read_video_info(video()).has_value()) << text;
  }
  write_text(info_file(), "\n {" + kHead + "} \n");
  EXPECT_TRUE(read_video_info(video()).has_value());
  EXPECT_FALSE(read_video_info(dir_.path() / "missing" / "v.mp4").has_value());
  EXPECT_FALSE(read_video_info("").has_value());
}

// Unset top-level fields such as language are left out, but an unset end_secs inside a section is
// written as null. All six stages are spelled out, pending ones included.
TEST_F(VideoInfoTest, WriterFormatLeavesOutAbsentFields) {
  VideoInfo v = sample();
  v.title = "Talk";
  v.download_section = DownloadSection{65.0, std::nullopt};
  v.video_bytes = 1234;
  v.import_status.clips = StepStatus::skipped("why");
  ASSERT_TRUE(write_video_info(video(), v).ok());
  EXPECT_EQ(read_text(info_file()),
            "{\n  \"uuid\": \"0b6c3e8a-0d4e-4c52-9a57-0f1b3a2c4d5e\",\n"
            "  \"original_filename\": \"talk.mp4\",\n  \"imported_at_unix\": 1700000000,\n"
            "  \"title\": \"Talk\",\n  \"download_section\": {\n    \"start_secs\": 65.0,\n"
            "    \"end_secs\": null\n  },\n  \"video_bytes\": 1234,\n  \"import_status\": {\n"
            "    \"downloading\": {\n      \"state\": \"done\"\n    },\n"
            "    \"scenes\": {\n      \"state\": \"pending\"\n    },\n"
            "    \"faces\": {\n      \"state\": \"pending\"\n    },\n"
            "    \"transcribing\": {\n      \"state\": \"pending\"\n    },\n"
            "    \"clips\": {\n      \"state\": \"skipped\",\n      \"reason\": \"why\"\n    },\n"
            "    \"clip_titles\": {\n      \"state\": \"pending\"\n    }\n  }\n}");
  // The null end_secs reads back as absent, so the record survives the round trip unchanged.
  EXPECT_EQ(read_video_info(video()), v);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"info.json"});
}

// A write is built from the VideoInfo fields alone. Members the reader skipped are not carried
// along, and a null title is left out instead of being written as null again.
TEST_F(VideoInfoTest, UnknownAndNullKeysAreGoneAfterTheNextWrite) {
  write_text(info_file(), "{" + kHead + R"(, "title": null, "mystery": 1})");
  auto info = read_video_info(video());
  ASSERT_TRUE(info);
  ASSERT_TRUE(write_video_info(video(), *info).ok());
  const std::string text = read_text(info_file());
  EXPECT_EQ(text.find("mystery"), std::string::npos);
  EXPECT_EQ(text.find("\"title\""), std::string::npos);
}

TEST_F(VideoInfoTest, WriteCreatesTheFolderAndReplacesTheFile) {
  ASSERT_TRUE(write_video_info(video(), sample()).ok());
  // A reader holding the old file keeps its content: the file is replaced.
  std::ifstream old_reader(info_file());
  VideoInfo changed = sample();
  changed.title = "New";
  ASSERT_TRUE(write_video_info(video(), changed).ok());
  // The stream was opened before the second write but is read after it. An open stream stays with
  // the file it opened, so a write in place would have shown the new title here.
  std::string old_text((std::istreambuf_iterator<char>(old_reader)), {});
  EXPECT_EQ(old_text.find("New"), std::string::npos);
  EXPECT_EQ(read_video_info(video())->title, "New");

  // A bare file name has no folder part, and the write is refused with a message of its own.
  auto no_parent = write_video_info("v.mp4", sample());
  ASSERT_FALSE(no_parent.ok());
  EXPECT_EQ(no_parent.error().message(), "video has no parent directory");
}

TEST_F(VideoInfoTest, FailedWriteLeavesNoTemporaryBehind) {
  // A folder where the record belongs makes the final rename fail, whoever
  // runs the test.
  write_text(info_file() / "occupied", "x");
  auto st = write_video_info(video(), sample());
  ASSERT_FALSE(st.ok());
  EXPECT_EQ(st.error().message(), "write " + info_file().string());
  // The info.json listed here is the folder itself. A temporary left by the failed rename would
  // appear as a second name.
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"info.json"});
  EXPECT_TRUE(fs::exists(info_file() / "occupied"));
}

// The text breaks off inside the object and does not parse. Overwriting it would lose whatever
// could still be recovered by hand, so it is first moved to a hidden name.
TEST_F(VideoInfoTest, DamagedRecordIsKeptAsideBeforeItIsReplaced) {
  write_text(info_file(), "{\"uuid\": \"u\", trunc");
  ASSERT_TRUE(write_video_info(video(), sample()).ok());
  auto names = folder_entries();
  ASSERT_EQ(names.size(), 2u);
  // A dot sorts before the letter i, so the copy set aside comes first and the new info.json
  // second.
  EXPECT_EQ(names[0].rfind(".info.json.damaged-", 0), 0u);
  EXPECT_EQ(read_text(folder() / names[0]), "{\"uuid\": \"u\", trunc");
}

TEST_F(VideoInfoTest, SameTitleWritesNothing) {
  auto missing = set_video_title(video(), "x");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "info.json missing for " + video().string());

  ASSERT_TRUE(write_video_info(video(), sample()).ok());
  ASSERT_TRUE(set_video_title(video(), "Title").ok());
  // Moving the file time back an hour makes any rewrite visible, however coarse the file system's
  // clock is.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(info_file(), old);
  ASSERT_TRUE(set_video_title(video(), "Title").ok());
  EXPECT_EQ(fs::last_write_time(info_file()), old);
  // An empty title is stored as an empty string, not as absent; notes behave differently, as the
  // next test shows.
  ASSERT_TRUE(set_video_title(video(), "").ok());
  EXPECT_EQ(read_video_info(video())->title, std::optional<std::string>(""));
}

// Notes are stored exactly as given unless they are all white space, in which case the field is
// cleared.
TEST_F(VideoInfoTest, NotesTable) {
  ASSERT_TRUE(write_video_info(video(), sample()).ok());
  struct Case {
    const char* given;
    std::optional<std::string> stored;
  } cases[] = {
      {"  keep  my blanks ", "  keep  my blanks "},
      {" \t\n ", std::nullopt},
      {"", std::nullopt},
      {"x", "x"},
  };
  for (const auto& c : cases) {
    ASSERT_TRUE(set_private_notes(video(), c.given).ok());
    EXPECT_EQ(read_video_info(video())->private_notes, c.stored) << c.given;
  }
  // The last row left "x" stored, so saving "x" again must not touch the file.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(1);
  fs::last_write_time(info_file(), old);
  ASSERT_TRUE(set_private_notes(video(), "x").ok());
  EXPECT_EQ(fs::last_write_time(info_file()), old);
}

// Every writer changes a different field of the same record. If two updates began from the same
// copy, the later write would put the other's field back to an older count, and the final
// comparison would show it.
TEST_F(VideoInfoTest, ConcurrentStageUpdatesLoseNothingAndReadersSeeWholeFiles) {
  ASSERT_TRUE(write_video_info(video(), sample()).ok());
  using Setter = StepStatus ImportStatus::*;
  // Pointers to members let writer w pick its own stage by index.
  const Setter stages[] = {&ImportStatus::downloading, &ImportStatus::scenes,
                           &ImportStatus::faces,       &ImportStatus::transcribing,
                           &ImportStatus::clips,       &ImportStatus::clip_titles};
  std::atomic<bool> stop{false};
  std::atomic<int> torn{0};
  std::atomic<long> updates{0};
  // Reads without pause while the writers run. A record that is missing or half written, even for
  // a moment, counts as torn.
  std::thread reader([&] {
    while (!stop)
      if (!read_video_info(video())) ++torn;
  });
  // Eight writers: six flip one stage each between pending and a counted
  // "skipped" reason, two rewrite the title and the file facts.
  std::vector<std::thread> writers;
  // One slot per writer, so the threads store to separate elements without a lock. The slots are
  // read after the joins.
  std::vector<int> last(8, 0);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
  for (int w = 0; w < 8; ++w) {
    writers.emplace_back([&, w] {
      int n = 0;
      while (std::chrono::steady_clock::now() < deadline) {
        ++n;
        auto st = update_video_info(video(), [&](VideoInfo& v) {
          if (w < 6)
            v.import_status.*stages[w] = StepStatus::skipped(std::to_string(n));
          else if (w == 6)
            v.title = std::to_string(n);
          else
            v.video_bytes = n;
          return true;
        });
        // A failed assertion leaves this thread's function alone, before last[w] is set. The slot
        // then stays 0 and the comparison below fails too.
        ASSERT_TRUE(st.ok());
        ++updates;
      }
      last[w] = n;
    });
  }
  // The writers are joined before stop is set, so the reader overlaps with all of their work.
  for (auto& t : writers) t.join();
  stop = true;
  reader.join();

  auto info = read_video_info(video());
  ASSERT_TRUE(info);
  // Each field must hold its writer's last count. An earlier number would mean that another
  // writer's stale copy had overwritten it.
  for (int w = 0; w < 6; ++w)
    EXPECT_EQ(info->import_status.*stages[w], StepStatus::skipped(std::to_string(last[w])));
  EXPECT_EQ(info->title, std::to_string(last[6]));
  EXPECT_EQ(info->video_bytes, static_cast<std::uint64_t>(last[7]));
  EXPECT_EQ(torn.load(), 0);
  // With eight writers, more than 8 updates means at least one of them went round again.
  EXPECT_GT(updates.load(), 8);
  EXPECT_EQ(folder_entries(), std::vector<std::string>{"info.json"});
}

TEST_F(VideoInfoTest, ImportStatusFallsBackWhenNoRecord) {
  ImportStatus fallback;
  // Nothing has been written yet, so the defaults come back instead of an error: downloading done,
  // the rest pending.
  EXPECT_EQ(read_import_status(folder() / "anything.mp4"), fallback);
  EXPECT_EQ(fallback.downloading, StepStatus::done());
  EXPECT_TRUE(fallback.scenes.is_pending());
  VideoInfo v = sample();
  v.import_status.faces = StepStatus::done();
  ASSERT_TRUE(write_video_info(video(), v).ok());
  // A file name that does not exist still finds the record, because the lookup goes by folder and
  // not by file name.
  EXPECT_EQ(read_import_status(folder() / "not-there.mp4"), v.import_status);
}

TEST_F(VideoInfoTest, SpeakerNames) {
  EXPECT_EQ(speakers_json_path(video()), folder() / "metadata/speakers.json");
  // A bare file name has no folder to hold the names, so a fixed one under /tmp is used.
  EXPECT_EQ(speakers_json_path("v.mp4"), fs::path("/tmp/tessarvolde-metadata/speakers.json"));

  // Labels come back as stored, blanks included. A label that is not a string or a repeated key
  // gives an empty map, not a partial one.
  struct Case {
    const char* text;
    std::map<std::string, std::string> labels;
  } cases[] = {
      {R"({"labels": {"A": "  Ann  ", "B": "   "}, "other": 1})", {{"A", "  Ann  "}, {"B", "   "}}},
      {R"({"other": 1})", {}},
      {R"({"labels": {"A": 1}})", {}},
      {R"({"labels": {}, "labels": {}})", {}},
      {"nonsense", {}},
  };
  for (const auto& c : cases) {
    write_text(folder() / "metadata/speakers.json", c.text);
    EXPECT_EQ(read_speaker_labels(video()).labels, c.labels) << c.text;
  }
  // Trimming happens on display. A label that is blank or missing falls back to the speaker's
  // position counted from one, so index 2 gives "Speaker 3".
  const std::map<std::string, std::string> labels = {{"A", "  Ann  "}, {"B", "   "}};
  EXPECT_EQ(speaker_display_name(labels, "A", 0), "Ann");
  EXPECT_EQ(speaker_display_name(labels, "B", 2), "Speaker 3");
  EXPECT_EQ(speaker_display_name(labels, "C", 2), "Speaker 3");
}

TEST_F(VideoInfoTest, SavingSpeakerNames) {
  const fs::path file = folder() / "metadata/speakers.json";
  // No folder yet: it is made; the name is stored trimmed.
  ASSERT_TRUE(save_speaker_label(video(), "_", "  <b>Host</b> ").ok());
  EXPECT_EQ(read_text(file), "{\n  \"labels\": {\n    \"_\": \"<b>Host</b>\"\n  }\n}");
  // The save adds to what is stored: "_" must still be there beside "B".
  ASSERT_TRUE(save_speaker_label(video(), "B", "Bo").ok());
  EXPECT_EQ(read_speaker_labels(video()).labels,
            (std::map<std::string, std::string>{{"B", "Bo"}, {"_", "<b>Host</b>"}}));
  // Blank removes the entry, so the numbered default returns.
  ASSERT_TRUE(save_speaker_label(video(), "_", " \t ").ok());
  EXPECT_EQ(speaker_display_name(read_speaker_labels(video()).labels, "_", 0), "Speaker 1");
  // A damaged file is replaced by one holding the new name.
  write_text(file, "nonsense");
  ASSERT_TRUE(save_speaker_label(video(), "A", "Ann").ok());
  EXPECT_EQ(read_speaker_labels(video()).labels, (std::map<std::string, std::string>{{"A", "Ann"}}));
  // The folder cannot be made: the error comes back and nothing is written.
  EXPECT_FALSE(save_speaker_label("/proc/none/v.mp4", "A", "Ann").ok());
}

TEST(VideoImportDate, UtcCalendarDay) {
  // 951'868'800 is 951'782'400 plus one day of 86'400 seconds, so the row before it is the last
  // second of 29 February. The last row shows that a five-digit year is not cut.
  const std::pair<std::uint64_t, std::string> cases[] = {
      {0, "1970-01-01"},
      {951'782'400, "2000-02-29"},
      {951'868'799, "2000-02-29"},  // 23:59:59 UTC: still that day whatever the local zone
      {951'868'800, "2000-03-01"},
      {253'402'300'800, "10000-01-01"},
  };
  for (const auto& [secs, date] : cases) EXPECT_EQ(video_import_date(secs), date) << secs;
}

}  // namespace
}  // namespace tv
