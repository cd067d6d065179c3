/*
 * Turns one render job into an MP4 in the clip folder. render_clip_export wraps run_render, which
 * fetches the source, works out the kept spans, writes the overlay page, runs the cut and the
 * overlay pass side by side, and merges their two files with ffmpeg. Intermediate files live in a
 * cache folder per clip and format, and the export gets its final name only by a rename after a
 * successful merge. Both threads share the job's cancel flag, and the closing message goes out
 * after cleanup.
 */
#include "render/render_driver.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>
#include <thread>

#include <fmt/format.h>

#include "app/last_used.h"
#include "app/tools.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "base/work_priority.h"
#include "media/library/folders.h"
#include "render/cut_phase.h"
#include "render/cut_plan.h"
#include "render/formats.h"
#include "render/os_error.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"
#include "render/overlay_pass.h"
#include "render/step_runner.h"
#include "render/x264_output.h"

namespace tv::render {

namespace fs = std::filesystem;

namespace {

// Guards g_fetcher, which one thread may replace while a render on another reads it.
std::mutex g_fetcher_mu;
SourceFetcher g_fetcher;

base::Status fetch_source_impl(const fs::path& source) {
  // The fetcher is copied under the lock and called after its release, so a long fetch blocks
  // neither set_source_fetcher nor another render. With none installed the file must already
  // exist, and an error from the existence check counts as missing.
  SourceFetcher fetcher;
  {
    std::lock_guard lk(g_fetcher_mu);
    fetcher = g_fetcher;
  }
  if (fetcher) return fetcher(source);
  std::error_code ec;
  if (fs::exists(source, ec)) {
    touch_last_used(source);
    return base::ok_status();
  }
  return base::Error("the file is not on this device and cannot be downloaded yet");
}

std::uint64_t to_u64(std::int64_t v) {
  return v < 0 ? 0 : static_cast<std::uint64_t>(v);
}

// Clamps rather than wraps, so a huge word time stays late instead of turning negative.
std::int64_t to_i64(std::uint64_t v) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
  return static_cast<std::int64_t>(std::min(v, kMax));
}

double secs_since(std::int64_t start_ms) {
  return static_cast<double>(base::clock().mono_ms() - start_ms) / 1000.0;
}

// Where a source time lands on the output timeline: the lengths of the kept
// spans before it plus its offset in the span that holds it (ends included).
std::optional<std::int64_t> output_position(const std::vector<KeptSegment>& kept, std::int64_t t) {
  // The walk needs sorted, disjoint spans, as compute_kept_segments returns them. With spans
  // 1000–2000 and 5000–6000, t = 5200 gives 1000 + 200 = 1200, while 3000 lies in the gap and
  // gives nothing. Both 2000 and 5000 map to 1000, the point where the spans join.
  std::int64_t before = 0;
  for (const auto& span : kept) {
    if (span.start_ms <= t && t <= span.end_ms) return before + t - span.start_ms;
    if (t < span.start_ms) return std::nullopt;
    before += span.end_ms - span.start_ms;
  }
  return std::nullopt;
}

void remove_if_empty(const fs::path& dir) {
  std::error_code ec;
  // is_empty sets ec for a missing folder, so ec is read after the call and nothing is removed
  // then. Files of another render keep the folder in place.
  if (fs::is_empty(dir, ec) && !ec) fs::remove(dir, ec);
}

}  // namespace

base::Status fetch_file_local(const fs::path& path) {
  return fetch_source_impl(path);
}

void set_source_fetcher(SourceFetcher fetcher) {
  std::lock_guard lk(g_fetcher_mu);
  g_fetcher = std::move(fetcher);
}

