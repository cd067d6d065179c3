/*
 * Runs yt-dlp for one link, from its launch to a finished video or an error. download_via_ytdlp
 * starts a heartbeat, probes YouTube links for a live stream, and calls run_ytdlp, whose callbacks
 * split stdout into progress reports and collect stderr. The progress_seen flag links the two
 * sources of progress: the first real report silences the heartbeat. A live run also has a watcher
 * that shares an interrupt flag with the process, and its capture may be rebuilt afterwards.
 * Otherwise the exit code, the collected error text and the presence of the video file decide
 * between success, one retry and a message.
 */
#include "media/import/ytdlp_download.h"

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/import/extraction.h"
#include "media/import/live_capture.h"
#include "media/import/ytdlp_output.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// A chatty or broken yt-dlp must not fill memory: a line longer than this is
// dropped, and only the tail of its error output is kept.
constexpr std::size_t kMaxLine = 64 * 1024;
constexpr std::size_t kMaxErrorText = 256 * 1024;

// Reports the partial files' growth once a period until real progress lines
// arrive; joined when the stage ends, as it holds the reporter.
class PartialHeartbeat {
 public:
  // The thread works on its own copies of the folder, stem and period, but refers to progress_seen
  // and the reporter, so both must outlive this object.
  PartialHeartbeat(fs::path folder, std::string stem, const std::atomic<bool>& progress_seen,
                   DownloadReporter& reporter, std::chrono::milliseconds period)
      : thread_([=, this, &progress_seen, &reporter] {
          std::unique_lock lk(mu_);
          while (!cv_.wait_for(lk, period, [&] { return stop_; })) {
            if (progress_seen.load()) continue;
            // The folder scan and the report run unlocked, so the destructor can set stop_
            // meanwhile; its join still waits for them to end.
            lk.unlock();
            const std::uint64_t n = sum_partial_bytes(folder, stem);
            // A fraction of 0.0 and no total: the partial files tell how much has arrived, not how
            // much is to come.
            if (n > 0) reporter.report(0.0, n, std::nullopt);
            lk.lock();
          }
        }) {}
  ~PartialHeartbeat() {
    {
      // Setting the flag under the lock keeps the wake-up from falling between the thread's check
      // of stop_ and its sleep, which would delay the join by a whole period.
      std::lock_guard lk(mu_);
      stop_ = true;
    }
    cv_.notify_all();
    thread_.join();
  }
  PartialHeartbeat(const PartialHeartbeat&) = delete;
  PartialHeartbeat& operator=(const PartialHeartbeat&) = delete;

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool stop_ = false;
  // Declared last because members are built in declaration order: the thread uses the mutex, the
  // condition variable and stop_ as soon as it starts.
  std::thread thread_;
};

struct YtdlpRun {
  base::RunResult result;
  std::string error_text;
};

// Splits stdout into lines as it arrives and feeds each to the accounting.
class ProgressLines {
 public:
  ProgressLines(std::atomic<bool>& seen, DownloadReporter& reporter)
      : seen_(seen), reporter_(reporter) {}
  void feed(std::string_view chunk) {
    for (char c : chunk) {
      // Either character ends a line, so "\r\n" yields an extra empty line, which the accounting
      // answers with no report.
      if (c == '\n' || c == '\r') {
        if (!overlong_) line(partial_);
        partial_.clear();
        overlong_ = false;
      } else if (partial_.size() < kMaxLine) {
        partial_.push_back(c);
      } else {
        // From here on the rest of the line is discarded; the next line end clears the mark, and
        // reading resumes with the following line.
        overlong_ = true;
      }
    }
  }
  // Handles a last line that came without a line end. Call it once, after the process has ended,
  // since it does not clear the partial line.
  void finish() {
    if (!overlong_ && !partial_.empty()) line(partial_);
  }

