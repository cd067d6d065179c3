#include "ui/editor/trim/trim_view.h"

#include <string>

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "render/render_driver.h"
#include "ui/editor/trim/trim_maths.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

const char* place_class(WordPlace p) {
  switch (p) {
    case WordPlace::OutBefore: return "trim-word out before";
    case WordPlace::OutAfter: return "trim-word out after";
    case WordPlace::In: break;
  }
  return "trim-word in";
}

struct Range {
  std::int64_t start, end;
};
Range committed_range(const EditorState& s) {
  const ClipParameters& p = s.params.read();
  const Clip& c = s.clip.read().clip;
  return {window_start_ms(p, c), window_end_ms(p, c)};
}

El word_span(const SourceWord& w, const Range& r, bool start_edge, bool end_edge) {
  std::string cls = place_class(classify_word(w.start_ms, w.end_ms, r.start, r.end));
  if (start_edge) cls += " start-edge";
  if (end_edge) cls += " end-edge";
  El span = el("span")
                .key(std::to_string(w.index))
                .cls(std::move(cls))
                .attr("data-start-ms", std::to_string(w.start_ms))
                .attr("data-end-ms", std::to_string(w.end_ms));
  // The carets are keyed: during a drag the page script moves them into
  // other words, so the next commit must remove each by its own identity,
  // never use one as the place to put the word's text before (that place
  // has left this word, and the patch stopped there, leaving a caret behind).
  if (start_edge) span.child(el("span").key("caret-start").cls("trim-caret start").attr("data-edge", "start"));
  span.text(w.text + " ");
  if (end_edge) span.child(el("span").key("caret-end").cls("trim-caret end").attr("data-edge", "end"));
  return span;
}

}  // namespace

El StepTrim(rx::Cx&, const StepTrimProps& p) {
  const Range r = committed_range(p.state);
  const auto& words = *p.words;
  const TrimStrip strip = trim_strip(words, r.start, r.end);
  El list = el("div").cls("trim-words");
  if (strip.ellipsis_before) list.child(el("span").key("ellipsis-before").cls("trim-ellipsis").text("…"));
  if (!strip.empty)
    for (std::size_t i = strip.from; i <= strip.to; ++i)
      list.child(word_span(words[i], r, strip.has_inside && i == strip.first_inside,
                           strip.has_inside && i == strip.last_inside));
  if (strip.ellipsis_after) list.child(el("span").key("ellipsis-after").cls("trim-ellipsis").text("…"));
  return el("div").cls("editor-step trim-step").children(
      el("div").cls("trim-header").children(
          el("span").cls("trim-header-label").text("Clip duration"),
          // The export's length, as the player and the exports list show it,
          // not the window's: skipped pauses and the outro count.
          el("span").cls("trim-header-value").text(format_duration_ms(render::export_length_ms(
              p.state.params.read(), p.subtitles.read().lines, r.start, r.end)))),
      std::move(list));
}

El render_trim_bar(const EditorState& state, const SourceWords& words) {
  const Range r = committed_range(state);
  const TrimBar b = trim_bar(*words, r.start, r.end);
  return el("div")
      .cls("trim-bar")
      .attr("data-lo-ms", std::to_string(b.lo))
      .attr("data-hi-ms", std::to_string(b.hi))
      .child(el("div").cls("trim-bar-track").children(
          el("div").cls("trim-bar-fill").style(fmt::format("left: {}%; right: {}%;", b.left_pct, b.right_pct)),
          el("div")
              .cls("trim-bar-handle start")
              .attr("data-edge", "start")
              .style(fmt::format("left: {}%;", b.left_pct)),
          el("div")
              .cls("trim-bar-handle end")
              .attr("data-edge", "end")
              .style(fmt::format("left: {}%;", 100.0 - b.right_pct))));
}

}  // namespace tv