ClipWindow clip_window(const Clip& clip, const ClipParameters& params) {
  ClipWindow w;
  w.start_ms = params.start_ms.value_or(clip.start_ms);
  w.end_ms = params.end_ms.value_or(clip.end_ms);
  // A trim that ends at or before its start is widened: start 5000 with end 4000 gives 5000–5001.
  // The check keeps start + 1 from overflowing.
  if (w.start_ms < std::numeric_limits<std::int64_t>::max())
    w.end_ms = std::max(w.end_ms, w.start_ms + 1);
  return w;
}

std::string clip_log_label(const Clip& clip) {
  std::string_view source = clip.uuid;
  if (clip.title && !base::text::trim(*clip.title).empty()) source = *clip.title;
  // Works on decoded characters, so the limit of 60 cannot split a multi-byte one. Runs of dashes
  // stay: "Intro: part 1!" becomes "Intro--part-1".
  std::u32string chars = base::text::decode(source);
  for (auto& c : chars)
    if (!base::text::is_alphanumeric(c)) c = U'-';
  std::size_t first = chars.find_first_not_of(U'-');
  std::size_t last = chars.find_last_not_of(U'-');
  std::u32string trimmed =
      first == std::u32string::npos ? std::u32string() : chars.substr(first, last - first + 1);
  if (trimmed.size() > 60) trimmed.resize(60);
  // Reached when the chosen text has no letter or digit, such as a title of "!!!".
  if (trimmed.empty()) return std::string(base::text::take_chars(clip.uuid, 8));
  return base::text::encode(trimmed);
}

std::vector<SubtitleLine> lines_on_output_timeline(const std::vector<SubtitleLine>& lines,
                                                   const std::vector<KeptSegment>& kept) {
  std::vector<SubtitleLine> out;
  for (const auto& line : lines) {
    SubtitleLine moved;
    for (const auto& word : line.words) {
      const std::int64_t ws = to_i64(word.start_ms);
      const std::int64_t we = to_i64(word.end_ms);
      auto start = output_position(kept, ws);
      if (!start) continue;
      // A word can start in a kept span and end outside it, for instance past the window. It then
      // keeps its source length: with one span 1000–2000, a word at 1900–2300 starts at 900 and
      // ends at 900 + 400 = 1300.
      std::int64_t end = output_position(kept, we).value_or(*start + (we - ws));
      // Gives a word of zero or negative length at least 1 ms on screen time.
      end = std::max(end, *start + 1);
      SubtitleWord w = word;
      w.start_ms = to_u64(*start);
      w.end_ms = to_u64(end);
      moved.words.push_back(std::move(w));
    }
    if (!moved.words.empty()) out.push_back(std::move(moved));
  }
  return out;
}

