/*
 * Shows a card for each scene on which its crop centre can be dragged, and stores the centres the
 * page script reports. The first render starts the script and a task that listens to its channel;
 * each valid message goes through apply_set_center into the parameters, which the modal reads, so
 * the cards are drawn again with the new centre. Stored centres are fractions of the frame, while
 * the cards are given whole percentages.
 */
#include "ui/editor/centering/centering_modal.h"

#include <string>

#include <fmt/format.h>

#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/editor/editor_scripts.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// A path need not be valid UTF-8, so it is made so, with losses, before it is percent-encoded into
// the address.
std::string thumb_url(const std::filesystem::path& video, std::size_t scene_idx) {
  return fmt::format("/thumbs/{}/{}.webp", base::percent_encode(base::text::lossy_utf8(video.string())), scene_idx);
}

// The dot and the crop are children of the frame element, not of the stage, so their percentages
// can refer to the picture without the empty bands beside it.
El scene_card(const render::SceneSegment& scene, const ClipParameters& params, const std::filesystem::path& video) {
  const auto [cx, cy] = card_centre_pct(scene, params);
  const CropBox crop = crop_box(params.format, scene.source_width, scene.source_height);
  const CropBox frame = frame_in_stage(scene.source_width, scene.source_height);
  // Scene indices start at 0 but labels at 1, so index 0 reads "Scene 1"; the data attribute and
  // the thumbnail keep the index itself.
  El label = el("div").cls("cscene-label").text(fmt::format("Scene {} ", scene.scene_idx + 1));
  label.child(el("span").cls("muted").text("· " + scene_length_label(scene.start_ms, scene.end_ms)));
  // Marks any scene with a stored centre, even one equal to the detected face or the middle.
  if (params.scene_centers.contains(scene.scene_idx)) label.child(el("span").cls("cscene-badge").text("custom"));
  return el("div")
      .key(std::to_string(scene.scene_idx))
      .cls("cscene-card")
      .attr("data-scene-idx", std::to_string(scene.scene_idx))
      .attr("data-crop-w-pct", fmt::format("{}", crop.w_pct))
      .attr("data-crop-h-pct", fmt::format("{}", crop.h_pct))
      .style(fmt::format("--cx: {}%; --cy: {}%; --crop-w: {}%; --crop-h: {}%;", cx, cy, crop.w_pct, crop.h_pct))
      .children(el("div").cls("cscene-stage").child(
                    el("div")
                        .cls("cscene-frame")
                        .style(fmt::format("width: {}%; height: {}%;", frame.w_pct, frame.h_pct))
                        .children(el("img")
                                      .cls("cscene-thumb")
                                      .attr("src", thumb_url(video, scene.scene_idx))
                                      .attr("draggable", "false"),
                                  el("div").cls("cscene-crop"),
                                  el("div").cls("cscene-dot").attr("data-edge", "center"))),
                std::move(label));
}

}  // namespace

// Stores the centre and then sets seek_a to the start of that scene. An index that matches no
// listed scene causes no seek.
void apply_set_center(const SetCenter& c, const EditorShared& s) {
  save_params(s.state, [&](ClipParameters& p) { p.scene_centers[c.scene_idx] = {c.cx, c.cy}; });
  for (const auto& scene : s.scenes.peek())
    if (scene.scene_idx == c.scene_idx) return s.seek_a.set(scene.start_ms);
}

// Takes its arguments by value because the task goes on after the render that started it. It ends
// when recv gives nothing; a message that is not a set_center is skipped and the loop waits for
// the next.
rx::Task<void> run_centering_bridge(rx::EvalHandle channel, EditorShared shared) {
  while (auto message = co_await channel.recv())
    if (auto c = read_set_center(*message)) apply_set_center(*c, shared);
  base::diag("centering-drag", "recv err: the page script's channel closed");
}

El CenteringModal(rx::Cx& cx, const CenteringModalProps& p) {
  const EditorShared& s = p.shared;
  auto started = cx.cell<bool>(false);
  // The component's body runs again at each render, but the script and its listener must start
  // only once. The cell keeps its value between renders; without it every redraw would add another
  // listener, and a single drag would be saved several times.
  if (!*started) {
    *started = true;
    cx.spawn(run_centering_bridge(cx.eval(editor_script("centering-drag.js")), s));
  }
  const ClipParameters& params = s.state.params.read();
  const auto video = s.state.clip.read().video;
  // Shared by the backdrop and the Done button. It captures just the signal it clears.
  auto close = [open = s.centering_open](rx::Event&) { open.set(false); };
  El grid = el("div").cls("centering-grid");
  for (const auto& scene : s.scenes.read()) grid.child(scene_card(scene, params, video));
  // A click inside the modal stops there and does not reach the backdrop's close handler. Done
  // still closes, because its own handler runs before the click rises to the modal.
  return el("div").cls("centering-backdrop").on("click", close).child(
      el("div").cls("centering-modal").on("click", stop_propagation_handler).children(
          el("div").cls("centering-header").children(
              el("h3").text("Adjust centering"),
              el("p").cls("muted").text(fmt::format("Drag the dot on each scene to set where the {} crop is anchored. "
                                                    "Scenes without a detected face start at the center.",
                                                    format_ratio_text(params.format))),
              el("button").cls("btn-primary").text("Done").on("click", close)),
          std::move(grid)));
}

}  // namespace tv