 private:
  void line(std::string_view text) {
    if (auto report = account_.feed(text)) {
      // Set before reporting, so the heartbeat is told to go quiet as early as possible. Nothing
      // sets it back, so it stays quiet through a retry as well.
      seen_.store(true);
      reporter_.report(report->fraction, report->downloaded, report->total);
    }
  }
  std::atomic<bool>& seen_;
  DownloadReporter& reporter_;
  ProgressAccount account_;
  std::string partial_;
  bool overlong_ = false;
};

// Launches yt-dlp and reads it to its end. Both outputs are drained together,
// so a tool that fills its error pipe first never stalls.
base::Result<YtdlpRun> run_ytdlp(std::string_view link, const fs::path& output_template,
                                 const std::optional<std::string>& cookies,
                                 const std::optional<DownloadSection>& section,
                                 std::atomic<bool>& progress_seen, DownloadReporter& reporter,
                                 std::atomic<bool>* interrupt, const std::atomic<bool>* cancel) {
  auto tool = ensure_yt_dlp();
  if (!tool.ok()) return tool.error().wrap("yt-dlp not available (download failed?)");
  std::optional<std::string> ffmpeg_location;
  const fs::path ffmpeg = resolve_tool(kFfmpegEnv, "ffmpeg");
  std::error_code ec;
  // Only an existing file with a folder in its path is passed on. A bare "ffmpeg" is left out, and
  // yt-dlp then searches for it by itself.
  if (ffmpeg.has_parent_path() && fs::is_regular_file(ffmpeg, ec)) ffmpeg_location = ffmpeg.string();

  std::vector<std::string> argv = {tool->string()};
  auto args = ytdlp_download_args(link, output_template.string(), cookies, section, ffmpeg_location);
  argv.insert(argv.end(), args.begin(), args.end());

  // The callbacks below hold this object and error_text by reference, so both must live until
  // base::run returns.
  ProgressLines lines(progress_seen, reporter);
  std::string error_text;
  base::RunOptions opts;
  opts.argv = std::move(argv);
  opts.interrupt = interrupt;
  opts.cancel = cancel;
  opts.capture_stdout = false;
  opts.capture_stderr = false;
  opts.on_stdout = [&](std::string_view chunk) { lines.feed(chunk); };
  opts.on_stderr_line = [&](std::string_view line) {
    // The end of an overlong line is kept: a message printed after a flood
    // without line feeds lands at its end.
    error_text.append(line.size() > kMaxLine ? line.substr(line.size() - kMaxLine) : line);
    error_text.push_back('\n');
    // Cuts down to half the limit, not to the limit itself: past 256 KiB the last 128 KiB stay, so
    // a long flood is trimmed now and then instead of on every line.
    if (error_text.size() > kMaxErrorText) error_text.erase(0, error_text.size() - kMaxErrorText / 2);
  };
  auto run = base::run(opts);
  if (!run.ok()) {
    return run.error().wrap("could not launch yt-dlp — install it with `apt install yt-dlp`");
  }
  lines.finish();
  // With neither an exit code nor a signal, how the tool ended is unknown, so this is an error of
  // its own and not a failed download to explain from the error text.
  if (!run->exit_code && !run->signal) return base::Error("wait for yt-dlp");
  return YtdlpRun{std::move(*run), std::move(error_text)};
}

bool exit_ok(const base::RunResult& r) { return r.exit_code && *r.exit_code == 0; }

}  // namespace

// For the stem "abc" both "abc.mp4.part" and "abc.f140.m4a.part" count, so video and audio fetched
// as separate files add up. A folder that can't be opened gives 0, and an error during the walk
// ends it with the sum so far.
std::uint64_t sum_partial_bytes(const fs::path& folder, std::string_view stem) {
  std::uint64_t total = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = base::text::lossy_utf8(it->path().filename().string());
    if (!name.starts_with(stem) || !name.ends_with(".part")) continue;
    std::error_code size_ec;
    auto status = fs::symlink_status(it->path(), size_ec);
    if (size_ec || !fs::is_regular_file(status)) continue;
    auto size = fs::file_size(it->path(), size_ec);
    // A file may be renamed or removed between the listing and this call; its size is then skipped
    // and the rest still count.
    if (!size_ec) total += size;
  }
  return total;
}

