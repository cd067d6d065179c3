/*
 * Renders a clip's overlay by spreading its frames over several helper processes and feeding their
 * pixels to one ffmpeg encoder. The calling thread starts the children, then hands each frame
 * index to a reader's queue and the matching time to that helper's stdin. One reader thread per
 * helper collects replies into a shared queue, and a single writer thread puts them back in order
 * for the encoder. Shutdown runs in the same direction: queues and inputs are closed, threads
 * joined, and only then are exit statuses checked.
 */
#include "render/overlay_pass.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <mutex>
#include <queue>
#include <thread>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/clock.h"
#include "base/cpus.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "base/unique_fd.h"
#include "render/bounded_queue.h"
#include "render/child_text.h"
#include "render/frame_buffer.h"
#include "render/helper_frames.h"
#include "render/line_logger.h"
#include "render/os_error.h"

namespace tv::render {

namespace fs = std::filesystem;

namespace {

// Guards g_count_override, which the setter and a starting pass may touch from different threads.
std::mutex g_count_mu;
std::optional<unsigned> g_count_override;

struct Helper {
  base::Subprocess process;
  base::UniqueFd in;
};

}  // namespace

// Leaves four CPUs free where it can, within 1 to 12 helpers: 4 CPUs give 1, 6 give 2 and 32 give
// 12. An unknown count of 0 is treated as 4.
unsigned helper_count(unsigned cpus) {
  if (cpus == 0) cpus = 4;
  const unsigned spare = cpus > 4 ? cpus - 4 : 0;
  return std::min(std::max(spare, 1u), 12u);
}

void set_helper_count_for_testing(std::optional<unsigned> n) {
  std::lock_guard lk(g_count_mu);
  g_count_override = n;
}

// Frame times are cut to whole milliseconds from the index itself, so rounding does not build up:
// frames 1, 2 and 3 land on 33, 66 and 100 before the offset.
std::int64_t frame_time_ms(std::uint64_t index, std::int64_t offset_ms) {
  const double own = static_cast<double>(index) * 1000.0 / 30.0;
  // The literal is 2^63. Casting a double that large to int64_t is undefined, so it saturates
  // first.
  const std::int64_t t = own >= 9223372036854775808.0 ? std::numeric_limits<std::int64_t>::max()
                                                      : static_cast<std::int64_t>(own);
  std::int64_t sum;
  // Saturates instead of wrapping, as signed overflow is undefined.
  if (__builtin_add_overflow(t, offset_ms, &sum))
    return offset_ms > 0 ? std::numeric_limits<std::int64_t>::max()
                         : std::numeric_limits<std::int64_t>::min();
  return sum;
}

// Whole runs of kChunkFrames consecutive frames go to one helper in turn: with 3 helpers, chunk 4
// goes to helper 1. The max guards the modulo against zero helpers.
unsigned renderer_for_frame(std::uint64_t index, unsigned helpers) {
  return static_cast<unsigned>((index / kChunkFrames) % std::max(helpers, 1u));
}

std::optional<fs::path> find_render_helper() {
  if (const char* env = std::getenv(std::string(kRenderHelperEnv).c_str())) {
    // A path from the environment wins without a check that it exists, so a wrong one shows up
    // only when the helper is started.
    if (base::text::is_valid_utf8(env)) return fs::path(env);
  }
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (!ec) {
    fs::path beside = self.parent_path() / kRenderHelperName;
    if (fs::exists(beside, ec)) return beside;
  }
  for (const char* rel :
       {"target/debug/tessarvolde-render-helper", "target/release/tessarvolde-render-helper"}) {
    // These paths are relative to the working directory, and the debug build is preferred.
    if (fs::exists(rel, ec)) return fs::path(rel);
  }
  return std::nullopt;
}

// Raw video has no header, so size, pixel format and rate must match what the writer sends: RGBA
// frames at the 30 per second that frame_time_ms assumes. The "-" input is stdin.
std::vector<std::string> overlay_encoder_arguments(std::uint32_t width, std::uint32_t height,
                                                   const fs::path& out) {
  return {"-hide_banner", "-loglevel", "error", "-y",  "-f",
          "rawvideo",     "-pix_fmt",  "rgba",  "-s",  fmt::format("{}x{}", width, height),
          "-r",           "30",        "-i",    "-",   "-c:v",
          "qtrle",        "-pix_fmt",  "rgba",  "-an", base::text::lossy_utf8(out.string())};
}

base::Status run_overlay_pass(const fs::path& html, const fs::path& out, std::uint32_t width,
                              std::uint32_t height, std::int64_t offset_ms,
                              std::uint64_t frame_count, const std::atomic<bool>& cancel,
                              const ProgressSender& progress) {
  // Without this, writing to a child that has exited would raise SIGPIPE and end the whole program
  // instead of returning an error.
  base::ignore_broken_pipe();
  unsigned n;
  {
    std::lock_guard lk(g_count_mu);
    n = g_count_override.value_or(helper_count(base::usable_cpus()));
  }
  base::diag("overlay", "{} helpers \u00d7 {} frames at {}x{}", n, frame_count, width, height);

  auto helper_path = find_render_helper();
  if (!helper_path)
    return base::Error(
        "tessarvolde-render-helper binary not found \u2014 set TESSARVOLDE_RENDER_HELPER or "
        "place it next to the main binary");

  std::vector<std::string> encoder_argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string()};
  auto enc_args = overlay_encoder_arguments(width, height, out);
  encoder_argv.insert(encoder_argv.end(), enc_args.begin(), enc_args.end());
  base::diag("overlay", "$ {}", command_text(encoder_argv));
  auto encoder = base::Subprocess::start(
      {.argv = encoder_argv,
       .pipe_stdin = true,
       .pipe_stdout = false,
       .pipe_stderr = true,
       .priority = base::WorkPriority::background});
  if (!encoder.ok()) return os_error("spawn ffmpeg overlay encoder", encoder.error());
  // Its own thread drains stderr, so a talkative encoder cannot block on a full pipe while frames
  // are being written.
  log_lines_detached(encoder->take_stderr(), "ffmpeg-overlay", LineTrim::kTrailingSpace);
  base::UniqueFd encoder_in = encoder->take_stdin();
  widen_pipe(encoder_in.get());

