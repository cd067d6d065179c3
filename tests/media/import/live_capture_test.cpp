// Live capture: the watcher's two stop rules and both rebuilds with a fake
// yt-dlp that records until it is interrupted, and a real yt-dlp recording a
// live HLS stream that ffmpeg writes on loopback.

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "app/workspaces.h"
#include "base/process.h"
#include "media/import/download.h"
#include "media/import/import_events.h"
#include "media/import/live_capture.h"
#include "media/import/link_import.h"
#include "media/library/folders.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Kind = ImportEvent::Kind;

constexpr const char* kLiveWs = "0c0c0c0c-0c0c-4c0c-8c0c-0c0c0c0c0c0c";
constexpr const char* kUuid = "12121212-1212-4212-8212-121212121212";

void ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {media_fixtures::real_ffmpeg(), "-v", "error", "-y"});
  base::RunOptions opts;
  opts.argv = std::move(args);
  auto run = base::run(opts);
  ASSERT_TRUE(run.ok() && run->success()) << (run.ok() ? run->err : run.error().chain());
}

std::string stream_types(const fs::path& file) {
  base::RunOptions probe;
  probe.argv = {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                file.string()};
  auto run = base::run(probe);
  return run.ok() ? run->out : std::string();
}

// A live broadcast as the fake sees it: the state file's fragment index
// climbs from 40 towards a count that grows too; on SIGINT the fake leaves
// the partial files `on_interrupt` names and ends 0 without the video.
std::string fake_live_ytdlp(const std::string& on_interrupt) {
  return R"(
for a; do case "$a" in %\(is_live\)s) echo True; exit 0;; %\(title\)s) echo Live; exit 0;; esac; done
prev=; out=
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
base="${out%.%(ext)s}"
trap ')" + on_interrupt + R"(; exit 0' INT
i=40; n=120
while :; do
  printf '{"downloader": {"index": %d, "fragment_count": %d}}' $i $n > "$base.mp4.ytdl"
  i=$((i+20)); sleep 0.05
done)";
}

class LiveCaptureTest : public ::testing::Test {
 protected:
  LiveCaptureTest() {
    EXPECT_TRUE(set_current_workspace(kLiveWs).ok());
    video_ = *original_videos_dir() / kUuid / (std::string(kUuid) + ".mp4");
    fs::create_directories(video_.parent_path());
    VideoInfo info;
    info.uuid = kUuid;
    info.import_status.downloading = StepStatus::pending();
    EXPECT_TRUE(write_video_info(video_, info).ok());
    const fs::path src = media_fixtures::path("v3.mp4");
    ffmpeg({"-i", src.string(), "-c", "copy", "-f", "mpegts", (media_.path() / "whole.ts").string()});
    ffmpeg({"-i", src.string(), "-an", "-c", "copy", "-f", "mp4", (media_.path() / "v.mp4").string()});
    ffmpeg({"-i", src.string(), "-vn", "-c", "copy", "-f", "mp4", (media_.path() / "a.mp4").string()});
    tool_.emplace("TESSARVOLDE_YT_DLP", tools_.path_of("yt-dlp").string());
  }

  testsupport::TempHome home_;
  testsupport::TempDir media_;
  testsupport::FakeTools tools_;
  fs::path video_;
  std::optional<media_fixtures::ScopedEnv> tool_;
  DownloadTiming timing_{.heartbeat = std::chrono::milliseconds(100),
                         .live_poll = std::chrono::milliseconds(100),
                         .seconds_per_minute = 1.0,
                         .extraction_poll = std::chrono::milliseconds(20)};
  const std::string link_ = "https://www.youtube.com/watch?v=live";
};