std::uint64_t overlay_frame_count(std::int64_t kept_ms, std::int64_t outro_ms) {
  // Rounds up so that the last partial frame is still covered: 1001 ms gives 30.03 and so 31
  // frames, while 10000 ms plus an outro of 2500 ms gives exactly 375.
  const double frames =
      std::ceil((static_cast<double>(kept_ms) + static_cast<double>(outro_ms)) / 1000.0 * 30.0);
  if (!(frames > 0)) return 0;
  if (frames >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(frames);
}

std::int64_t outro_length_ms(const OutroSpec& outro) {
  return outro.enabled && outro.duration_ms > 0 ? outro.duration_ms : 0;
}

std::int64_t export_length_ms(const ClipParameters& params, const std::vector<SubtitleLine>& lines,
                              std::int64_t window_start, std::int64_t window_end) {
  // Uses the same span computation as run_render, so the predicted length follows the spans that
  // are really cut.
  const std::int64_t clip_ms =
      params.skip_silences ? kept_length_ms(compute_kept_segments(lines, window_start, window_end))
                           : std::max<std::int64_t>(window_end - window_start, 0);
  return clip_ms + outro_length_ms(params.outro);
}

std::string export_file_name(ExportFormat format, std::int64_t unix_secs) {
  return fmt::format("export-{}-{}.mp4", format_key(format), std::max<std::int64_t>(unix_secs, 0));
}

std::vector<std::string> merge_arguments(const fs::path& base, const fs::path& overlay,
                                         const fs::path& out) {
  // Input 0 is the cut footage and input 1 the overlay. shortest=1 ends the picture with the
  // shorter of the two, and the question mark in "0:a?" lets footage without sound through. The
  // two -1 mappings drop chapters and metadata.
  std::vector<std::string> args = {"-hide_banner",
                                   "-loglevel",
                                   "error",
                                   "-y",
                                   "-i",
                                   base::text::lossy_utf8(base.string()),
                                   "-i",
                                   base::text::lossy_utf8(overlay.string()),
                                   "-filter_complex",
                                   "[0:v][1:v]overlay=shortest=1[outv]",
                                   "-map",
                                   "[outv]",
                                   "-map",
                                   "0:a?",
                                   "-map_chapters",
                                   "-1",
                                   "-map_metadata",
                                   "-1"};
  // The overlay is drawn already: the merge only has to encode the result.
  const auto enc = x264_output_arguments({.preset = "veryfast", .copy_audio = true});
  // ffmpeg applies options to the file that follows them, so the encoder options must come before
  // the output path, which stays last.
  args.insert(args.end(), enc.begin(), enc.end());
  args.push_back(base::text::lossy_utf8(out.string()));
  return args;
}

fs::path merge_temp_path(const fs::path& export_path) {
  // Hidden (leading dot) so listings and the sync skip it; still ".mp4" so
  // ffmpeg picks the container from the name.
  return export_path.parent_path() / ("." + export_path.stem().string() + ".partial.mp4");
}

fs::path render_cache_dir(const std::string& clip_uuid, ExportFormat format) {
  // clip_uuid must be a single path component; both callers check this first, because they later
  // delete the returned folder with all its contents. The format level keeps two formats of one
  // clip from sharing files.
  auto support = app_support_dir();
  fs::path root = support.ok() ? *support : fs::temp_directory_path();
  return root / "render-cache" / clip_uuid / std::string(format_key(format));
}

namespace {

struct Outcome {
  std::optional<fs::path> export_path;
  std::optional<base::Error> error;
};

// Returns either the export path or an error. `marked` is a reference so that the caller knows
// whether to unmark the source even when this function throws.
Outcome run_render(const RenderJob& job, bool& marked) {
  const fs::path& source = job.source_path;
  if (auto st = fetch_file_local(source); !st.ok())
    return {{}, st.error().wrap(fmt::format("fetch source video {}", source.string()))};
  mark_in_use(source);
  marked = true;

  auto clip_folder = clip_dir(job.clip.video_uuid, job.clip.uuid);
  if (!clip_folder.ok()) return {{}, clip_folder.error()};
  std::error_code ec;
  fs::create_directories(*clip_folder, ec);
  if (ec) return {{}, os_error(fmt::format("mkdir {}", clip_folder->string()), ec.value())};

  // The clip uuid names a folder under render-cache: it must stay one name.
  if (!base::is_single_component(job.clip.uuid))
    return {{}, base::make_error("invalid clip id: {}", job.clip.uuid)};
  const fs::path cache = render_cache_dir(job.clip.uuid, job.format);
  fs::create_directories(cache, ec);
  if (ec) return {{}, os_error(fmt::format("mkdir {}", cache.string()), ec.value())};
  const fs::path base_path = cache / "base.mp4";
  const fs::path overlay_path = cache / "overlay.mov";
  const fs::path html_path = cache / "overlay.html";

  // The name is fixed here, so its timestamp is the start of the render and not its end.
  const fs::path export_path =
      *clip_folder / export_file_name(job.format, base::clock().now_unix_secs());
  const std::string label = clip_log_label(job.clip);
  const std::string_view format_name = export_format_name(job.format);
  const FrameSize size = output_size(job.format);

  const std::int64_t render_started = base::clock().mono_ms();
  base::diag("render", "start clip={} format={} dims={}x{}", label, format_name, size.width,
             size.height);

  const ClipWindow window = clip_window(job.clip, job.params);
  // Without silence skipping the whole window is one kept span, so the cut and the length sums
  // need no special case.
  const std::vector<KeptSegment> kept =
      job.params.skip_silences
          ? compute_kept_segments(job.subtitles.lines, window.start_ms, window.end_ms)
          : std::vector<KeptSegment>{{window.start_ms, window.end_ms}};
  const std::int64_t kept_ms = kept_length_ms(kept);
  const std::int64_t outro_ms = outro_length_ms(job.params.outro);

  // Page lines, clip end and frame offset must use one timeline. For a window of 60000–75000
  // without skipping, all stay on source time: frame 0 is at 60000 and the clip ends at 75000.
  // With skipping and 12000 ms kept, the words are moved, frame 0 is at 0 and the clip ends at
  // 12000.
  const std::vector<SubtitleLine> page_lines =
      job.params.skip_silences ? lines_on_output_timeline(job.subtitles.lines, kept)
                               : job.subtitles.lines;
  OverlayData data = build_overlay_data(job.params, page_lines);
  data.debug_timing = job.debug_timing;
  data.clip_end_ms = job.params.skip_silences ? kept_ms : window.end_ms;
  const std::string html = overlay_document(startup_script(serialize_overlay_data(data)));
  // The page must be on disk before the overlay thread starts, since that pass is given only its
  // path.
  if (auto st = base::atomic_write(html_path, html); !st.ok()) return {{}, st.error()};

  const std::uint64_t frames = overlay_frame_count(kept_ms, outro_ms);
  const std::int64_t offset = job.params.skip_silences ? 0 : window.start_ms;

  job.progress->send(progress::Cutting{});
  std::int64_t phase_started = base::clock().mono_ms();
  base::diag("render", "phase=cut+overlay (parallel) clip={} format={}", label, format_name);

  const std::atomic<bool>& cancel = *job.cancel;
  // Each thread writes only its own result and flag, and they are read after both joins, so they
  // need no lock.
  base::Status cut_result, overlay_result;
  bool cut_crashed = false, overlay_crashed = false;
  {
    // Both phases, and the ffmpeg and helpers they start, give way to the
    // window (a clip may be previewing meanwhile).
    std::thread cut_thread([&] {
      (void)base::lower_this_thread(base::WorkPriority::background);
      // An exception leaving a thread's function would end the whole process, so it is turned into
      // a flag here and into an error after the join.
      try {
        cut_result = cut_phase(job, base_path, kept, cancel, outro_ms, size);
      } catch (...) {
        cut_crashed = true;
      }
    });
    std::thread overlay_thread([&] {
      (void)base::lower_this_thread(base::WorkPriority::background);
      const std::int64_t started = base::clock().mono_ms();
      try {
        overlay_result = run_overlay_pass(html_path, overlay_path, size.width, size.height, offset,
                                          frames, cancel, job.progress);
      } catch (...) {
        overlay_crashed = true;
      }
      base::diag("render", "phase=overlay DONE in {:.1f}s", secs_since(started));
    });
    // Both threads are always joined before a result is looked at. A failure in one does not set
    // the cancel flag, so the error is reported only when the other has finished too.
    cut_thread.join();
    overlay_thread.join();
  }
  std::optional<base::Error> phase_error;
  // Only one error is passed on: a crash goes before an ordinary error, and within each kind the
  // cut goes before the overlay.
  if (cut_crashed)
    phase_error = base::Error("cut thread panicked");
  else if (overlay_crashed)
    phase_error = base::Error("overlay thread panicked");
  else if (!cut_result.ok())
    phase_error = cut_result.error();
  else if (!overlay_result.ok())
    phase_error = overlay_result.error();
  if (phase_error) {
    base::diag("render", "cut+overlay FAILED clip={} format={}: {}", label, format_name,
               phase_error->chain());
    return {{}, *phase_error};
  }
  base::diag("render", "phase=cut+overlay (parallel) DONE in {:.1f}s", secs_since(phase_started));

  // Catches a cancel that arrived as the phases ended, before the merge starts. render_clip_export
  // sees the flag and sends Cancelled, so this text does not reach the follower.
  if (cancel.load()) return {{}, base::Error("render cancelled")};

  job.progress->send(progress::Merging{});
  phase_started = base::clock().mono_ms();
  base::diag("render", "phase=merge clip={} format={}", label, format_name);
  const fs::path partial = merge_temp_path(export_path);
  std::vector<std::string> argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string()};
  auto args = merge_arguments(base_path, overlay_path, partial);
  argv.insert(argv.end(), args.begin(), args.end());
  auto merged = run_render_step(argv, "merge", cancel);
  if (merged.ok()) {
    // Source and target share a folder, so the rename stays on one volume and the export appears
    // complete in one step.
    fs::rename(partial, export_path, ec);
    if (ec)
      merged = os_error(fmt::format("rename {} \u2192 {}", partial.string(), export_path.string()),
                        ec.value());
  }
  if (!merged.ok()) {
    // This overwrites ec, which is fine only because a rename error was already stored in merged.
    fs::remove(partial, ec);
    base::Error err = merged.error().wrap(fmt::format("merge \u2192 {}", export_path.string()));
    base::diag("render", "merge FAILED clip={} format={}: {}", label, format_name, err.chain());
    return {{}, err};
  }
  base::diag("render", "phase=merge DONE in {:.1f}s", secs_since(phase_started));

  // The export is in place by now, so errors in this cleanup are ignored. The clip's folder and
  // then render-cache go too, but only once they are empty.
  fs::remove_all(cache, ec);
  remove_if_empty(cache.parent_path());
  remove_if_empty(cache.parent_path().parent_path());
  base::diag("render", "DONE clip={} format={} total={:.1f}s -> {}", label, format_name,
             secs_since(render_started), export_path.string());
  return {export_path, std::nullopt};
}

}  // namespace

