/*
 * Draws the preview and turns the editor's signals into orders for the player. Preview makes its
 * own signals, spawns the transport bridge once, and registers effects that watch the parameters,
 * clip, clock and playback owner. Their results leave two ways: through the signals handed to
 * VideoStage (path, pause, gaps, seeks) and through stage_wishes() (range, crop, gain, overlay
 * data). Clicks and bridge actions write the same signals, so the effects and the stage see one
 * state whoever changed it.
 */
#include "ui/editor/preview/preview.h"

#include <utility>

#include <fmt/format.h>

#include "app/preferences.h"
#include "base/log.h"
#include "reactive/reactive.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"
#include "render/render_driver.h"
#include "ui/editor/editor_scripts.h"
#include "ui/editor/overlay/overlay_stack.h"
#include "ui/editor/preview/preview_maths.h"
#include "ui/editor/preview/transport_bridge.h"
#include "ui/player/stage_wishes.h"
#include "ui/player/video_stage.h"
#include "ui/root/playback.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Milliseconds of source time. The end leaves out the outro; callers add its length where the
// player must run on through it.
struct Window {
  std::int64_t start = 0, end = 0;
  bool operator==(const Window&) const = default;
};
// Effects and drawing pass true, so a change to the parameters or the clip runs them again. Seeks
// pass false: a seek that subscribed would make the effect around it repeat on later edits.
Window clip_window(const EditorState& s, bool subscribe) {
  const ClipParameters& p = subscribe ? s.params.read() : s.params.peek();
  const Clip& c = subscribe ? s.clip.read().clip : s.clip.peek().clip;
  return {window_start_ms(p, c), window_end_ms(p, c)};
}

// The preview's own state, made once per mount.
struct PreviewState {
  // Starts false; the playback-owner effect sets it to true when the preview is not the owner.
  rx::Signal<bool> paused;
  rx::Signal<double> rate;
  rx::Signal<std::optional<std::filesystem::path>> video_path;
  rx::Signal<std::vector<player::Gap>> gaps;
  rx::Signal<std::optional<std::int64_t>> seek_request;
  // Empty until the format effect first runs, so that run counts as a change and seeks to the
  // clock's position, clamped into the window.
  rx::Signal<std::optional<ExportFormat>> previous_format;
  bool operator==(const PreviewState&) const = default;
};

// Every seek the preview asks of the player stays inside the clip: a clock
// left from another video must not start the clip outside its window.
void seek_within_clip(const EditorShared& s, const PreviewState& ps, std::int64_t ms) {
  const Window w = clip_window(s.state, false);
  ps.seek_request.set(clamp_into_window(ms, w.start, w.end));
}

struct CropWish {
  std::optional<float> aspect;
  std::vector<player::CropCenterSegment> centres;
  bool operator==(const CropWish&) const = default;
};

void toggle_play(const RootCells& c, const PreviewState& ps) {
  // Only a start claims playback; pausing leaves the owner as it is.
  if (ps.paused.peek()) claim_playback(c, kOwnerPreview);
  ps.paused.set(!ps.paused.peek());
}

// Keeps the choice in two places: the clip's own record, and the workspace preferences, whose
// latest_format goes into params_for_opening when a record is shown. A failed write of the
// preferences is logged and does not undo the clip's change.
void save_format(const EditorState& s, ExportFormat f) {
  save_params(s, [f](ClipParameters& p) {
    p.format = f;
    p.latest_format = f;
  });
  WorkspacePrefs prefs = read_workspace_prefs();
  const std::string name(export_format_name(f));
  if (prefs.latest_format == name) return;
  prefs.latest_format = name;
  if (auto st = write_workspace_prefs(prefs); !st)
    base::diag("user_prefs", "save latest_format failed: {}", st.error().chain());
}

std::vector<render::KeptSegment> kept_if_skipping(const EditorShared& s, const ClipParameters& p,
                                                  const Window& w) {
  // An empty list makes scrub_values treat the window as one unbroken run. The subtitles are read
  // only past this point, so without skipping the caller does not subscribe to them.
  if (!p.skip_silences) return {};
  return render::compute_kept_segments(s.subtitles.read().lines, w.start, w.end);
}

