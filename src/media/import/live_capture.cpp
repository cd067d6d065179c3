/*
 * Records a running broadcast while a second thread polls what has reached the disk, then rebuilds
 * whatever partial files remain. With a minutes limit the watcher measures the playable length of
 * the partials; without one it compares two numbers in yt-dlp's state file. Once the goal is met
 * it raises the shared interrupt flag and its loop ends. The rebuild stream-copies the partials
 * into the final name, so it must run only after the writer and the watcher are done.
 */
#include "media/import/live_capture.h"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/ffmpeg/demuxer.h"

extern "C" {
#include <libavformat/avformat.h>
}

namespace tv {

namespace fs = std::filesystem;

namespace {

using base::exists_quietly;
using base::remove_quietly;

fs::path folder_of(const fs::path& p) { return p.has_parent_path() ? p.parent_path() : fs::path("."); }

// `args` holds the options only; the resolved ffmpeg path is put in front here. A failed launch
// keeps its cause under `launch_context`, while a non-zero exit yields just the fixed `failure`
// text.
base::Status run_ffmpeg_rebuild(std::vector<std::string> args, const char* launch_context,
                                const char* failure) {
  args.insert(args.begin(), resolve_tool(kFfmpegEnv, "ffmpeg").string());
  base::RunOptions opts;
  opts.argv = std::move(args);
  auto run = base::run(opts);
  if (!run.ok()) return run.error().wrap(launch_context);
  if (!run->success()) return base::Error(failure);
  return base::ok_status();
}

}  // namespace

base::Result<bool> probe_live_stream(std::string_view link,
                                     const std::optional<std::string>& cookies) {
  auto tool = ensure_yt_dlp();
  if (!tool.ok()) return tool.error().wrap("yt-dlp not available (download failed?)");
  std::vector<std::string> argv = {tool->string(), "--simulate", "--no-warnings", "--no-playlist",
                                   "--extractor-args",
                                   "youtube:player_client=tv_simply,mweb,default", "--print",
                                   "%(is_live)s"};
  if (cookies) argv.insert(argv.end(), {"--cookies-from-browser", *cookies});
  // The "--" ends option parsing, so a link that begins with a dash is still read as a link.
  argv.insert(argv.end(), {"--", std::string(link)});
  base::RunOptions opts;
  opts.argv = std::move(argv);
  // A probe that hangs counts as "not live" instead of holding the import.
  opts.timeout = std::chrono::minutes(2);
  auto run = base::run(opts);
  if (!run.ok()) return run.error().wrap("could not launch yt-dlp for live probe");
  if (!run->success()) return false;
  const std::string out = base::text::lossy_utf8(run->out);
  // Only the first output line decides. Without a newline, find gives npos and substr keeps the
  // whole text.
  std::string_view first(out);
  first = first.substr(0, first.find('\n'));
  first = base::text::trim(first);
  return first == "True" || first == "true";
}

std::optional<double> media_duration_secs(const fs::path& file) {
  if (!init_ffmpeg_once().ok()) return std::nullopt;
  AVFormatContext* raw = nullptr;
  if (avformat_open_input(&raw, file.c_str(), nullptr, nullptr) < 0) return std::nullopt;
  // Ownership starts only after a successful open: avformat_open_input frees the context itself
  // when it fails. From here each early return closes the file.
  FormatContextPtr input(raw);
  if (avformat_find_stream_info(input.get(), nullptr) < 0) return std::nullopt;
  if (input->duration == AV_NOPTS_VALUE || input->duration <= 0) return std::nullopt;
  // FFmpeg counts container duration in microseconds, so 90'500'000 becomes 90.5 seconds.
  return static_cast<double>(input->duration) / 1'000'000.0;
}

std::optional<double> captured_duration(const fs::path& part_path) {
  if (exists_quietly(part_path)) {
    if (auto d = media_duration_secs(part_path)) return d;
  }
  const std::string name = part_path.filename().string();
  constexpr std::string_view kSuffix = ".mp4.part";
  if (!name.ends_with(kSuffix)) return std::nullopt;
  // For "abc.mp4.part" the prefix is "abc.f", which matches siblings such as "abc.f137.mp4.part".
  const std::string prefix = name.substr(0, name.size() - kSuffix.size()) + ".f";
  std::optional<double> shortest;
  std::error_code ec;
  for (fs::directory_iterator it(folder_of(part_path), ec), end; !ec && it != end;
       it.increment(ec)) {
    const std::string entry = it->path().filename().string();
    if (!entry.starts_with(prefix) || !entry.ends_with(kSuffix)) continue;
    // Partials of 62.0 and 58.5 seconds give 58.5. One that cannot be measured yet is skipped
    // rather than counted as zero.
    if (auto d = media_duration_secs(it->path())) shortest = std::min(shortest.value_or(*d), *d);
  }
  return shortest;
}

std::optional<std::uint64_t> number_after_key(std::string_view text, std::string_view key) {
  const auto at = text.find(key);
  if (at == std::string_view::npos) return std::nullopt;
  // The colon is searched for from the end of the key, so spaces before it do no harm.
  auto colon = text.find(':', at + key.size());
  if (colon == std::string_view::npos) return std::nullopt;
  std::size_t i = colon + 1;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i]))) ++i;
  std::uint64_t v = 0;
  std::size_t digits = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
    const auto d = static_cast<std::uint64_t>(text[i] - '0');
    // Tests for overflow before multiplying. With v = 1844674407370955161 a next digit of 5 just
    // fits 64 bits, while 6 lowers the quotient to ...160 and the number is refused.
    if (v > (UINT64_MAX - d) / 10) return std::nullopt;
    v = v * 10 + d;
  }
  // Reached with no digits for values such as null, a quoted number or a negative one.
  if (digits == 0) return std::nullopt;
  return v;
}