  const std::vector<std::string> helper_argv = {
      helper_path->string(), "--html",   html.string(),         "--width",
      std::to_string(width), "--height", std::to_string(height)};
  std::vector<Helper> helpers;
  std::vector<base::UniqueFd> helper_outs;
  for (unsigned k = 0; k < n; ++k) {
    auto child = base::Subprocess::start(
        {.argv = helper_argv,
         // How the window draws itself is the window's choice: the helper
         // paints offscreen the one way it always has.
         .env = {{"GDK_RENDERING", std::nullopt}},
         .pipe_stdin = true,
         .pipe_stdout = true,
         .pipe_stderr = true,
         .priority = base::WorkPriority::background});
    if (!child.ok()) {
      // The helpers started so far and the encoder are killed and reaped as
      // their handles go.
      return os_error(fmt::format("spawn helper {}: {}", k, helper_path->string()), child.error());
    }
    log_lines_detached(child->take_stderr(), fmt::format("helper-{}", k), LineTrim::kTerminator);
    // The pipe ends are taken out before the process handle is moved into helpers: stdout goes to
    // a reader thread, stdin stays here for the dispatch loop.
    helper_outs.push_back(child->take_stdout());
    widen_pipe(helper_outs.back().get());
    base::UniqueFd in = child->take_stdin();
    helpers.push_back({std::move(*child), std::move(in)});
  }

  const std::int64_t start_ms = base::clock().mono_ms();
  // Widening the first factor makes the whole product 64-bit. A 1080x1920 frame takes 8294400
  // bytes.
  const std::uint64_t frame_size = std::uint64_t{width} * height * 4;
  // The descriptor is read here while encoder_in still owns it; the writer thread moves it away
  // later.
  FramePool pool(frame_size, encoder_in.get());

