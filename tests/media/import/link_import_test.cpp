// Link imports with real children: yt-dlp and curl against a loopback HTTP
// server, ffmpeg muxing, and a fake yt-dlp where a test must control what the
// tool does.

#include <gtest/gtest.h>
#include <httplib.h>
#include <signal.h>

#include <cerrno>
#include <chrono>

#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "app/sync/tombstones.h"
#include "app/workspaces.h"
#include "base/sender.h"
#include "media/import/download.h"
#include "media/import/link_import.h"
#include "media/jobs.h"
#include "media/library/folders.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Kind = ImportEvent::Kind;

constexpr const char* kLinkWs = "0a0a0a0a-0a0a-4a0a-8a0a-0a0a0a0a0a0a";

// A loopback server: static files under /files (Range honoured by httplib,
// or ignored when asked), and the backend's extraction route answering with
// whatever the test scripts.
class LoopbackServer {
 public:
  // The routes are in place before the listener thread starts, and the port is bound here rather
  // than in the thread, so url() gives a usable address as soon as the constructor returns.
  explicit LoopbackServer(const fs::path& root) : root_(root) {
    server_.Get("/files/(.*)", [this](const httplib::Request& req, httplib::Response& res) {
      const fs::path file = root_ / req.matches[1].str();
      // Counted before the 404 check below, so a ranged request for a failing file counts too.
      // httplib runs handlers on its own worker threads, hence the lock shared with
      // ranged_requests().
      if (req.has_header("Range")) {
        std::lock_guard lk(mu_);
        ++ranged_[req.matches[1].str()];
      }
      if (missing_.count(req.matches[1].str()) || !fs::is_regular_file(file)) {
        res.status = 404;
        return;
      }
      std::string body = testsupport::read_text(file);
      if (ignore_range_) {
        // A server that ignores Range answers every request with the whole
        // file (chunked, so the framework cannot cut it to the range).
        auto shared = std::make_shared<std::string>(std::move(body));
        // httplib calls the provider again with the number of bytes already sent as the offset.
        // For a 10-byte file the first call, at 0, writes 10 bytes and the second, at 10, calls
        // done(). The shared_ptr keeps the body alive after this handler has returned.
        res.set_chunked_content_provider(
            "application/octet-stream", [shared](std::size_t offset, httplib::DataSink& sink) {
              if (offset < shared->size()) {
                sink.write(shared->data() + offset, shared->size() - offset);
              } else {
                sink.done();
              }
              return true;
            });
        return;
      }
      res.set_content(std::move(body), "application/octet-stream");
    });
    server_.Post("/api/youtube/extract", [this](const httplib::Request& req, httplib::Response& res) {
      extract_bodies_.push_back(req.body);
      res.status = extract_status_;
      res.set_content(extract_reply_, "application/json");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() does nothing until the listener runs, and a listener started
    // after it would then accept forever: a short test must not end first.
    while (!server_.is_running()) std::this_thread::yield();
  }
  // stop() makes listen_after_bind() return. Joining first would wait forever, and leaving the
  // thread joinable would end the process through std::terminate.
  ~LoopbackServer() {
    server_.stop();
    thread_.join();
  }
  // The path is appended as it stands, so it must bring its own leading slash. An empty path gives
  // the bare base address, which the fixture uses as the backend URL.
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  void script_extract(int status, std::string reply) {
    extract_status_ = status;
    extract_reply_ = std::move(reply);
  }
  void ignore_range() { ignore_range_ = true; }
  // Restores range handling and failing files only. The scripted extraction answer and the
  // ranged-request counts carry over, so a test that loops over cases has to script a new answer
  // for each.
  void reset() {
    ignore_range_ = false;
    missing_.clear();
  }
  void fail_file(const std::string& name) { missing_.insert({name, true}); }
  int ranged_requests(const std::string& name) {
    std::lock_guard lk(mu_);
    return ranged_[name];
  }

 private:
  fs::path root_;
  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  // Until a test scripts something else, the extraction route answers with this error.
  int extract_status_ = 502;
  std::string extract_reply_ = R"({"error":"extraction service unavailable"})";
  bool ignore_range_ = false;
  std::map<std::string, bool> missing_;
  std::mutex mu_;
  std::map<std::string, int> ranged_;
  std::vector<std::string> extract_bodies_;
};

// Takes only what is queued now and does not wait. The result is the full list only once the
// sending side has finished, so callers drain after the import has returned or its thread has been
// joined.
std::vector<ImportEvent> drain(const std::shared_ptr<base::Channel<ImportEvent>>& channel) {
  std::vector<ImportEvent> out;
  while (auto e = channel->try_recv()) out.push_back(std::move(*e));
  return out;
}

// The number of progress reports depends on timing, while the other events come in a fixed order.
// Dropping the former lets tests compare the rest exactly.
std::vector<Kind> kinds_without_progress(const std::vector<ImportEvent>& events) {
  std::vector<Kind> out;
  for (const auto& e : events) {
    if (e.kind != Kind::Progress) out.push_back(e.kind);
  }
  return out;
}

class LinkImportTest : public ::testing::Test {
 protected:
  // server_ is built from files_.path(), so files_ must be declared before it. Members are
  // destroyed in reverse, which also joins the server thread before the directory it serves from
  // goes away.
  LinkImportTest() : server_(files_.path()) {
    EXPECT_TRUE(set_current_workspace(kLinkWs).ok());
    backend_.emplace("TESSARVOLDE_BACKEND_URL", server_.url(""));
    // The system's yt-dlp, named as a path: a bare name would be fetched.
    tool_.emplace("TESSARVOLDE_YT_DLP", base::find_program("yt-dlp").value_or("yt-dlp"));
    media_fixtures::copy("v3.mp4", files_.path() / "clip.mp4");
  }

  fs::path library() const { return *original_videos_dir(); }

  // Lists whatever lies directly in the library, files included, so an empty result also rules out
  // stray leftovers. The library must exist, because directory_iterator throws on a missing path.
  std::vector<fs::path> video_folders() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(library())) out.push_back(e.path());
    return out;
  }