// Meant to run inside an effect: its reads are what make the player's overlay follow edits to the
// parameters, subtitles, clip and debug flag.
void push_native_overlay_data(const EditorShared& s) {
  const ClipParameters& p = s.state.params.read();
  const SubtitlesFile& subs = s.subtitles.read();
  const bool debug = s.state.debug_timing.read();
  const Window w = clip_window(s.state, true);
  render::OverlayData data = render::build_overlay_data(p, subs.lines);
  data.debug_timing = debug;
  data.clip_end_ms = w.end;
  // Gap bounds are held at 0 before the cast to unsigned, where -5 would wrap to a huge number.
  if (p.skip_silences)
    for (const auto& g : preview_gaps(render::compute_kept_segments(subs.lines, w.start, w.end), w.start, w.end))
      data.gaps_ms.emplace_back(static_cast<std::uint64_t>(std::max<std::int64_t>(g.start_ms, 0)),
                                static_cast<std::uint64_t>(std::max<std::int64_t>(g.end_ms, 0)));
  stage_wishes().set_desired_overlay_data(render::serialize_overlay_data(data));
}

void register_effects(rx::Cx& cx, const EditorShared& s, const PreviewState& ps, const RootCells* c) {
  cx.effect([s, ps] {
    const auto& video = s.state.clip.read().video;
    // Peeks at the signal it writes, so the write does not run the effect again, and sets it only
    // for a different file, since other changes to the clip also land here.
    if (ps.video_path.peek() != video) ps.video_path.set(video);
  });
  cx.effect([s, ps] {
    const ExportFormat next = s.state.params.read().format;
    const auto prev = ps.previous_format.peek();
    base::diag("diag/preset", "format-effect fired — prev={} next={}",
               prev ? fmt::format("Some({})", export_format_name(*prev)) : std::string("None"),
               export_format_name(next));
    // An edit to another parameter runs this effect too; only a new format goes past here.
    if (prev == next) return;
    ps.previous_format.set(next);
    // Peeked, because a read would run this effect on clock ticks as well. The target is the
    // position already playing, so a format change keeps its place.
    const std::int64_t target = s.current_source_ms.peek();
    base::diag("diag/preset", "format-effect SEEK — target_ms={}", target);
    seek_within_clip(s, ps, target);
  });
  cx.effect([s] { push_native_overlay_data(s); });
  for (const auto& request : {s.seek_a, s.seek_b})
    cx.effect([s, ps, request] {
      if (const auto ms = request.read()) {
        // Cleared before the seek, so the same position can be asked for twice in a row. The
        // clearing runs the effect once more, and that run finds nothing to do.
        request.set(std::nullopt);
        seek_within_clip(s, ps, *ms);
      }
    });
  cx.effect([s, ps] {
    const ClipParameters& p = s.state.params.read();
    const Window w = clip_window(s.state, true);
    // The two cases must stay apart: given an empty kept list, preview_gaps returns the whole
    // window as one gap, which would cut the entire clip when silences are not skipped.
    ps.gaps.set(p.skip_silences ? preview_gaps(kept_if_skipping(s, p, w), w.start, w.end)
                                : std::vector<player::Gap>{});
  });
  // The stage sends its play range once per mount; a trim moves it since.
  cx.effect([s] {
    // The outro extends the range: a window of 10000 to 40000 with a 3000 ms outro gives 10000 to
    // 43000.
    const Window w = clip_window(s.state, true);
    stage_wishes().set_desired_range(w.start, w.end + render::outro_length_ms(s.state.params.read().outro));
  });
  cx.effect([s, ps, c] {
    // Zero means no restart was asked for, so mounting with it does nothing. After that each bump
    // of the counter seeks to the window's current start and plays.
    if (s.state.restart.read() == 0) return;
    seek_within_clip(s, ps, clip_window(s.state, false).start);
    ps.paused.set(false);
    claim_playback(*c, kOwnerPreview);
  });
  cx.effect([ps, c] {
    // Read only to subscribe: a new epoch checks the owner again even when the owner itself did
    // not change.
    c->PLAYBACK_EPOCH.read();
    if (c->playback_owner.read() != kOwnerPreview) ps.paused.set(true);
  });
  cx.effect([s] {
    const ClipParameters& p = s.state.params.read();
    // Read, not peeked: the gain depends on the position during the fade before the outro, so it
    // has to follow the clock.
    const std::int64_t cur = s.current_source_ms.read();
    const Window w = clip_window(s.state, true);
    stage_wishes().set_output_volume(preview_gain(p.volume, render::outro_length_ms(p.outro), w.end, cur));
  });
  // Told to the player only when they change: each wish wakes the
  // player's reconciler on the window's thread.
  cx.effect([s, sent = cx.cell<std::optional<CropWish>>()] {
    // The stored wish starts empty, so the first run always sends. Later, an edit that leaves both
    // aspect and centres alone stops at the comparison.
    const ClipParameters& p = s.state.params.read();
    CropWish next{format_look(p.format).player_aspect, preview_crop_centres(p.format, s.scenes.read(), p)};
    if (*sent == next) return;
    stage_wishes().set_desired_crop_aspect(next.aspect);
    stage_wishes().set_desired_crop_segments(next.centres);
    *sent = std::move(next);
  });
  // Other screens play at the normal gain again.
  cx.on_unmount([] { stage_wishes().set_output_volume(1.0f); });
}