// Runs the job, then cleans up, sends one closing message and closes the channel, in that order. A
// follower who receives Cancelled can therefore expect the cleanup to have been tried already.
void render_clip_export(RenderJob job) {
  base::ignore_broken_pipe();
  bool marked = false;
  Outcome outcome;
  try {
    outcome = run_render(job, marked);
  } catch (const std::exception& e) {
    outcome.error = base::make_error("render crashed: {}", e.what());
  }
  // A failed fetch leaves the source unmarked, so the call must be skipped then to keep marks and
  // unmarks paired.
  if (marked) unmark_in_use(job.source_path);
  // The id is checked again because run_render may have returned before its own check, and
  // remove_all must not run on a path outside the clip's cache.
  if (!outcome.export_path && job.cancel->load() && base::is_single_component(job.clip.uuid)) {
    // A cancelled render leaves nothing behind; a failed one keeps its cache
    // for a look until the next start of the application.
    const fs::path cache = render_cache_dir(job.clip.uuid, job.format);
    std::error_code ec;
    fs::remove_all(cache, ec);
    remove_if_empty(cache.parent_path());
    remove_if_empty(cache.parent_path().parent_path());
  }
  // A finished export wins over a cancel that came too late. Otherwise a set flag turns whatever
  // error came back into Cancelled, since stopping the work usually surfaces as a failed step.
  if (outcome.export_path) {
    job.progress->send(progress::Done{*outcome.export_path});
  } else if (job.cancel->load()) {
    job.progress->send(progress::Cancelled{});
  } else {
    job.progress->send(
        progress::Failed{outcome.error ? outcome.error->chain() : std::string("render failed")});
  }
  job.progress->close();
}

}  // namespace tv::render