  // Runs a whole import, returning its events.
  std::vector<ImportEvent> import(const std::string& link,
                                  std::optional<DownloadSection> section = std::nullopt) {
    auto [sender, channel] = base::make_sender_channel<ImportEvent>();
    // Runs on the calling thread, so all events are queued by the time it returns and the drain
    // below misses none.
    run_link_import(link, section, std::move(sender), timing_);
    return drain(channel);
  }

  testsupport::TempHome home_;
  testsupport::TempDir files_;
  LoopbackServer server_;
  std::optional<media_fixtures::ScopedEnv> backend_;
  std::optional<media_fixtures::ScopedEnv> tool_;
  // Short intervals make progress reports appear within a test's lifetime. A minute keeps its real
  // length of 60 s in these tests.
  DownloadTiming timing_{.heartbeat = std::chrono::milliseconds(100),
                         .live_poll = std::chrono::milliseconds(200),
                         .seconds_per_minute = 60.0,
                         .extraction_poll = std::chrono::milliseconds(20)};
};

TEST_F(LinkImportTest, YtdlpOnLoopbackImportsTheVideoWithItsRecordAndCover) {
  auto events = import(server_.url("/files/clip.mp4"));

  const std::vector<Kind> expected = {Kind::Title, Kind::Created, Kind::Finished};
  // The last event's text is printed on a mismatch because a failed import carries its error
  // message there.
  ASSERT_EQ(kinds_without_progress(events), expected) << events.back().text;
  EXPECT_EQ(events.front().text, "clip");
  const fs::path video = events.back().text;
  EXPECT_EQ(events[1].text, video.string());
  bool progressed = false;
  for (const auto& e : events) {
    if (e.kind != Kind::Progress) continue;
    progressed = true;
    // Progress stops short of 1.0 even when the bytes are all in: completion is told by Finished,
    // not by a fraction.
    EXPECT_LE(e.fraction, 0.99);
  }
  // Without this flag the loop above would also pass for an import that reported no progress at
  // all.
  EXPECT_TRUE(progressed);

  auto info = read_video_info(video);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->original_filename, "clip");
  EXPECT_EQ(info->source_url, server_.url("/files/clip.mp4"));
  EXPECT_TRUE(info->import_status.downloading == StepStatus::done());
  EXPECT_TRUE(info->import_status.scenes.is_pending());
  EXPECT_EQ(info->ext, "mp4");
  EXPECT_EQ(info->video_bytes, fs::file_size(video));
  EXPECT_FALSE(info->private_notes.has_value());
  EXPECT_TRUE(fs::exists(video.parent_path() / (video.stem().string() + "-cover.webp")));
}