void start_transport(rx::Cx& cx, const EditorShared& s, const PreviewState& ps, const RootCells* c) {
  StageWishes& wishes = stage_wishes();
  wishes.bump_overlay_epoch();
  wishes.set_desired_overlay_html(render::overlay_document(""));
  const Window at_mount = clip_window(s.state, false);
  // The bridge outlives this call, so the actions copy the shared state and the signals. The cells
  // are held by pointer and must stay valid while the bridge runs.
  TransportActions actions;
  actions.seek = [s, ps](std::int64_t ms) { seek_within_clip(s, ps, ms); };
  actions.toggle_play = [c, ps] { toggle_play(*c, ps); };
  actions.arrow_seek = [at_mount](std::int64_t dir) { stage_wishes().arrow_seek(dir, at_mount.start, at_mount.end); };
  cx.spawn(run_preview_bridge(cx.eval(editor_script("transport.js")), std::move(actions)));
}

// The transport row is a component of its own: the clock moving on every
// tick while playing redraws the row, not the stage and the rest of the
// preview.
struct TransportRowProps {
  EditorShared shared;
  PreviewState preview;
  // Borrowed: it must outlive the row and its click handlers, which dereference it.
  const RootCells* cells = nullptr;
  // Window, outro and kept segments are worked out by Preview and compared by value, so the row
  // need not read parameters or subtitles itself.
  Window window;
  std::int64_t outro = 0;
  std::vector<render::KeptSegment> kept;
  bool operator==(const TransportRowProps&) const = default;
};

El TransportRow(rx::Cx&, const TransportRowProps& p) {
  const EditorShared& s = p.shared;
  const PreviewState& ps = p.preview;
  const RootCells* c = p.cells;
  const Window& w = p.window;
  const std::vector<render::KeptSegment>& kept = p.kept;
  const std::int64_t outro = p.outro;
  // Decides which clock is read below. While playing that is caption_ms alone, so ticks that leave
  // it unchanged do not redraw the row.
  const bool paused = ps.paused.read();
  const double rate = ps.rate.read();
  // Paused, the bar tells the exact position (a wheel step starts from it);
  // playing, the position the caption preview drew, in quarter seconds.
  const ScrubValues v = paused ? scrub_values(kept, w.start, w.end, outro, s.current_source_ms.read())
                               : scrub_values_while_playing(
                                     scrub_values(kept, w.start, w.end, outro, s.caption_ms.read()));
  // One text serves both the --scrub-pct variable and the fill's width, so the two always agree.
  const std::string pct = shortest_double(v.pct);
  return el("div").cls("editor-transport").children(
      el("button").cls("icon").text(paused ? "▶" : "❚❚").on("click", [c, ps](rx::Event&) { toggle_play(*c, ps); }),
      el("button").cls("icon").attr("title", "Restart clip").text("⟲").on("click", [s, ps, c](rx::Event&) {
        // A restart ends up playing even when the preview was paused, so it claims playback as
        // well.
        seek_within_clip(s, ps, clip_window(s.state, false).start);
        claim_playback(*c, kOwnerPreview);
        ps.paused.set(false);
      }),
      el("button")
          .cls("speed")
          .attr("title", "Playback speed")
          .text(shortest_double(rate) + "×")
          .on("click", [ps](rx::Event&) { ps.rate.set(next_playback_rate(ps.rate.peek())); }),
      el("span").cls("time").text(format_duration_ms(v.position_ms)),
      el("div")
          .cls("editor-progress")
          .style("--scrub-pct: " + pct + "%;")
          .attr("data-dur-ms", std::to_string(v.duration_ms))
          .attr("data-cur-eff-ms", std::to_string(v.position_ms))
          .attr("data-start-src-ms", std::to_string(w.start))
          .attr("data-end-src-ms", std::to_string(w.end))
          .attr("data-kept-segs-json", kept_spans_json(kept))
          .child(el("div").cls("editor-progress-fill").style("width: " + pct + "%;")),
      el("span").cls("time right").text(format_duration_ms(v.duration_ms)));
}