base::Status download_via_ytdlp(std::string_view link,
                                const std::optional<DownloadSection>& section, const fs::path& video,
                                const fs::path& folder, std::string_view stem,
                                DownloadReporter& reporter, const DownloadTiming& timing,
                                const std::atomic<bool>* cancel) {
  const fs::path output_template = folder / (std::string(stem) + ".%(ext)s");
  std::atomic<bool> progress_seen{false};
  // Lives until this function returns, so it also covers the probe, the retry and the rebuilding
  // of a live capture.
  PartialHeartbeat heartbeat(folder, std::string(stem), progress_seen, reporter, timing.heartbeat);
  std::optional<std::string> cookies = read_cookies_browser();

  bool live = false;
  LiveMinutes limit;
  if (is_youtube_link(link)) {
    auto probe = probe_live_stream(link, cookies);
    // A failed probe counts as not live, and the ordinary download goes ahead.
    live = probe.ok() && *probe;
    if (live) {
      base::diag("library", "live stream detected; asking importer for a duration cap");
      limit = reporter.ask_live_minutes();
    }
  }

  // Declared before the watcher, which keeps its address, so that it is destroyed after it.
  std::atomic<bool> interrupt{false};
  std::optional<LiveWatcher> watcher;
  if (live) {
    fs::path part = video;
    part += ".part";
    watcher.emplace(LiveWatchParams{part, with_ytdl_suffix(video), limit, timing.live_poll,
                                    timing.seconds_per_minute},
                    &interrupt);
  }
  auto first = run_ytdlp(link, output_template, cookies, section, progress_seen, reporter,
                         live ? &interrupt : nullptr, cancel);
  // Stopped ahead of the returns below and before finish_live_capture works on the files it was
  // watching.
  if (watcher) watcher->stop();
  // A cancelled download leaves nothing to rebuild or retry: its folder is
  // about to go.
  if (cancel && cancel->load()) return base::Error("download cancelled");
  if (!first.ok()) return first.error();

  if (live) {
    // Reached whatever the exit code was, since an interrupted capture need not end with 0. If
    // nothing was rebuilt, the run is judged below like any other.
    LiveFinish finish = finish_live_capture(video);
    if (finish.rebuilt) {
      // A rebuilt capture is a complete video like any other: without this
      // it would keep its downloading stage pending and have no cover.
      if (finish.outcome) complete_download(video);
      return finish.outcome;
    }
  }

  YtdlpRun outcome = std::move(*first);
  // The whole error text is searched, not only its last error line, and both phrases must occur.
  // Without cookies there would be nothing to change in a second run.
  if (!exit_ok(outcome.result) && cookies &&
      outcome.error_text.find("Operation not permitted") != std::string::npos &&
      outcome.error_text.find("Cookies") != std::string::npos) {
    base::diag("library", "cookies blocked by TCC, retrying without cookies");
    auto second = run_ytdlp(link, output_template, std::nullopt, section, progress_seen, reporter,
                            nullptr, cancel);
    if (!second.ok()) return second.error();
    // The second run's text goes last because map_ytdlp_failure uses the last error line: the
    // retry's own message wins, and the first one shows only if the retry printed none.
    second->error_text = outcome.error_text + "\n---\n" + second->error_text;
    outcome = std::move(*second);
  }

  if (exit_ok(outcome.result)) {
    std::error_code ec;
    // Exit code 0 alone does not prove that the file has the expected name, as the template leaves
    // the extension to yt-dlp.
    if (!fs::exists(video, ec)) {
      return base::make_error("yt-dlp finished but {} is missing — remux may have failed",
                              video.string());
    }
    complete_download(video);
    return base::ok_status();
  }
  return base::Error(map_ytdlp_failure(link, outcome.error_text));
}

}  // namespace tv
