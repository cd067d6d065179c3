// Record files that are not what a reader expects: a FIFO where a record
// should be, a file too large to be a record, temporaries a killed writer
// left, and a disk that fills up under a write.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <future>
#include <span>
#include <string>

#include "app/collections.h"
#include "app/local_logs.h"
#include "app/record_file.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/process.h"
#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "media/library/video_info.h"
#include "record_kinds.h"
#include "support/testsupport.h"

namespace tv::reliability {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

class RecordsOnDisk : public ::testing::Test {
 protected:
  RecordsOnDisk() { create_default_workspace(); }

  // Files in `dir` whose names start with `prefix`.
  static int count_named(const fs::path& dir, const std::string& prefix) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(dir))
      if (e.path().filename().string().starts_with(prefix)) ++n;
    return n;
  }

  // Runs `read` with a deadline: a reader that opens a FIFO and waits for a
  // writer would never come back. A stuck reader is released by opening the
  // FIFO for writing, so that the test can end.
  template <class F>
  auto without_blocking(const fs::path& fifo, F read) {
    auto result = std::async(std::launch::async, read);
    if (result.wait_for(20s) == std::future_status::timeout) {
      ADD_FAILURE() << "reading " << fifo << " blocked";
      const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
      if (fd >= 0) ::close(fd);
    }
    return result.get();
  }

  static void make_fifo(const fs::path& p) {
    fs::create_directories(p.parent_path());
    ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0) << p;
  }

  // A sparse file one byte past the record size limit.
  static void make_oversized(const fs::path& p) {
    fs::create_directories(p.parent_path());
    const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(base::kMaxRecordBytes + 1)), 0);
    ::close(fd);
  }

  // Moves a file's modification time `secs` into the past.
  static void backdate(const fs::path& p, std::int64_t secs) {
    const timespec times[2] = {{base::clock().now_unix_secs() - secs, 0},
                               {base::clock().now_unix_secs() - secs, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
  }

  testsupport::TempHome home_;
};

TEST_F(RecordsOnDisk, AFifoSessionFileReadsAsSignedOutWithoutBlockingAndIsReplacedOnSave) {
  const fs::path session = *session_file_path();
  make_fifo(session);
  EXPECT_FALSE(without_blocking(session, [] { return load_session(); }).has_value());

  const Session saved{"device", "refresh", std::nullopt, std::nullopt, std::nullopt};
  EXPECT_TRUE(without_blocking(session, [&] { return save_session(saved); }).ok());
  EXPECT_EQ(load_session(), saved);
  // A FIFO holds nothing to keep.
  EXPECT_EQ(count_named(session.parent_path(), ".tessarvolde-session.json.damaged-"), 0);
}

TEST_F(RecordsOnDisk, FifoRecordsReadAsTheirReadersSayWithoutBlocking) {
  const fs::path video = *original_videos_dir() / kVideo / "v.mp4";
  make_fifo(*video_info_path(video));
  EXPECT_FALSE(without_blocking(*video_info_path(video), [&] { return read_video_info(video); }));
  auto update = without_blocking(*video_info_path(video), [&] {
    return update_video_info(video, [](VideoInfo&) { return true; });
  });
  EXPECT_FALSE(update.ok());

  // Favourites treat anything unreadable but present as damaged: empty, and
  // not the copy from before workspaces existed.
  testsupport::write_text(
      home_.path() / "Library/Application Support/Tessarvolde/users/favorites.json",
      R"({"videos": ["legacy"]})");
  make_fifo(*favorites_path());
  EXPECT_EQ(without_blocking(*favorites_path(), [] { return load_favorites(); }), Favorites{});

  const fs::path params = *clip_dir(kVideo, kClip) / "params.json";
  make_fifo(params);
  EXPECT_EQ(without_blocking(params, [] { return read_clip_params(kVideo, kClip); }),
            default_clip_params());

  const fs::path log = home_.path() / "log.json";
  make_fifo(log);
  without_blocking(log, [&] { append_local_log(log, base::json::Json("row")); });
  EXPECT_EQ(testsupport::read_text(log), "[\n  \"row\"\n]");
}

TEST_F(RecordsOnDisk, ARecordPastTheSizeLimitIsDamagedKeptAsideWholeAndNeverDropped) {
  make_oversized(home_.path() / "big");
  auto big = base::read_file(home_.path() / "big");
  ASSERT_FALSE(big.ok());
  EXPECT_TRUE(base::is_oversized_file(big.error())) << big.error().chain();

  make_oversized(*favorites_path());
  EXPECT_EQ(load_favorites(), Favorites{});
  ASSERT_TRUE(save_favorites(Favorites{{"v"}, {}, {}}).ok());
  EXPECT_EQ(load_favorites(), (Favorites{{"v"}, {}, {}}));
  const fs::path folder = favorites_path()->parent_path();
  bool kept_whole = false;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.path().filename().string().starts_with(".favorites.json.damaged-"))
      kept_whole = e.file_size() == base::kMaxRecordBytes + 1;
  EXPECT_TRUE(kept_whole);

  // A log that grew past the limit is kept aside, and the row starts a new one.
  const fs::path log = home_.path() / "logs.json";
  make_oversized(log);
  append_local_log(log, base::json::Json("row"));
  EXPECT_EQ(testsupport::read_text(log), "[\n  \"row\"\n]");
  EXPECT_EQ(count_named(home_.path(), ".logs.json.damaged-"), 1);
}