TEST_F(LinkImportTest, ASectionIsRecordedInTheNotes) {
  auto events = import(server_.url("/files/clip.mp4"), DownloadSection{1, 2});
  ASSERT_EQ(events.back().kind, Kind::Finished) << events.back().text;
  auto info = read_video_info(events.back().text);
  ASSERT_TRUE(info);
  // The inner parentheses are needed: the macro would otherwise split its arguments at the comma
  // inside the braces.
  EXPECT_EQ(info->download_section, (DownloadSection{1, 2}));
  EXPECT_EQ(info->private_notes, "Partial download: 0:01–0:02");
}

TEST_F(LinkImportTest, AFailedDownloadRemovesAndTombstonesTheFolderBeforeFailed) {
  auto events = import(server_.url("/files/missing.mp4"));

  const std::vector<Kind> expected = {Kind::Title, Kind::Created, Kind::Failed};
  ASSERT_EQ(kinds_without_progress(events), expected);
  // No title can be read from a link that answers 404, so the row gets this general text instead.
  EXPECT_EQ(events.front().text, "Downloading video");
  EXPECT_TRUE(events.back().text.starts_with("Couldn't download " + server_.url("/files/missing.mp4")))
      << events.back().text;
  // Created carries the video's path before anything is downloaded. That is how the test still
  // knows the folder's name after the folder has been removed. The tombstone is looked up under
  // that folder name, not under the file name.
  const fs::path video = events[1].text;
  EXPECT_FALSE(fs::exists(video.parent_path()));
  EXPECT_TRUE(load_tombstones().count(video.parent_path().filename().string()));
  EXPECT_TRUE(video_folders().empty());
}

TEST_F(LinkImportTest, ALinkThatLooksLikeAnOptionIsNeverReadAsOne) {
  // If yt-dlp took the link for its --exec option, a successful run would call touch and leave
  // this file behind. Its absence shows the text was handled as a link, which then simply fails.
  const fs::path marker = files_.path() / "ran";
  auto events = import("--exec=touch " + marker.string());
  EXPECT_EQ(events.back().kind, Kind::Failed);
  EXPECT_FALSE(fs::exists(marker));
}

TEST_F(LinkImportTest, DiscardRemovesOnlyAVideoFolderOfTheLibrary) {
  // Has the form of a video folder's name but lies outside the library. The folder below is the
  // reverse case: inside the library, with a name that is no UUID. Both conditions must hold
  // before a folder may be removed.
  const fs::path outside = files_.path() / "11111111-1111-4111-8111-111111111111";
  fs::create_directories(outside);
  const fs::path named = library() / "not-a-uuid";
  fs::create_directories(named);
  // The last entry has library()/x/.. as its parent, which names the library itself. Accepting it
  // would delete all videos, so the check cannot rely on the path merely beginning with the
  // library's path.
  const std::vector<fs::path> refused = {"v.mp4", "https://example.com/watch?v=1", outside / "v.mp4",
                                         named / "v.mp4", library() / "x" / ".." / "v.mp4"};
  for (const auto& p : refused) EXPECT_FALSE(discard_import_folder(p).ok()) << p;
  EXPECT_EQ(discard_import_folder("v.mp4").error().message(), "video path has no parent");
  EXPECT_TRUE(fs::exists(outside));
  EXPECT_TRUE(fs::exists(named));
  EXPECT_TRUE(fs::exists(library()));
}