TEST_F(LiveCaptureTest, SnapshotStopsAtTheFirstCountAndBothRebuildsCompleteTheVideo) {
  const std::string whole = (media_.path() / "whole.ts").string();
  const std::string v = (media_.path() / "v.mp4").string();
  const std::string a = (media_.path() / "a.mp4").string();
  struct Case {
    const char* name;
    std::string on_interrupt;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"one partial", "cp '" + whole + "' \"$base.mp4.part\"", "remuxing live-stream partial to mp4"},
      {"format partials",
       "cp '" + v + "' \"$base.f299.mp4.part\"; cp '" + a + "' \"$base.f140.mp4.part\"; touch \"$base.f140.mp4.part.ytdl\"",
       "muxing 2 live-stream partials into mp4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(video_);
    tools_.add_script("yt-dlp", fake_live_ytdlp(c.on_interrupt));
    testsupport::DiagCapture diag;
    auto [sender, channel] = base::make_sender_channel<DownloadProgress>();
    // A restarted download never asks: snapshot mode.
    auto result = resume_pending_download(video_, link_, std::move(sender), timing_);
    ASSERT_TRUE(result.ok()) << result.error().chain();
    EXPECT_TRUE(diag.contains("[library] live snapshot captured: target fragment count = 120"));
    EXPECT_TRUE(diag.contains(" >= 120); stopping yt-dlp"));
    EXPECT_TRUE(diag.contains(c.logged));
    const std::string types = stream_types(video_);
    EXPECT_TRUE(types == "video\naudio\n" || types == "audio\nvideo\n") << types;
    // Nothing partial is left, and the rebuilt video counts as downloaded.
    for (const auto& e : fs::directory_iterator(video_.parent_path())) {
      EXPECT_FALSE(e.path().string().ends_with(".part")) << e.path();
      EXPECT_FALSE(e.path().string().ends_with(".ytdl")) << e.path();
    }
    EXPECT_TRUE(read_video_info(video_)->import_status.downloading == StepStatus::done());
  }
}

TEST_F(LiveCaptureTest, ALimitIsAskedForAndStopsTheCaptureAtItsLength) {
  const std::string whole = (media_.path() / "whole.ts").string();
  // The capture has 3 s as soon as it starts; a "minute" here is 1 s.
  tools_.add_script("yt-dlp", R"(
for a; do case "$a" in %\(is_live\)s) echo True; exit 0;; %\(title\)s) echo Live; exit 0;; esac; done
prev=; out=
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
base="${out%.%(ext)s}"
cp ')" + whole + R"(' "$base.mp4.part"
trap 'mv "$base.mp4.part" "$base.ts"; ffmpeg -v error -i "$base.ts" -c copy "$base.mp4"; rm "$base.ts"; exit 0' INT
while :; do sleep 0.05; done)");
  auto [sender, channel] = base::make_sender_channel<ImportEvent>();
  std::thread answer([ch = channel] {
    while (auto e = ch->recv()) {
      if (e->kind == Kind::LiveDurationRequest) e->reply->send(2);
    }
  });
  testsupport::DiagCapture diag;
  base::Status result;
  {
    ImportReporter reporter(std::move(sender));
    result = download_video_with_fallback(video_, link_, DownloadSection{0, 100}, reporter, timing_);
  }
  answer.join();
  ASSERT_TRUE(result.ok()) << result.error().chain();
  EXPECT_TRUE(diag.contains("[library] live cap requested: stop at 2s of broadcast time"));
  EXPECT_TRUE(diag.contains("s >= 2s); stopping yt-dlp"));
  EXPECT_EQ(stream_types(video_), "video\naudio\n");
}

// The length question of a download the user cancels: nobody will answer it
// (its row is gone), so the raised flag ends the wait with "no limit" and the
// download sees the cancel. An answer still arrives as before.
TEST(LiveQuestion, ACancelEndsTheWaitAndAnAnswerStillArrives) {
  for (const bool cancelled : {true, false}) {
    SCOPED_TRACE(cancelled);
    auto [sender, channel] = base::make_sender_channel<ImportEvent>();
    std::atomic<bool> cancel{false};
    ImportReporter reporter(std::move(sender), &cancel);
    LiveMinutes got = 99u;
    std::thread worker([&] { got = reporter.ask_live_minutes(); });
    auto asked = channel->recv();
    ASSERT_TRUE(asked && asked->kind == ImportEvent::Kind::LiveDurationRequest);
    if (cancelled)
      cancel = true;  // the question stays open: the user never answers it
    else
      asked->reply->send(30);
    worker.join();
    EXPECT_EQ(got, cancelled ? LiveMinutes{} : LiveMinutes{30u});
  }
}

}  // namespace
}  // namespace tv