std::vector<fs::path> list_live_partials(const fs::path& video) {
  std::vector<fs::path> out;
  if (!video.has_parent_path() || !video.has_stem()) return out;
  const fs::path folder = video.parent_path();
  const std::string stem = video.stem().string();
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!base::text::is_valid_utf8(name)) continue;
    if (name.starts_with(stem + ".f") && name.ends_with(".mp4.part")) out.push_back(it->path());
  }
  // Directory order is unspecified; sorting fixes the order of the ffmpeg inputs and so of the
  // streams in the rebuilt file.
  std::sort(out.begin(), out.end());
  return out;
}

fs::path with_ytdl_suffix(const fs::path& path) {
  fs::path out = path;
  out += ".ytdl";
  return out;
}

LiveWatcher::LiveWatcher(LiveWatchParams params, std::atomic<bool>* interrupt)
    : params_(std::move(params)), interrupt_(interrupt) {
  // Started in the body, when the mutex, condition variable and stop flag that run() uses are
  // already initialised. `interrupt` must stay valid until stop() has joined.
  thread_ = std::thread([this] { run(); });
}

void LiveWatcher::stop() {
  {
    // Setting the flag under the lock closes the gap between the watcher testing it and falling
    // asleep; otherwise the notification could be lost and the join would wait out a full poll.
    std::lock_guard lk(mu_);
    stopping_ = true;
  }
  cv_.notify_all();
  // The joinable test lets the destructor call stop() again after an explicit stop.
  if (thread_.joinable()) thread_.join();
}

bool LiveWatcher::nap() {
  std::unique_lock lk(mu_);
  // wait_for returns the predicate's value, so a timeout gives false and is negated to "go on".
  // The predicate also absorbs spurious wakes and catches a stop set before the wait began.
  return !cv_.wait_for(lk, params_.poll, [&] { return stopping_; });
}

bool LiveWatcher::check_limit(double cap) {
  auto captured = captured_duration(params_.part_path);
  // No measurable partial means "not yet", so the watcher keeps polling.
  if (!captured || *captured < cap) return false;
  base::diag("library", "reached minutes cap ({:.1f}s >= {}s); stopping yt-dlp", *captured, cap);
  return true;
}