// The extraction service's streams: video-only and audio-only files cut from
// the shared fixture.
class ExtractionTest : public LinkImportTest {
 protected:
  // The base constructor has already run, so files_ and server_ are ready. Stream copy splits the
  // fixture without re-encoding: -an leaves the video, -vn the audio. The fake tool answers the
  // live and title probes at once; otherwise it takes the argument after -o and turns "X.%(ext)s"
  // into "X.mp4".
  ExtractionTest() {
    const fs::path source = media_fixtures::path("v12.mp4");
    for (const auto& [name, args] : std::vector<std::pair<std::string, std::vector<std::string>>>{
             {"video.mp4", {"-an", "-c", "copy"}}, {"audio.m4a", {"-vn", "-c", "copy"}}}) {
      std::vector<std::string> argv = {media_fixtures::real_ffmpeg(), "-v", "error", "-y", "-i",
                                       source.string()};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back((files_.path() / name).string());
      base::RunOptions opts;
      opts.argv = argv;
      auto run = base::run(opts);
      EXPECT_TRUE(run.ok() && run->success());
    }
    // The fallback: a fake yt-dlp that "downloads" the fixture.
    tools_.add_script("yt-dlp", R"(
for a; do case "$a" in %\(is_live\)s) echo False; exit 0;; %\(title\)s) echo Fake; exit 0;; esac; done
prev=; out=
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
cp ')" + media_fixtures::path("v3.mp4").string() + R"(' "${out%.%(ext)s}.mp4")");
    // Replaces the real yt-dlp chosen by the base constructor.
    tool_.emplace("TESSARVOLDE_YT_DLP", tools_.path_of("yt-dlp").string());
  }

  // Builds the extraction answer from the real file sizes. Without sizes, video_bytes is left out
  // while audio_bytes is sent as null, so one answer covers both ways of not knowing a size.
  // Without an audio URL the key is missing altogether.
  std::string reply(bool with_audio_url = true, bool sizes = true) {
    const auto vsize = fs::file_size(files_.path() / "video.mp4");
    const auto asize = fs::file_size(files_.path() / "audio.m4a");
    std::string r = "{\"video_url\":\"" + server_.url("/files/video.mp4") + "\"";
    if (sizes) r += ",\"video_bytes\":" + std::to_string(vsize);
    if (with_audio_url) r += ",\"audio_url\":\"" + server_.url("/files/audio.m4a") + "\"";
    r += ",\"audio_bytes\":" + (sizes ? std::to_string(asize) : std::string("null")) + "}";
    return r;
  }

  // Only the download command carries --newline, so title and live probes are not counted. The
  // count grows over the whole test, so a loop must compare it with the value from before.
  std::size_t download_calls() const {
    std::size_t n = 0;
    for (const auto& call : tools_.calls("yt-dlp")) {
      if (std::find(call.argv.begin(), call.argv.end(), "--newline") != call.argv.end()) ++n;
    }
    return n;
  }

  testsupport::FakeTools tools_;
  const std::string link_ = "https://www.youtube.com/watch?v=abc";
};