TEST_F(RecordsOnDisk, TemporariesOfKilledWritesAreNeverRecordsAndOnlyOldOnesAreRemoved) {
  const fs::path video = *original_videos_dir() / kVideo / (std::string(kVideo) + ".mp4");
  testsupport::write_text(video, "not really a video");
  VideoInfo info;
  info.uuid = kVideo;
  info.original_filename = "talk.mp4";
  ASSERT_TRUE(write_video_info(video, info).ok());
  ASSERT_TRUE(write_record(Kind::Params, 1).ok());
  const fs::path info_dir = video.parent_path();
  const fs::path clip_folder = *clip_dir(kVideo, kClip);

  // What writes killed between creating their temporary and the rename left:
  // half a record each. Some are eleven minutes old, some a minute.
  struct Leftover {
    fs::path path;
    bool old;
  } leftovers[] = {
      {info_dir / ".info.json.0123456789ab.tmp", true},
      {info_dir / ".info.json.ba9876543210.tmp", false},
      {clip_folder / ".params.json.aaaaaaaaaaaa.tmp", true},
      {clip_folder / ".params.json.bbbbbbbbbbbb.tmp", false},
      {clip_folder / ".clip.json.cccccccccccc.tmp", true},
  };
  for (const auto& l : leftovers) {
    testsupport::write_text(l.path, "{\"uuid\": \"half");
    backdate(l.path, l.old ? 11 * 60 : 60);
  }
  // Not ours, or not temporaries: never removed, however old.
  const fs::path others[] = {info_dir / ".info.json.damaged-20240101T000000Z",
                             info_dir / "notes.tmp", info_dir / ".info.json.0123456789ab.tmp.keep"};
  for (const auto& p : others) {
    testsupport::write_text(p, "x");
    backdate(p, 3600);
  }

  ASSERT_TRUE(read_video_info(video).has_value());
  EXPECT_EQ(read_video_info(video)->uuid, kVideo);
  EXPECT_EQ(scan_library().size(), 1u);
  EXPECT_EQ(read_clip_params(kVideo, kClip).start_ms, 1);
  // The clip's only clip.json is a killed write's: no clip to list.
  EXPECT_EQ(list_clips(kVideo).size(), 0u);
  EXPECT_EQ(list_ready_clips().size(), 0u);

  // The next write of a record clears its own old leftovers, nobody else's.
  ASSERT_TRUE(update_video_info(video, [](VideoInfo& v) {
                v.title = "t";
                return true;
              }).ok());
  EXPECT_FALSE(fs::exists(leftovers[0].path));
  for (const auto& l : std::span(leftovers).subspan(1)) EXPECT_TRUE(fs::exists(l.path)) << l.path;

  // The start-up clean-up clears every old one in the folder.
  remove_stale_record_temporaries();
  for (const auto& l : leftovers) EXPECT_EQ(fs::exists(l.path), !l.old) << l.path;
  for (const auto& p : others) EXPECT_TRUE(fs::exists(p)) << p;
}

TEST(FullDisk, AWriteIntoAFullDiskFailsClearlyAndLeavesTheRecordWhole) {
  testsupport::TempDir mount_point;
  // A size-limited file system of our own, in a user and mount namespace so
  // that no privilege is needed and nothing outlives the child.
  base::RunOptions options;
  options.argv = {"unshare",
                  "-rm",
                  "sh",
                  "-c",
                  "mount -t tmpfs -o size=2m tmpfs \"$1\" || exit 97; "
                  "HOME=\"$1\" exec \"$2\" full-disk",
                  "sh",
                  mount_point.path().string(),
                  TV_RECORD_WRITER_CHILD};
  options.timeout = std::chrono::milliseconds(120'000);
  auto run = base::run(options);
  if (!run.ok() ||
      (run->exit_code && (*run->exit_code == 97 || *run->exit_code == 1) && run->out.empty())) {
    GTEST_SKIP() << "cannot make a small file system here (unshare -rm and a tmpfs mount): "
                 << (run.ok() ? run->err : run.error().chain());
  }
  EXPECT_TRUE(run->success()) << run->status_text() << "\n" << run->out << run->err;
  EXPECT_NE(run->out.find("error session: write "), std::string::npos) << run->out;
}

}  // namespace
}  // namespace tv::reliability