bool LiveWatcher::check_snapshot(std::optional<std::uint64_t>& target) {
  auto text = base::read_file(params_.state_path);
  if (!text.ok()) return false;
  auto index = number_after_key(*text, "\"index\"");
  auto count = number_after_key(*text, "\"fragment_count\"");
  // A state file that is absent or lacks either number is not an error; the next poll tries again.
  if (!index || !count) return false;
  if (!target) {
    // Fixed at the first reading: the broadcast keeps growing, the capture
    // stops where it stood when the import began.
    target = *count;
    base::diag("library", "live snapshot captured: target fragment count = {}", *target);
  }
  // If the first reading shows index 12 of 40, the target stays 40 even when the count later grows
  // to 55, and index 40 ends the capture.
  if (*index < *target) return false;
  base::diag("library", "caught up to live snapshot ({} >= {}); stopping yt-dlp", *index, *target);
  return true;
}

void LiveWatcher::run() {
  std::optional<double> cap;
  if (params_.limit) {
    // A limit of 5 with the default 60 seconds per minute gives a cap of 300 seconds. With a cap
    // set, the fragment snapshot is never consulted.
    cap = *params_.limit * params_.seconds_per_minute;
    base::diag("library", "live cap requested: stop at {}s of broadcast time", *cap);
  }
  std::optional<std::uint64_t> target;
  // The nap comes first, so the earliest check happens one poll after the start.
  while (nap()) {
    const bool due = cap ? check_limit(*cap) : check_snapshot(target);
    if (due) {
      interrupt_->store(true);
      return;
    }
  }
}

LiveFinish finish_live_capture(const fs::path& video) {
  if (exists_quietly(video)) return {};
  const auto partials = list_live_partials(video);
  fs::path part = video;
  part += ".part";
  // Streams are copied, not re-encoded. The bitstream filter turns ADTS-framed AAC into the form
  // MP4 stores, and faststart moves the index to the front of the file.
  const std::vector<std::string> tail = {"-c", "copy", "-bsf:a", "aac_adtstoasc", "-movflags",
                                         "+faststart", video.string()};
  std::vector<std::string> args = {"-y", "-hide_banner", "-loglevel", "error"};
  if (exists_quietly(part)) {
    base::diag("library", "remuxing live-stream partial to mp4");
    args.insert(args.end(), {"-i", part.string(), "-map", "0"});
    args.insert(args.end(), tail.begin(), tail.end());
    auto status = run_ffmpeg_rebuild(std::move(args), "could not launch ffmpeg for live-partial remux",
                                     "ffmpeg remux of live partial failed");
    // Partials are deleted only after ffmpeg succeeded; a failed rebuild leaves the captured
    // material on disk.
    if (status) {
      remove_quietly(part);
      remove_quietly(with_ytdl_suffix(video));
    }
    return {true, status};
  }
  if (partials.empty()) return {};
  base::diag("library", "muxing {} live-stream partials into mp4", partials.size());
  for (const auto& p : partials) args.insert(args.end(), {"-i", p.string()});
  for (std::size_t i = 0; i < partials.size(); ++i) {
    // Explicit maps keep the streams of each input: two partials give "-map 0 -map 1". Without
    // them ffmpeg would choose streams by its own defaults.
    args.insert(args.end(), {"-map", std::to_string(i)});
  }
  args.insert(args.end(), tail.begin(), tail.end());
  auto status = run_ffmpeg_rebuild(std::move(args), "could not launch ffmpeg for live multi-stream mux",
                                   "ffmpeg mux of live partials failed");
  if (status) {
    for (const auto& p : partials) {
      remove_quietly(p);
      remove_quietly(with_ytdl_suffix(p));
    }
    // The whole video's state file describes a download that is over.
    remove_quietly(with_ytdl_suffix(video));
  }
  // A failed mux also reports rebuilt = true, so the caller takes the error from `outcome` instead
  // of going on with its usual checks.
  return {true, status};
}

}  // namespace tv