TEST_F(ExtractionTest, FetchesRangesOfBothStreamsAndMuxesThem) {
  server_.script_extract(200, reply());
  testsupport::DiagCapture diag;
  auto events = import(link_);

  ASSERT_EQ(events.back().kind, Kind::Finished) << events.back().text;
  EXPECT_EQ(download_calls(), 0u);
  // With a known size, a stream is fetched as four ranges. The exact count would also reveal a
  // repeated or skipped chunk.
  EXPECT_EQ(server_.ranged_requests("video.mp4"), 4);
  EXPECT_EQ(server_.ranged_requests("audio.m4a"), 4);
  const fs::path video = events.back().text;
  // Only the video, its cover and its record remain.
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(video.parent_path())) names.push_back(e.path().filename());
  std::sort(names.begin(), names.end());
  const std::string stem = video.stem();
  // Sorted, because directory order is unspecified. The cover comes before the video since '-'
  // sorts before '.', and info.json comes last since the stem is a UUID, whose hex digits all sort
  // before 'i'.
  EXPECT_EQ(names, (std::vector<std::string>{stem + "-cover.webp", stem + ".mp4", "info.json"}));
  const ImportEvent* last_progress = nullptr;
  for (const auto& e : events) {
    if (e.kind == Kind::Progress) last_progress = &e;
  }
  ASSERT_NE(last_progress, nullptr);
  EXPECT_DOUBLE_EQ(last_progress->fraction, 0.99);
  // Both streams share one total, so the fraction covers the pair rather than starting again with
  // the audio.
  const auto total = fs::file_size(files_.path() / "video.mp4") + fs::file_size(files_.path() / "audio.m4a");
  EXPECT_EQ(last_progress->total, total);

  base::RunOptions probe;
  probe.argv = {"ffprobe", "-v", "error", "-show_entries", "stream=codec_type", "-of", "csv=p=0",
                video.string()};
  auto streams = base::run(probe);
  ASSERT_TRUE(streams.ok());
  // ffprobe prints one line per stream in index order, so this also checks that the video was
  // muxed first.
  EXPECT_EQ(streams->out, "video\naudio\n");
  EXPECT_TRUE(read_video_info(video)->import_status.downloading == StepStatus::done());
}

TEST_F(ExtractionTest, UnknownSizesFetchWholeStreamsWithoutATotal) {
  server_.script_extract(200, reply(true, false));
  auto events = import(link_);
  ASSERT_EQ(events.back().kind, Kind::Finished) << events.back().text;
  EXPECT_EQ(download_calls(), 0u);
  for (const auto& e : events) {
    if (e.kind != Kind::Progress) continue;
    EXPECT_FALSE(e.total.has_value());
  }
  // The event just before Finished. With no sizes to measure against, it still reaches 0.99, but
  // its byte count stays 0.
  const ImportEvent& last = events[events.size() - 2];
  EXPECT_EQ(last.kind, Kind::Progress);
  EXPECT_DOUBLE_EQ(last.fraction, 0.99);
  EXPECT_EQ(last.downloaded, 0u);
}

