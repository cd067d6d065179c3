#include "ui/player/video_stage.h"

#include <cstdlib>
#include <memory>
#include <utility>

#include "base/log.h"
#include "ui/library/stage_fetch.h"
#include "ui/player/player_messages.h"
#include "ui/player/player_scripts.h"
#include "ui/player/stage_wishes.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;
using rx::el;

namespace {

using ShownPath = std::shared_ptr<std::optional<fs::path>>;

// The mounted stage's held path, for reloads that come from a job's end.
ShownPath& mounted_stage() {
  static ShownPath shown;
  return shown;
}

bool same_path(const std::optional<fs::path>& a, const fs::path& b) {
  return a && a->lexically_normal() == b.lexically_normal();
}

// Keeps exactly one path of this stage in the in-use set.
void hold_shown_path(const ShownPath& shown, const fs::path& path) {
  if (same_path(*shown, path)) return;
  const StageFiles& files = stage_files();
  if (*shown) files.unmark_in_use(**shown);
  files.mark_in_use(path);
  *shown = path;
}

void play(const ShownPath& shown, const fs::path& path) {
  hold_shown_path(shown, path);
  stage_wishes().set_desired_video(path.string());
}

void release_video_stage(const ShownPath& shown) {
  if (auto held = std::exchange(*shown, std::nullopt)) stage_files().unmark_in_use(*held);
  StageWishes& w = stage_wishes();
  w.set_stage_rect(false, StageRect{});
  w.set_desired_video(std::nullopt);
  w.set_desired_crop_aspect(std::nullopt);
}

// Until the script's channel fails; then the stage stops reporting and the
// native layer is hidden, unless another stage has taken over meanwhile.
rx::Task<void> relay_stage_rect(rx::EvalHandle script, ShownPath shown) {
  while (auto message = co_await script.recv()) {
    const StageReport r = read_stage_report(*message);
    stage_wishes().set_stage_backdrop(r.backdrop);
    stage_wishes().set_stage_rect(r.visible, r.rect);
  }
  if (mounted_stage() != shown) co_return;
  stage_wishes().set_stage_rect(false, StageRect{});
  stage_wishes().set_desired_video(std::nullopt);
}

constexpr std::int64_t kArrivalPollMs = 1000;

// Applies a fetch's end only while the stage still shows its path: a fetch
// for a path the stage has left must not make that video the one played.
// After a failed fetch the file may still come: a restore after signing in
// brings it in its own time. While the stage shows the failure for this
// path, the file's arrival plays it (through the same retry as the button).
rx::Task<void> retry_when_file_arrives(fs::path path, rx::Signal<StageFetch> fetch,
                                       rx::Signal<std::uint32_t> retry) {
  for (;;) {
    co_await rx::sleep_ms(kArrivalPollMs);
    const StageFetch& now = fetch.peek();
    if (now.path != path || !now.error) co_return;
    if (stage_files().exists(path)) {
      retry.set(retry.peek() + 1);
      co_return;
    }
  }
}

rx::Task<void> fetch_cloud_video(fs::path path, rx::Signal<StageFetch> fetch, ShownPath shown,
                                 rx::Signal<std::uint32_t> retry, rx::Handle self) {
  auto job = rx::run_blocking([path] { return stage_files().ensure_local(path); });
  auto joined = co_await job;
  std::optional<base::Status> result;
  if (joined.ok())
    result = std::move(joined.value());
  else
    base::diag("video-stage", "fetch join error: {}", joined.error().message);
  StageFetch next = fetch.peek();
  if (!apply_fetch_end(next, path, result)) co_return;
  fetch.set(std::move(next));
  if (result && result->ok())
    play(shown, path);
  else
    self.spawn(retry_when_file_arrives(path, fetch, retry));
}

rx::Task<void> poll_fetch_progress(fs::path path, rx::Signal<StageFetch> fetch) {
  while (true) {
    const StageFetch& now = fetch.peek();
    if (!now.fetching || now.path != path) co_return;
    const FetchBytes bytes = stage_files().fetch_bytes();
    std::optional<FetchBytes> progress;
    if (bytes.done != 0 || bytes.total != 0) progress = bytes;
    if (progress != now.progress) {
      StageFetch next = now;
      next.progress = progress;
      fetch.set(std::move(next));
    }
    co_await rx::sleep_ms(200);
  }
}

// Shared by every stage: only throttles the clock's log line.
std::optional<std::int64_t>& last_logged_clock_ms() {
  static std::optional<std::int64_t> last;
  return last;
}

rx::Task<void> mirror_playback_clock(rx::Signal<std::int64_t> current_ms) {
  while (true) {
    const std::int64_t ms = stage_wishes().published_source_ms();
    if (ms != current_ms.peek()) {
      auto& last = last_logged_clock_ms();
      // Saturating distance: the two values may lie at opposite ends.
      const bool far = !last || (ms >= *last ? static_cast<std::uint64_t>(ms) -
                                                       static_cast<std::uint64_t>(*last)
                                             : static_cast<std::uint64_t>(*last) -
                                                   static_cast<std::uint64_t>(ms)) >= 500;
      if (far) {
        last = ms;
        base::diag("clock", "current_ms={}", ms);
      }
      current_ms.set(ms);
    }
    co_await rx::sleep_ms(33);
  }
}

El fetch_overlay(const StageFetch& f, const rx::Signal<StageFetch>& fetch,
                 const rx::Signal<std::uint32_t>& retry) {
  if (f.fetching) {
    const FetchOverlayText t = fetch_overlay_text(f.progress);
    El indicator = t.bar_percent
                       ? el("div").cls("cloud-fetching-bar").child(
                             el("div").style(fmt::format("width: {}%;", *t.bar_percent)))
                       : el("div").cls("cloud-fetching-spinner");
    return el("div").cls("cloud-fetching").children(
        std::move(indicator), el("div").cls("cloud-fetching-label").text(t.text));
  }
  if (f.error) {
    return el("div").cls("cloud-fetching cloud-error").children(
        el("div")
            .cls("cloud-fetching-label")
            .style("white-space: pre-wrap; text-align: center;")
            .text(*f.error),
        el("button")
            .cls("primary")
            .style("margin-top: var(--space-2);")
            .on("click",
                [fetch, retry](rx::Event&) {
                  StageFetch next = fetch.peek();
                  next.error.reset();
                  fetch.set(std::move(next));
                  retry.set(retry.peek() + 1);
                })
            .text("Retry"));
  }
  return El();
}

}  // namespace

