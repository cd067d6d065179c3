/*
 * Renders the open video's stage with one of three control rows below it: trim, crop or playback.
 * Three page scripts report gestures as messages; a coroutine per script turns them into signal
 * writes, seeks or edit jobs. Seeks reach the stage through `seek_request`, and its clock comes
 * back in milliseconds through `position_ms`, which an effect copies into the position in seconds.
 * Other effects pass on the scene data's duration, the open path and the overlay's wishes. Signals
 * that render are read, while handlers and loops peek, so they act on the current value without
 * subscribing.
 */
#include "ui/player/player.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "base/log.h"
#include "ui/library/player_texts.h"
#include "ui/library/trim_messages.h"
#include "ui/player/player_edit.h"
#include "ui/player/player_messages.h"
#include "ui/player/player_overlay.h"
#include "ui/player/player_scripts.h"
#include "ui/player/seek_bounds.h"
#include "ui/player/stage_wishes.h"
#include "ui/player/video_stage.h"
#include "ui/shell/root_startup.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/formatting.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;
using rx::el;
using rx::Event;
using OptPath = std::optional<fs::path>;

namespace {

// Seconds to whole milliseconds toward zero, saturating; NaN is 0.
std::int64_t duration_ms_of(double secs) {
  // 12.3456 s becomes 12345.6 and then 12345.
  const double ms = secs * 1000.0;
  if (std::isnan(ms)) return 0;
  // The bound is 2^63, one past the largest `int64_t`. Casting a double outside the type's range
  // is undefined, so both ends are caught before the cast.
  if (ms >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (ms <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(ms);
}

// The defaults hold until the scenes are ready: duration 0 stands for "not known", and 16:9 gives
// the stage a valid aspect ratio in the meantime.
struct SceneFacts {
  double duration = 0;
  std::uint32_t width = 16, height = 9;
};
// A ready state without a source size still gives its duration and keeps 16:9.
SceneFacts scene_facts(const SceneViewState& s) {
  SceneFacts f;
  if (const auto* ready = std::get_if<scene_view::Ready>(&s)) {
    f.duration = ready->duration;
    if (ready->source_size) {
      f.width = ready->source_size->first;
      f.height = ready->source_size->second;
    }
  }
  return f;
}

// `range` holds the two handles as fractions of the duration, not as seconds: {0.25, 0.75} on a 60
// s video keeps 30 s.
struct TrimCells {
  ToolCells tool;
  rx::Signal<std::pair<double, double>> range;
  rx::Signal<std::optional<rx::EvalHandle>> script;
};
// The script's handle is kept so that the export button can ask it for the rectangle, which comes
// back as a message to `crop_message_loop`.
struct CropCells {
  ToolCells tool;
  rx::Signal<std::optional<rx::EvalHandle>> script;
};

// A message that is neither a seek nor a range closes the tool and clears its status, but only
// while no trim job runs; during a job the tool stays open to show the progress.
void apply_trim_message(const TrimMessage& m, const TrimCells& trim,
                        const rx::Signal<std::optional<std::int64_t>>& seek_request) {
  if (const auto* seek = std::get_if<trim_message::Seek>(&m)) {
    seek_request.set(bounded_seek_ms(seek->ms));
  } else if (const auto* range = std::get_if<trim_message::Range>(&m)) {
    trim.range.set({range->a, range->b});
  } else if (!trim.tool.busy.peek()) {
    trim.tool.mode.set(false);
    trim.tool.status.set(std::nullopt);
  }
}

// Takes its cells by value because a coroutine outlives the call that starts it; the copies still
// refer to the same signals. Messages that cannot be read are skipped, and the loop ends when
// `recv` gives nothing.
rx::Task<void> trim_message_loop(rx::EvalHandle script, TrimCells trim,
                                 rx::Signal<std::optional<std::int64_t>> seek_request) {
  while (auto message = co_await script.recv())
    if (auto m = read_trim_message(*message)) apply_trim_message(*m, trim, seek_request);
  base::diag("trim", "recv err: the page script's channel closed");
}

rx::Task<void> crop_message_loop(rx::Handle self, rx::EvalHandle script, CropCells crop,
                                 rx::Signal<OptPath> open_video_path,
                                 std::shared_ptr<const render::EditHooks> hooks) {
  while (auto message = co_await script.recv()) {
    auto m = read_crop_message(*message);
    if (!m) continue;
    if (std::holds_alternative<crop_message::Cancel>(*m)) {
      if (crop.tool.busy.peek()) continue;
      crop.tool.mode.set(false);
      crop.tool.status.set(std::nullopt);
      continue;
    }
    // Cancel was handled above, so the message left is an export. The path is peeked now, not when
    // the loop started, so the crop goes to the video open at this moment; with none open the
    // message is dropped.
    const auto& rect = std::get<crop_message::Export>(*m);
    const OptPath path = open_video_path.peek();
    if (!path) continue;
    // A rectangle without area, such as w = 0, starts no job; the tool stays open with this text.
    if (rect.w <= 0 || rect.h <= 0) {
      crop.tool.status.set("Invalid crop rectangle");
      continue;
    }
    // Awaited here: later crop messages wait for this job's end.
    co_await run_tool_edit(self, *path, CropEdit{rect.x, rect.y, rect.w, rect.h}, crop.tool, hooks);
  }
  base::diag("crop", "recv err: the page script's channel closed");
}

// Seeks by position go through `seek_request` to the stage, while arrow seeks carry only a
// direction and use the player's own seek function. Play and pause flip the current value of
// `paused`, so two toggles in a row cancel out.
rx::Task<void> scrub_message_loop(rx::EvalHandle script,
                                  rx::Signal<std::optional<std::int64_t>> seek_request,
                                  rx::Signal<bool> paused) {
  while (auto message = co_await script.recv()) {
    auto m = read_scrub_message(*message);
    if (!m) continue;
    if (const auto* seek = std::get_if<scrub_message::Seek>(&*m))
      seek_request.set(bounded_seek_ms(seek->ms));
    else if (std::holds_alternative<scrub_message::TogglePlay>(*m))
      paused.set(!paused.peek());
    else
      arrow_seek_open_video(std::get<scrub_message::ArrowSeek>(*m).dir);
  }
}

El job_progress(const render::JobProgress& p) {
  return el("div").cls("crop-progress").children(
      el("div").cls("crop-progress-track").child(
          el("div").cls("crop-progress-fill").style(fmt::format("width: {}%;", p.percent))),
      el("span").cls("crop-progress-label").text(job_progress_label(p)));
}

// The progress while busy, else the status when set, else nothing.
El tool_state(const ToolCells& tool) {
  if (tool.busy.read()) return job_progress(tool.progress.read());
  if (const auto& status = tool.status.read()) return el("span").cls("crop-status").text(*status);
  return El();
}

// Callers fill this with a positional brace list, so the order of the fields matters: the busy
// label comes before the idle one, and swapping them would still compile.
struct PrimaryButton {
  const char* busy_label;
  const char* label;
  bool refused;  // disabled even while idle
  std::function<void()> on_click;
};

// A tool's row: its hint, its progress or status, Cancel (closes the tool
// and clears its text) and its primary button; both buttons wait while the
// job runs.
El tool_controls(const char* cls, const char* hint, const ToolCells& tool, PrimaryButton primary) {
  const bool busy = tool.busy.read();
  return el("div").cls(cls).children(
      el("span").cls("crop-hint").text(hint), el("div").cls("controls-spacer"), tool_state(tool),
      el("button")
          .cls("ghost")
          .flag("disabled", busy)
          .on("click",
              [tool](Event&) {
                tool.mode.set(false);
                tool.status.set(std::nullopt);
              })
          .text("Cancel"),
      el("button")
          .cls("primary")
          .flag("disabled", busy || primary.refused)
          .on("click", [f = std::move(primary.on_click)](Event&) { f(); })
          .text(busy ? primary.busy_label : primary.label));
}

// What moves with the position while a video plays: these render on their
// own, thirty times a second, instead of the whole player with its stage.
struct PositionProps {
  // Carries the signals instead of their values: `Player` passes them on without reading the
  // position, so a moving clock renders these small components and not their parent.
  rx::Signal<double> position_secs;
  rx::Signal<double> duration_secs;
  bool operator==(const PositionProps&) const = default;
};

El SeekFill(rx::Cx&, const PositionProps& p) {
  return el("div")
      .id("video-progress-fill")
      .cls("video-progress-fill")
      .style(seek_fill_style(p.position_secs.read(), p.duration_secs.read()));
}

// The clock's box is as wide as the longer of its text and the duration's,
// in figures, and sized apart from its text (the sheet's rule for it): a new
// second lays out the clock alone instead of the page around it, which with
// a long transcript open cost about 2 ms a change.
El ElapsedTime(rx::Cx&, const PositionProps& p) {
  std::string text = format_duration(p.position_secs.read());
  // The longer text wins: 4 characters elapsed against a duration of 5 gives 5, so the box keeps
  // its width when the elapsed text grows to 5.
  const std::size_t chars = std::max(text.size(), format_duration(p.duration_secs.read()).size());
  return el("span").cls("time").style(fmt::format("--clock-chars: {}", chars)).text(std::move(text));
}

// At 15 s of 60 s the playhead sits at 25.0000%; a position past the end is held at 100%. With no
// duration it rests at the left edge, which also avoids dividing by zero.
El TrimPlayhead(rx::Cx&, const PositionProps& p) {
  const double position = p.position_secs.read(), duration = p.duration_secs.read();
  const double pct = duration > 0 ? std::clamp(position / duration * 100.0, 0.0, 100.0) : 0.0;
  return el("div")
      .cls("trim-playhead")
      .attr("data-role", "playhead")
      .style(duration > 0 ? fmt::format("left: {:.4f}%;", pct) : "left: 0%;");
}

// Four corner handles, four side handles and one area for moving the whole box, told apart by
// `data-edge`. No position or size is set here; the markup carries only the parts.
El crop_overlay() {
  std::vector<El> handles;
  for (const char* edge : {"nw", "ne", "sw", "se", "n", "s", "w", "e"})
    handles.push_back(
        el("div").cls(std::string("crop-handle ") + edge).attr("data-edge", edge));
  handles.push_back(el("div").cls("crop-move").attr("data-edge", "move"));
  return el("div").id("crop-overlay").cls("crop-overlay").children(
      el("div").cls("crop-shade top"), el("div").cls("crop-shade bottom"),
      el("div").cls("crop-shade left"), el("div").cls("crop-shade right"),
      el("div").id("crop-box").cls("crop-box").children_list(std::move(handles)));
}

}  // namespace

El Player(rx::Cx& cx, const PlayerProps& p) {
  // The stage's clock, handed to it as `current_ms`; an effect below turns it into
  // `position_secs`.
  auto position_ms = cx.signal<std::int64_t>(0);
  auto seek_request = cx.signal<std::optional<std::int64_t>>();
  auto stage_gaps = cx.signal<std::vector<player::Gap>>();
  auto debug_overlay = cx.signal<bool>(false);
  auto stage_path = cx.signal<OptPath>();
  // A cell and not a signal: the overlay effect both compares with it and writes it, and only
  // needs to remember the path of its last run.
  auto overlay_path = cx.cell<OptPath>();
  CropCells crop{{cx.signal<bool>(false), cx.signal<bool>(false),
                  cx.signal<std::optional<std::string>>(), cx.signal<render::JobProgress>()},
                 cx.signal<std::optional<rx::EvalHandle>>()};
  TrimCells trim{{cx.signal<bool>(false), cx.signal<bool>(false),
                  cx.signal<std::optional<std::string>>(), cx.signal<render::JobProgress>()},
                 cx.signal<std::pair<double, double>>(std::pair{0.0, 1.0}),
                 cx.signal<std::optional<rx::EvalHandle>>()};
  auto trim_confirm_open = cx.signal<bool>(false);
  const rx::Handle self = cx.handle();

  // Scripts and loops start once, not on each render; a second set of loops would handle the same
  // gesture twice, and two toggles would undo each other.
  cx.once([&] {
    rx::EvalHandle crop_js = cx.eval(player_script("crop.js"));
    crop.script.set(crop_js);
    cx.spawn(crop_message_loop(self, crop_js, crop, p.open_video_path, p.edit_hooks));
    rx::EvalHandle trim_js = cx.eval(player_script("trim.js"));
    trim.script.set(trim_js);
    cx.spawn(trim_message_loop(trim_js, trim, seek_request));
    cx.spawn(scrub_message_loop(cx.eval(player_script("scrub-keys.js")), seek_request, p.paused));
    return 0;
  });

  // The duration follows the scene data and falls back to 0 while none is ready. It is peeked so
  // that the effect does not depend on what it writes, and differences up to 0.01 s are left alone
  // to spare its readers a render.
  cx.effect([scenes = p.video_scenes, duration = p.duration_secs] {
    const double d = scene_facts(scenes.read()).duration;
    if (std::abs(duration.peek() - d) > 0.01) duration.set(d);
  });
  // Every seek of the open video stays inside it; with the player gone no
  // length is known.
  cx.effect([scenes = p.video_scenes] {
    const double d = scene_facts(scenes.read()).duration;
    // Duration 0 is passed on as "no length", not as a bound of 0 ms.
    set_open_video_length_ms(d > 0 ? std::optional(duration_ms_of(d)) : std::nullopt);
    return [] { set_open_video_length_ms(std::nullopt); };
  });
  // 1500 ms becomes 1.5 s. The copy runs one way: writing `position_secs` does not move the stage,
  // which seeks through `seek_request` instead.
  cx.effect([position_ms, position = p.position_secs] {
    const double s = static_cast<double>(position_ms.read()) / 1000.0;
    if (std::abs(position.peek() - s) > 0.001) position.set(s);
  });
  // The stage gets its own copy of the path, written only when it differs, so setting the same
  // path again does not reach the stage.
  cx.effect([open = p.open_video_path, stage_path] {
    const OptPath& path = open.read();
    if (path != stage_path.peek()) stage_path.set(path);
  });
  cx.effect([running = p.transcription_progress, debug_overlay, open = p.open_video_path,
             scenes = p.video_scenes, subtitles = p.subtitles_on, overlay_path] {
    // The value is not used; reading it makes each progress change run this effect again and
    // publish fresh overlay data.
    running.read();
    const bool debug = debug_overlay.read();
    const OptPath path = open.read();
    const double duration = scene_facts(scenes.read()).duration;
    const bool captions = subtitles.read();
    StageWishes& w = stage_wishes();
    // The epoch moves only with the path. Switching subtitles or the debug view on the same video
    // sends new data under the same epoch. `overlay_path` is updated last, since this comparison
    // needs the earlier path.
    if (path != *overlay_path) w.bump_overlay_epoch();
    w.set_desired_overlay_html(default_overlay_page());
    w.set_desired_overlay_data(
        library_overlay_data(path, duration_ms_of(duration), captions, debug));
    *overlay_path = path;
  });

  // What this render shows.
  const OptPath& open = p.open_video_path.read();
  const bool no_video = !open;
  const bool vertical = p.orientation.read() == 1;
  const double duration = p.duration_secs.read();
  // Two clocks over one duration: the trim playhead follows `position_secs`, while the seek bar
  // and the elapsed time follow `shown_secs`.
  const PositionProps moving{p.position_secs, p.duration_secs};
  const PositionProps shown{p.shown_secs, p.duration_secs};
  const bool paused = p.paused.read();
  const bool subtitles_on = p.subtitles_on.read();
  const double rate = p.rate.read();
  const SceneFacts facts = scene_facts(p.video_scenes.read());
  const std::int64_t dur_ms = duration_ms_of(facts.duration);
  const bool crop_mode = crop.tool.mode.read();
  const bool trim_mode = trim.tool.mode.read();
  const bool debug = debug_overlay.read();
  // Copied into the lambdas by name: clang 14 (the fuzz build) cannot
  // capture a structured binding.
  const auto [a, b] = trim.range.read();
  // Used by both the trim strip and the confirm dialog, so the user confirms the same range text
  // that the strip shows.
  const std::string range_label = trim_range_label(a, b, duration);

  auto on_toggle_play = p.on_toggle_play;
  // `on_toggle_play` only flips, so it must not be called for a paused video, or opening a tool
  // would start playback.
  auto pause_if_playing = [on_toggle_play, paused] {
    if (!paused) on_toggle_play();
  };
  auto confirm_cancel = cx.callback<void()>([trim_confirm_open] { trim_confirm_open.set(false); });
  // Works on the path, handles and duration of the render that made it. The dialog closes first;
  // then `trim_window` turns the fractions into a start and an end, and the job is spawned because
  // a click handler cannot await it.
  auto confirm_trim = cx.callback<void()>(
      [self, trim, trim_confirm_open, open, a = a, b = b, duration, hooks = p.edit_hooks] {
        trim_confirm_open.set(false);
        if (!open) return;
        const auto [start, end] = trim_window(a, b, duration);
        self.spawn(run_tool_edit(self, *open, TrimEdit{start, end}, trim.tool, hooks));
      });

  std::string stage_cls;
  if (vertical) stage_cls = "vertical";
  // The space is added only after another class: a vertical video being cropped gets "vertical
  // crop-active", a horizontal one "crop-active".
  if (crop_mode) stage_cls += stage_cls.empty() ? "crop-active" : " crop-active";
  VideoStageProps stage;
  // A hidden element that puts the source size and the length into the page as attributes; until
  // the scenes are ready they are 16, 9 and 0. The crop overlay is a child of the stage too, and
  // exists only in crop mode.
  stage.children = rx::frag(el("div")
                                .id("video-src-dims")
                                .style("display:none")
                                .attr("data-src-w", std::to_string(facts.width))
                                .attr("data-src-h", std::to_string(facts.height))
                                .attr("data-dur-ms", std::to_string(dur_ms)),
                            crop_mode ? crop_overlay() : El());
  stage.cls = stage_cls;
  stage.path = stage_path;
  stage.paused = p.paused;
  stage.rate = p.rate;
  stage.current_ms = position_ms;
  stage.gaps = stage_gaps;
  stage.seek_request = seek_request;
  stage.range_start_ms = 0;
  stage.range_end_ms = play_window_end_ms(dur_ms);

  // The stage goes in first whichever tool is open, so it keeps its place while the rows below it
  // change.
  std::vector<El> parts;
  parts.push_back(el("div")
                      .cls("stage")
                      .style(fmt::format("--video-aspect: {} / {};", facts.width, facts.height))
                      .child(rx::component(VideoStage, std::move(stage), "VideoStage")));

  // The buttons that open crop and trim are in the last branch alone, so neither tool can be
  // opened from the other's row.
  if (trim_mode) {
    parts.push_back(el("div").cls("trim-strip-wrap").children(
        el("div").cls("trim-strip").children(
            el("div").cls("trim-band").style(
                fmt::format("left: {}%; width: {}%;", a * 100.0, (b - a) * 100.0)),
            rx::component(TrimPlayhead, moving, "TrimPlayhead"),
            el("div").cls("trim-handle start").attr("data-edge", "a").style(
                fmt::format("left: {}%;", a * 100.0)),
            el("div").cls("trim-handle end").attr("data-edge", "b").style(
                fmt::format("left: {}%;", b * 100.0))),
        el("div").cls("trim-strip-label").text(range_label)));
    // At least half a second must remain: handles at 0.2 and 0.3 on a 4 s video keep 0.4 s, and
    // the button is disabled. The negated comparison also refuses NaN, which `kept < 0.5` would
    // let through.
    const double kept = (b - a) * duration;
    parts.push_back(tool_controls(
        "controls trim-controls", "Drag handles / red playhead.", trim.tool,
        {"Trimming\u2026", "Trim & re-import", !(kept >= 0.5),
         [trim_confirm_open] { trim_confirm_open.set(true); }}));
  } else if (crop_mode) {
    parts.push_back(tool_controls("controls crop-controls", "Drag the rectangle. Free aspect.",
                                  crop.tool,
                                  {"Cropping\u2026", "Export crop", false, [crop] {
                                     // The button only asks the script for its rectangle; the job
                                     // starts when the answer arrives in `crop_message_loop`.
                                     // Before the script has a handle the click does nothing.
                                     if (const auto& js = crop.script.peek())
                                       js->send({{"cmd", "export"}});
                                   }}));
  } else {
    parts.push_back(el("div")
                        .cls("video-progress scrubber-strip")
                        .attr("data-scrub", "1")
                        .child(rx::component(SeekFill, shown, "SeekFill")));
    auto on_set_rate = p.on_set_rate;
    auto subtitles = p.subtitles_on;
    parts.push_back(el("div").cls("controls").children(
        el("button")
            .cls("icon")
            .attr("title", paused ? "Play" : "Pause")
            .flag("disabled", no_video)
            .on("click", [on_toggle_play](Event&) { on_toggle_play(); })
            .text(paused ? "\u25B6" : "\u275A\u275A"),
        rx::component(ElapsedTime, shown, "ElapsedTime"),
        el("div").cls("controls-spacer"),
        el("span").cls("time right").text(format_duration(duration)),
        el("button")
            .cls("speed")
            .attr("title", "Playback speed")
            .flag("disabled", no_video)
            .on("click", [on_set_rate, rate](Event&) { on_set_rate(next_rate(rate)); })
            .text(rate_label(rate)),
        el("button")
            .cls(subtitles_on ? "icon cc on" : "icon cc")
            .attr("title", subtitles_on ? "Subtitles on" : "Subtitles off")
            .flag("disabled", no_video)
            .on("click", [subtitles, subtitles_on](Event&) { subtitles.set(!subtitles_on); })
            .text("CC"),
        el("button")
            .cls(debug ? "ghost crop-toggle on" : "ghost crop-toggle")
            .attr("title", "Toggle A/V sync debug overlay")
            .flag("disabled", no_video)
            .on("click", [debug_overlay, debug](Event&) { debug_overlay.set(!debug); })
            .text("Debug"),
        el("button")
            .cls("ghost crop-toggle")
            .attr("title", "Crop video")
            .flag("disabled", no_video)
            .on("click",
                [pause_if_playing, crop](Event&) {
                  // Playback stops and the last job's text is cleared before the mode is set, so
                  // the tool opens without an old status.
                  pause_if_playing();
                  crop.tool.status.set(std::nullopt);
                  crop.tool.mode.set(true);
                })
            .text("Crop"),
        el("button")
            .cls("ghost crop-toggle")
            .attr("title", "Trim video")
            .flag("disabled", no_video || !(duration > 0))
            .on("click",
                [pause_if_playing, trim](Event&) {
                  pause_if_playing();
                  trim.tool.status.set(std::nullopt);
                  // Each opening starts from the whole video; handles left from an earlier trim
                  // are not kept.
                  trim.range.set({0.0, 1.0});
                  trim.tool.mode.set(true);
                })
            .text("Trim")));
  }

  // While the crop tool is open its own row shows the status, so the toast appears only once the
  // tool is closed and a text is still set.
  const auto& crop_status = crop.tool.status.read();
  if (crop_status && !crop_mode) parts.push_back(el("div").cls("crop-toast").text(*crop_status));
  // The trim button only opens this dialog; the job starts from its confirm callback, and
  // cancelling leaves the handles as they are.
  if (trim_confirm_open.read()) {
    ConfirmDialogProps dialog;
    dialog.title = "Trim & re-import?";
    dialog.message = fmt::format(
        "The video will be hard-cut to {}. The original file is replaced, then transcription, "
        "scenes, faces, clips, and titles are re-run from scratch on the trimmed file. This "
        "cannot be undone.",
        range_label);
    dialog.cancel_label = "Cancel";
    dialog.confirm_label = "Trim & re-import";
    dialog.danger = true;
    dialog.on_cancel = confirm_cancel;
    dialog.on_confirm = confirm_trim;
    parts.push_back(rx::component(ConfirmDialog, std::move(dialog), "ConfirmDialog"));
  }
  return rx::fragment(std::move(parts));
}

}  // namespace tv