TEST_F(ExtractionTest, EveryFailureOfTheServicePathFallsBackToYtdlp) {
  // setup runs after the server's reset and scripts the answer itself. logged is the text that
  // tells at which stage the service path gave up, so a case cannot pass by failing somewhere
  // else.
  struct Case {
    const char* name;
    std::function<void()> setup;
    const char* logged;
  };
  const std::vector<Case> cases = {
      {"HTTP 500", [this] { server_.script_extract(500, "{}"); }, "extract route failed"},
      {"no audio_url", [this] { server_.script_extract(200, reply(false)); },
       "parse extract response"},
      {"not JSON", [this] { server_.script_extract(200, "<html>"); },
       "parse extract response"},
      {"a failing stream",
       [this] {
         // The answer is built from files that exist, then one of them is made to return 404. The
         // video stream can be fetched, so the failure comes from the audio alone.
         server_.script_extract(200, reply());
         server_.fail_file("audio.m4a");
       },
       "audio stream curl failed (one or more chunks)"},
      {"a server that ignores Range",
       [this] {
         // Each range request now returns the whole file, and joining such parts would repeat the
         // content. The fetch must fail here instead of passing a broken file on to the muxer.
         server_.script_extract(200, reply());
         server_.ignore_range();
       },
       "video stream curl failed (one or more chunks)"},
      {"sizes past what the files hold",
       [this] {
         // The video size is 2^64-1, the largest unsigned 64-bit value, so range arithmetic runs
         // at its limit and the ranges lie far beyond the real file. The audio size of 0 is the
         // other extreme.
         server_.script_extract(200, "{\"video_url\":\"" + server_.url("/files/video.mp4") +
                                         "\",\"video_bytes\":18446744073709551615,\"audio_url\":\"" +
                                         server_.url("/files/audio.m4a") + "\",\"audio_bytes\":0}");
       },
       "video stream curl failed (one or more chunks)"},
      {"a file:// stream",
       [this] {
         // No sizes are given, so this goes through the whole-stream fetch, and the expected
         // message does not mention chunks.
         server_.script_extract(200, R"({"video_url":"file:///etc/passwd","audio_url":"file:///etc/passwd"})");
       },
       "video stream curl failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    c.setup();
    testsupport::DiagCapture diag;
    // The fake's call log spans all cases, so only the difference shows that this import ran
    // exactly one fallback download.
    const auto before = download_calls();
    auto events = import(link_);
    ASSERT_EQ(events.back().kind, Kind::Finished) << events.back().text;
    EXPECT_EQ(download_calls(), before + 1);
    EXPECT_TRUE(diag.contains("[library] RapidAPI path failed: ")) ;
    EXPECT_TRUE(diag.contains(c.logged));
  }
}

// yt-dlp behaviours a real tool shows only on a bad day, from a fake.
TEST_F(LinkImportTest, ToolMisbehaviourEndsWithTheRightMessage) {
  testsupport::FakeTools tools;
  tool_.emplace("TESSARVOLDE_YT_DLP", tools.path_of("yt-dlp").string());
  const std::string fixture = media_fixtures::path("v3.mp4").string();
  // The opening shared by all cases. It answers the title probe with a 0xFF byte, which cannot
  // occur in UTF-8, and works out the output path from the argument after -o.
  const std::string head = R"(
for a; do case "$a" in %\(title\)s) printf '\377 title\n'; exit 0;; esac; done
prev=; out=
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
base="${out%.%(ext)s}"
)";
  // An empty cookies value leaves the browser variable unset. failure is matched as a prefix,
  // since the rest of a message may hold paths. download_runs includes the retry without cookies.
  struct Case {
    const char* name;
    std::string body;
    std::string cookies;
    std::optional<std::string> failure;  // nothing: the import succeeds
    std::size_t download_runs;
  };
  // The third case writes 3,000,000 bytes to each output, far more than a pipe holds, so a runner
  // that read one to its end before the other would block. Its progress number exceeds 64 bits and
  // its second field is no number, and neither may disturb the error that follows.
  const std::vector<Case> cases = {
      {"cookies refused, retried without them",
       R"(case " $* " in *" --cookies-from-browser "*) echo "ERROR: could not copy Cookies: Operation not permitted" >&2; exit 1;; esac
cp ')" + fixture + R"(' "$base.mp4")",
       "firefox", std::nullopt, 2},
      {"refused again: the second run's text decides",
       R"(echo "ERROR: could not copy Cookies: Operation not permitted" >&2
case " $* " in *" --cookies-from-browser "*) exit 1;; esac
echo "ERROR: Video unavailable" >&2; exit 1)",
       "firefox",
       std::string("This video is unavailable (deleted, region-locked, or age-restricted)."), 2},
      {"megabytes on both outputs, junk progress",
       R"(head -c 3000000 /dev/zero | tr '\0' 'e' >&2; echo >&2; head -c 3000000 /dev/urandom
echo "TESSARVOLDE-PROG 99999999999999999999999 NA"
echo "ERROR: Private video" >&2; exit 1)",
       "", std::string("This video is private or members-only — can't download it."), 1},
      {"exit 0 without a file", "exit 0", "", std::string("yt-dlp finished but "), 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tools.add_script("yt-dlp", head + c.body);
    std::optional<media_fixtures::ScopedEnv> cookies;
    if (!c.cookies.empty()) cookies.emplace("YTDLP_COOKIES_BROWSER", c.cookies);
    const std::size_t before = tools.calls("yt-dlp").size();
    auto events = import("https://example.com/v");
    ASSERT_FALSE(events.empty());
    // Titles stay text whatever bytes the tool prints.
    EXPECT_EQ(events.front().text, "\xEF\xBF\xBD title");
    if (c.failure) {
      ASSERT_EQ(events.back().kind, Kind::Failed);
      EXPECT_TRUE(events.back().text.starts_with(*c.failure)) << events.back().text;
    } else {
      EXPECT_EQ(events.back().kind, Kind::Finished) << events.back().text;
    }
    // The title probe, then the download runs.
    EXPECT_EQ(tools.calls("yt-dlp").size() - before, 1 + c.download_runs);
  }
  // Of the four cases only the first succeeds, so one folder is left and the three failed imports
  // have removed theirs.
  EXPECT_EQ(video_folders().size(), 1u);
}