namespace tv {
namespace {

// A live HLS stream written by ffmpeg in real time under a path the link
// rule takes for the video site, recorded by the real yt-dlp. This yt-dlp
// calls no generic stream live, so the test home's yt-dlp config makes every
// stream say it is.
TEST_F(LiveCaptureTest, RealYtdlpCaptureStopsAtItsCapAndPlays) {
  tool_.emplace("TESSARVOLDE_YT_DLP", base::find_program("yt-dlp").value_or("yt-dlp"));
  testsupport::write_text(home_.path() / ".config/yt-dlp/config",
                          "--parse-metadata \"%(title)sTrue:(?P<dummy>.*)(?P<is_live>True)\"\n");
  const fs::path site = media_.path() / "youtube.com";
  fs::create_directories(site);
  base::Subprocess::Options writer;
  writer.argv = {media_fixtures::real_ffmpeg(), "-v", "error", "-re", "-f", "lavfi", "-i",
                 "testsrc2=size=320x240:rate=30", "-f", "lavfi", "-i", "sine", "-c:v", "libx264",
                 "-preset", "ultrafast", "-g", "30", "-c:a", "aac", "-f", "hls", "-hls_time", "1",
                 "-hls_list_size", "0", (site / "live.m3u8").string()};
  writer.pipe_stdin = false;
  writer.pipe_stdout = false;
  auto hls = base::Subprocess::start(writer);
  ASSERT_TRUE(hls.ok()) << hls.error().chain();
  ASSERT_TRUE(media_fixtures::eventually([&] { return fs::exists(site / "live1.ts"); }));

  httplib::Server server;
  server.set_mount_point("/", media_.path().string());
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread listener([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();  // stop() is lost before it runs
  // No extraction service here: the stage fails at once and yt-dlp records.
  media_fixtures::ScopedEnv backend("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9");

  auto [sender, channel] = base::make_sender_channel<ImportEvent>();
  std::vector<Kind> kinds;
  std::string finished;
  std::thread ui([&, ch = channel] {
    while (auto e = ch->recv()) {
      if (e->kind != Kind::Progress) kinds.push_back(e->kind);
      if (e->kind == Kind::LiveDurationRequest) e->reply->send(1);
      if (e->kind == Kind::Finished || e->kind == Kind::Failed) finished = e->text;
    }
  });
  DownloadTiming timing = timing_;
  timing.seconds_per_minute = 2.0;
  run_link_import("http://127.0.0.1:" + std::to_string(port) + "/youtube.com/live.m3u8",
                  std::nullopt, std::move(sender), timing);
  ui.join();
  server.stop();
  listener.join();
  hls->kill();

  const std::vector<Kind> expected = {Kind::Title, Kind::Created, Kind::LiveDurationRequest,
                                      Kind::Finished};
  ASSERT_EQ(kinds, expected) << finished;
  const fs::path video = finished;
  auto duration = media_duration_secs(video);
  ASSERT_TRUE(duration);
  EXPECT_GE(*duration, 2.0);
  EXPECT_EQ(stream_types(video), "video\naudio\n");
  base::RunOptions decode;
  decode.argv = {media_fixtures::real_ffmpeg(), "-v", "error", "-i", video.string(), "-f", "null", "-"};
  auto played = base::run(decode);
  ASSERT_TRUE(played.ok());
  EXPECT_TRUE(played->success() && played->err.empty()) << played->err;
  EXPECT_TRUE(read_video_info(video)->import_status.downloading == StepStatus::done());
}

}  // namespace
}  // namespace tv