  BoundedQueue<OverlayFrame> frames(kChunkFrames * n, n);
  std::vector<std::unique_ptr<BoundedQueue<std::uint64_t>>> queues;
  // Once threads run, nothing may return before the joins below: destroying a joinable std::thread
  // ends the program. That is why the dispatch loop records its error and breaks.
  std::vector<std::thread> readers;
  for (unsigned k = 0; k < n; ++k) {
    // Each queue lives behind a unique_ptr so its address stays fixed when the vector grows; the
    // reader threads hold references to it.
    queues.push_back(std::make_unique<BoundedQueue<std::uint64_t>>(kChunkFrames, 1));
    readers.emplace_back(read_helper_frames, std::ref(*queues.back()), std::ref(frames), k,
                         frame_size, std::move(helper_outs[k]), std::ref(pool));
  }
  base::Status writer_result;
  bool writer_crashed = false;
  std::thread writer([&] {
    // An exception leaving a thread would end the program. The handler also marks the receiver as
    // done, so readers do not go on pushing to a writer that is gone.
    try {
      writer_result = write_overlay_frames(frames, start_ms, progress, frame_count,
                                           std::move(encoder_in), pool);
    } catch (...) {
      writer_crashed = true;
      frames.receiver_done();
    }
  });

  std::optional<base::Error> dispatch_error;
  for (std::uint64_t i = 0; i < frame_count; ++i) {
    if (cancel.load()) {
      // Killing the children closes their pipe ends, which releases a reader waiting for a reply
      // and a writer waiting on the encoder; the joins below depend on that.
      for (auto& h : helpers) {
        h.process.kill();
        (void)h.process.wait();
      }
      encoder->kill();
      (void)encoder->wait();
      dispatch_error = base::Error("overlay render cancelled");
      break;
    }
    const unsigned k = renderer_for_frame(i, n);
    // The index is queued before the helper gets the time, so if the reader has gone, no frame is
    // requested that nobody would read.
    if (!queues[k]->push(i)) {
      dispatch_error = base::make_error("helper {} reader exited before frame {}", k, i);
      break;
    }
    if (auto err = helpers[k].in.write_all(fmt::format("{}\n", frame_time_ms(i, offset_ms)))) {
      dispatch_error =
          base::make_error("helper {} stdin closed at frame {}: {}", k, i, os_error_text(*err));
      break;
    }
  }
  // Tells the readers that no more indexes will come, after success and failure alike; otherwise
  // they would wait on their queues and the joins would hang.
  for (auto& q : queues) q->sender_done();
  if (!dispatch_error) {
    for (auto& h : helpers) (void)h.in.write_all("quit\n");
  }
  // Closing stdin gives a helper an end of input even when "quit" was not sent.
  for (auto& h : helpers) h.in.reset();

  writer.join();
  for (auto& r : readers) r.join();

  // On any error the processes still running are killed and reaped as their
  // handles go out of scope: a failed pass leaves no child behind.
  if (dispatch_error) return *dispatch_error;
  // The writer's flag and result are plain variables; reading them is sound only after the join
  // above.
  if (writer_crashed) return base::Error("writer panicked");
  if (!writer_result.ok()) return writer_result;

  // The waits come after the joins, when replies have been read and inputs closed, so a child is
  // not left blocked on a pipe while this thread waits for it.
  for (unsigned k = 0; k < n; ++k) {
    const base::RunResult status = helpers[k].process.wait();
    if (status.wait_error) return os_error("wait helper", status.wait_error);
    if (!status.success())
      return base::make_error("helper {} exited non-zero: {}", k, exit_text(status));
  }
  const base::RunResult status = encoder->wait();
  if (status.wait_error) return os_error("wait ffmpeg overlay encoder", status.wait_error);
  if (!status.success())
    return base::make_error("ffmpeg overlay encoder exited non-zero: {}", exit_text(status));

  base::diag("overlay", "done {} frames in {:.1f}s ({} helpers)", frame_count,
             static_cast<double>(base::clock().mono_ms() - start_ms) / 1000.0, n);
  return base::ok_status();
}

}  // namespace tv::render