TEST_F(LinkImportTest, AFailedCoverStillRecordsTheFileAndFinishesTheDownload) {
  const std::string uuid = "34343434-3434-4434-8434-343434343434";
  const fs::path video = library() / uuid / (uuid + ".mp4");
  // Plain text under a video's name: the file exists and has a size, but no frame can be taken
  // from it.
  testsupport::write_text(video, "not a video at all");
  VideoInfo info;
  info.uuid = uuid;
  // Starts as pending, so that done() at the end can only come from complete_download().
  info.import_status.downloading = StepStatus::pending();
  ASSERT_TRUE(write_video_info(video, info).ok());
  testsupport::DiagCapture diag;
  complete_download(video);
  EXPECT_TRUE(diag.contains("[library] cover extract err: "));
  auto stored = read_video_info(video);
  ASSERT_TRUE(stored);
  // The length of the text written above, which shows the size is taken from the file even though
  // the cover failed.
  EXPECT_EQ(stored->video_bytes, 18u);
  EXPECT_EQ(stored->ext, "mp4");
  EXPECT_TRUE(stored->import_status.downloading == StepStatus::done());
  EXPECT_FALSE(fs::exists(library() / uuid / (uuid + "-cover.webp")));
}

// A link import whose yt-dlp hangs until it is killed, followed up to its
// first progress report (by then the fake has recorded its pid).
constexpr const char* kHangingLink = "https://example.com/hang";

struct HangingImport {
  // A failed check leaves the worker running: stop it rather than abort.
  ~HangingImport() {
    if (!worker.joinable()) return;
    // The link is cancelled first because a start that failed early may not have learned the
    // video's path. The join is then needed, since destroying a joinable std::thread ends the
    // process.
    JobRegistry::global().cancel_video(kHangingLink);
    if (!video.empty()) JobRegistry::global().cancel_video(video);
    worker.join();
  }
  std::thread worker;
  std::shared_ptr<base::Channel<ImportEvent>> channel;
  std::vector<ImportEvent> events;
  fs::path video;
  pid_t pid = 0;
};