El format_row(const EditorShared& s, ExportFormat current) {
  El seg = el("div").cls("seg-control");
  for (ExportFormat f : kAllExportFormats)
    seg.child(el("button")
                  .cls(f == current ? "seg active" : "seg")
                  .text(format_look(f).label)
                  .on("click", [st = s.state, f](rx::Event&) { save_format(st, f); }));
  El row = el("div").cls("editor-format-row").child(std::move(seg));
  // Horizontal has no crop aspect and preview_crop_centres returns nothing for it, so there is no
  // centre to adjust.
  if (current != ExportFormat::Horizontal)
    row.child(el("button")
                  .cls("btn-ghost adjust-centering-btn")
                  .text("Adjust centering")
                  .on("click", [open = s.centering_open](rx::Event&) { open.set(true); }));
  return row;
}

}  // namespace

El Preview(rx::Cx& cx, const PreviewProps& p) {
  const EditorShared& s = p.shared;
  const RootCells* c = p.cells;
  const PreviewState ps{cx.signal<bool>(false),
                        cx.signal<double>(1.0),
                        cx.signal<std::optional<std::filesystem::path>>(),
                        cx.signal<std::vector<player::Gap>>(),
                        cx.signal<std::optional<std::int64_t>>(),
                        cx.signal<std::optional<ExportFormat>>()};
  auto started = cx.cell<bool>(false);
  // Preview runs again when a value it reads changes; without this flag each run would spawn
  // another bridge.
  if (!*started) {
    *started = true;
    start_transport(cx, s, ps, c);
  }
  register_effects(cx, s, ps, c);

  const ClipParameters& params = s.state.params.read();
  const Window w = clip_window(s.state, true);
  const std::int64_t outro = render::outro_length_ms(params.outro);
  const ExportFormat format = params.format;
  const FormatLook& look = format_look(format);

  const auto kept = kept_if_skipping(s, params, w);

  VideoStageProps stage;
  stage.cls = look.stage_class;
  stage.style = "aspect-ratio: 16 / 9; max-width: calc(70vh * 16 / 9);";
  // These are handed over as signals, not values: the stage can follow them without Preview being
  // drawn again.
  stage.path = ps.video_path;
  stage.paused = ps.paused;
  stage.rate = ps.rate;
  stage.current_ms = s.current_source_ms;
  stage.gaps = ps.gaps;
  stage.seek_request = ps.seek_request;
  stage.range_start_ms = w.start;
  stage.range_end_ms = w.end + outro;
  // The stage stays 16:9 in every format. The crop frame inside it takes the format's aspect, and
  // the overlay sits in that frame so it lines up with the cropped picture.
  stage.children = el("div")
                       .cls("editor-crop-frame")
                       .style(fmt::format("--crop-aspect: {};", look.crop_aspect_css))
                       .children(el("canvas").id("editor-skip-snapshot").cls("editor-skip-snapshot"),
                                 overlay_stack(s, *c, cx.callback<void()>([c, ps] { toggle_play(*c, ps); })));

  return el("div").cls("editor-preview").children(rx::component(VideoStage, std::move(stage), "VideoStage"),
                                                   rx::component(TransportRow,
                                                                 TransportRowProps{s, ps, c, w, outro, kept},
                                                                 "TransportRow"),
                                                   format_row(s, format));
}

}  // namespace tv