std::string_view stage_rect_script() {
  return player_script("stage-rect.js");
}

void reload_stage_video(const fs::path& path) {
  const ShownPath& shown = mounted_stage();
  if (!shown || !same_path(*shown, path)) return;
  StageWishes& w = stage_wishes();
  w.set_desired_video(std::nullopt);
  w.set_desired_video(path.string());
}

El VideoStage(rx::Cx& cx, const VideoStageProps& p) {
  // The play range first: a build started by the path effect begins there.
  cx.effect([start = p.range_start_ms, end = p.range_end_ms] {
    stage_wishes().set_desired_range(start, end);
  });
  auto retry = cx.signal<std::uint32_t>(0);
  auto fetch = cx.signal<StageFetch>();
  auto shown = cx.cell<std::optional<fs::path>>();

  const rx::Handle self = cx.handle();
  cx.effect([self, path_signal = p.path, retry, fetch, shown] {
    retry.read();
    const std::optional<fs::path> path = path_signal.read();
    StageFetch next = fetch.peek();
    const bool already_fetching = next.fetching && next.path == path;
    stage_path_changed(next, path);  // a fetch of another path no longer shows
    if (!path) {
      fetch.set(std::move(next));
      stage_wishes().set_desired_video(std::nullopt);
      return;
    }
    next.error.reset();
    const StageFiles& files = stage_files();
    if (files.exists(*path)) {
      fetch.set(std::move(next));
      files.touch_last_used(*path);
      play(shown, *path);
      return;
    }
    next.fetching = true;
    fetch.set(std::move(next));
    if (already_fetching) return;
    self.spawn(fetch_cloud_video(*path, fetch, shown, retry, self));
    self.spawn(poll_fetch_progress(*path, fetch));
  });
  cx.effect([paused = p.paused] { stage_wishes().set_desired_playing(!paused.read()); });
  cx.effect([rate = p.rate] { stage_wishes().set_desired_rate(static_cast<float>(rate.read())); });
  cx.effect([gaps = p.gaps] { stage_wishes().set_desired_gaps(gaps.read()); });
  cx.effect([seek = p.seek_request] {
    if (auto ms = seek.read()) {
      stage_wishes().set_desired_seek(*ms);
      seek.set(std::nullopt);
    }
  });
  cx.once([&] {
    cx.spawn(mirror_playback_clock(p.current_ms));
    mounted_stage() = shown;
    cx.spawn(relay_stage_rect(cx.eval(stage_rect_script()), shown));
    return 0;
  });
  cx.on_unmount([shown] {
    if (mounted_stage() == shown) mounted_stage().reset();
    release_video_stage(shown);
  });

  const StageFetch& f = fetch.read();
  return el("div")
      .cls(p.cls.empty() ? std::string("video-stage") : "video-stage " + p.cls)
      .style(p.style)
      .children(el("canvas").id("video-stage-canvas").cls("video-stage-canvas"), p.children,
                fetch_overlay(f, fetch, retry));
}

}  // namespace tv