class CancelTest : public LinkImportTest {
 protected:
  CancelTest() {
    tool_.emplace("TESSARVOLDE_YT_DLP", tools_.path_of("yt-dlp").string());
    // The pid goes into the video's folder; exec keeps it the pid the
    // runner reaps. The partial file comes after it,
    // and the heartbeat's report of that file is what the test waits for.
    tools_.add_script("yt-dlp", R"(
for a; do case "$a" in %\(title\)s) echo "Hanging video"; exit 0;; esac; done
prev=; out=
for a; do [ "$prev" = -o ] && out=$a; prev=$a; done
base="${out%.%(ext)s}"
echo $$ > "$base.pid"
head -c 4096 /dev/zero > "$base.mp4.part"
exec sleep 600)");
  }

  // The ASSERT checks return from this method only, so callers wrap it in ASSERT_NO_FATAL_FAILURE
  // to stop the test as well.
  void start(HangingImport& h) {
    auto [sender, channel] = base::make_sender_channel<ImportEvent>();
    h.channel = channel;
    // The thread reads timing_ through this, so it must end before the fixture does. HangingImport
    // is a local of the test body, and its destructor sees to that. The lambda is mutable because
    // it moves the captured sender out.
    h.worker = std::thread([this, sender = std::move(sender)]() mutable {
      run_link_import(kHangingLink, std::nullopt, std::move(sender), timing_);
    });
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < deadline) {
      // Waits for what is left of one 30 s budget, not 30 s per event. An empty result means the
      // time is up or no more events will come.
      auto e = channel->recv_for(deadline - std::chrono::steady_clock::now());
      if (!e) break;
      h.events.push_back(std::move(*e));
      if (h.events.back().kind == Kind::Progress) break;
    }
    ASSERT_FALSE(h.events.empty());
    ASSERT_EQ(h.events.back().kind, Kind::Progress) << "the download never started: " << h.events.back().text;
    ASSERT_EQ(h.events[1].kind, Kind::Created);
    h.video = h.events[1].text;
    // stoi stops at the newline that echo wrote after the number.
    h.pid = std::stoi(testsupport::read_text(h.video.parent_path() / (h.video.stem().string() + ".pid")));
  }

  // Cancels under `name`, then checks the child was killed and reaped and
  // the folder removed by the time the job unregistered, and that the import
  // ended without a failure.
  void cancel_and_check(HangingImport& h, const fs::path& name) {
    auto& jobs = JobRegistry::global();
    jobs.cancel_video(name);
    // Waits under the video's name even when the cancel used the link, as one job answers to both.
    // The checks below depend on this wait, because cancelling alone does not mean the child has
    // ended.
    ASSERT_TRUE(jobs.wait_stopped(h.video, JobKind::Download, std::chrono::seconds(30)));
    errno = 0;
    // Signal 0 delivers nothing and only tests whether the pid exists. An unreaped child would
    // still be found and give 0, so -1 with ESRCH proves it was reaped.
    EXPECT_EQ(::kill(h.pid, 0), -1);  // gone, not a zombie
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(fs::exists(h.video.parent_path()));
    // Joined before draining, so no event can arrive after the list is complete. A cancelled
    // import is expected to send neither Finished nor Failed.
    h.worker.join();
    for (auto e : drain(h.channel)) h.events.push_back(std::move(e));
    EXPECT_EQ(kinds_without_progress(h.events), (std::vector<Kind>{Kind::Title, Kind::Created}));
  }

  testsupport::FakeTools tools_;
};

// The Imports view cancels a download by its row's name: the link before the
// folder exists, the video after. Either must kill yt-dlp and reap it before
// the folder goes.
TEST_F(CancelTest, EitherNameKillsYtdlpBeforeItsFolderGoes) {
  for (bool by_link : {true, false}) {
    SCOPED_TRACE(by_link ? "cancelled by the link" : "cancelled by the video");
    HangingImport h;
    ASSERT_NO_FATAL_FAILURE(start(h));
    cancel_and_check(h, by_link ? fs::path(kHangingLink) : h.video);
    // The job must be gone under the link as well, or the next round, which imports the same link,
    // would meet a leftover.
    EXPECT_FALSE(JobRegistry::global().running(kHangingLink, JobKind::Download));
  }
  EXPECT_TRUE(video_folders().empty());
}

// The same link imported twice at once: cancelling one video leaves the
// other's download running.
TEST_F(CancelTest, CancellingOneOfTwoImportsOfALinkLeavesTheOther) {
  HangingImport first, second;
  ASSERT_NO_FATAL_FAILURE(start(first));
  ASSERT_NO_FATAL_FAILURE(start(second));
  // Both jobs share the link, so the video's path is the name that tells them apart.
  cancel_and_check(second, second.video);
  EXPECT_TRUE(JobRegistry::global().running(first.video, JobKind::Download));
  // A result of 0 means the first child still exists, so the cancel did not reach it through the
  // shared link.
  EXPECT_EQ(::kill(first.pid, 0), 0);
  EXPECT_TRUE(fs::exists(first.video.parent_path()));
  // Ends the remaining import too, and shows that it could still be cancelled normally after the
  // other one had gone.
  cancel_and_check(first, first.video);
}

}  // namespace
}  // namespace tv
