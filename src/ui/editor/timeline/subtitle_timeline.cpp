/*
 * Draws the subtitle timeline and connects it to its page script. Times become pixels in one way
 * throughout: the distance from the domain's start in milliseconds, times the zoom in pixels per
 * millisecond. render_subtitle_timeline works out the domain and passes it with the zoom to the
 * ruler and to one component per non-empty line. use_subtitle_timeline starts the script and the
 * message bridge, and sends the playhead position over the same channel.
 */
#include "ui/editor/timeline/subtitle_timeline.h"

#include <cmath>

#include <fmt/format.h>

#include "ui/editor/subtitles/subtitle_scripts.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Plain decimal text of the zoom, as the slider and the script read it.
std::string zoom_text(double zoom) { return fmt::format("{}", zoom); }

// Rounds to whole pixels.
std::string px(double v) { return fmt::format("left: {:.0f}px;", v); }

// The ruler and each line's blocks are components of their own: a retimed
// word redraws its line, not the whole strip, and the ruler only redraws
// when the domain or the zoom moves.
struct RulerProps {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  double zoom = 0;
  bool operator==(const RulerProps&) const = default;
};

// Walks ticks and labels side by side in one pass, so the labels must come in the order of the
// ticks, and each must have the time of some tick. A label that matched no tick would stay at the
// front and hold back all those after it.
El TimelineRuler(rx::Cx&, const RulerProps& p) {
  const TimelineDomain domain{p.start_ms, p.end_ms};
  std::vector<El> ticks;
  const std::vector<std::int64_t> all = timeline_ticks(domain, p.zoom);
  auto labels = timeline_tick_labels(all);
  auto label = labels.begin();
  for (std::int64_t t : all) {
    const std::string left = px(static_cast<double>(t - p.start_ms) * p.zoom);
    std::vector<El> parts;
    parts.push_back(el("div").cls("tl-tick").style(left));
    if (label != labels.end() && label->first == t) {
      parts.push_back(el("span").cls("tl-tick-label").style(left).text(std::move(label->second)));
      ++label;
    }
    // Keyed by time rather than by place in the list, so a tick keeps its identity when others
    // appear before it.
    ticks.push_back(rx::fragment(std::move(parts)).key(fmt::format("tk-{}", t)));
  }
  return el("div").cls("tl-ruler").children_list(std::move(ticks));
}

// Holds its own copy of the line, so comparing two props compares the words themselves. A new
// start_ms or zoom makes every line differ, as all positions depend on them.
struct LineBlocksProps {
  std::size_t index = 0;
  SubtitleLine line;
  bool divider = false;  // every non-empty line but the first has one
  std::int64_t start_ms = 0;
  double zoom = 0;
  bool operator==(const LineBlocksProps&) const = default;
};

El TimelineLineBlocks(rx::Cx&, const LineBlocksProps& p) {
  const auto at = [&](std::int64_t t) { return static_cast<double>(t - p.start_ms) * p.zoom; };
  const auto& words = p.line.words;
  std::vector<El> out;
  // front() needs at least one word; render_subtitle_timeline makes no component for an empty
  // line.
  if (p.divider)
    out.push_back(el("div").cls("tl-cue-divider").key(fmt::format("cuediv-{}", p.index))
                      .style(px(at(static_cast<std::int64_t>(words.front().start_ms)))));
  const std::string li = std::to_string(p.index);
  for (std::size_t w = 0; w < words.size(); ++w) {
    const auto& word = words[w];
    const auto s = static_cast<std::int64_t>(word.start_ms);
    const auto e = static_cast<std::int64_t>(word.end_ms);
    const std::string wi = std::to_string(w);
    // A handle carries its edge, line and word, the values that a tl_commit message names.
    const auto handle = [&](const char* edge) {
      return el("div").cls(fmt::format("tl-handle {}", edge)).attr("data-edge", edge)
          .attr("data-line-idx", li).attr("data-word-idx", wi);
    };
    // A block is at least 2 px wide so that a short word can still be seen: 50 ms at zoom 0.01
    // would be only 0.5 px.
    out.push_back(
        el("div").cls(word.hidden ? "tl-word hidden" : "tl-word").key(fmt::format("w-{}-{}", p.index, w))
            .style(fmt::format("left: {:.0f}px; width: {:.0f}px;", at(s),
                               std::max(2.0, static_cast<double>(e - s) * p.zoom)))
            .attr("data-line-idx", li).attr("data-word-idx", wi)
            .attr("data-start-ms", std::to_string(s)).attr("data-end-ms", std::to_string(e))
            .children(handle("start"), el("span").cls("tl-word-text").text(word.text), handle("end")));
  }
  return rx::fragment(std::move(out));
}

}  // namespace

El render_subtitle_timeline(const rx::Signal<SubtitlesFile>& subtitles, const rx::Signal<double>& zoom) {
  const SubtitlesFile& file = subtitles.read();
  const auto domain = timeline_domain(file);
  if (!domain)
    return el("div").cls("subtitle-timeline empty")
        .text("No subtitles yet — generate or import a transcript first.");
  const double z = zoom.read();
  // The same text goes to the slider and to both data attributes, so they can't disagree about the
  // zoom.
  const std::string z_text = zoom_text(z);
  const std::string start_text = std::to_string(domain->start_ms);

  std::vector<El> strip;
  strip.push_back(el("div").cls("tl-playhead").style("left: 0px;"));
  strip.push_back(rx::component(TimelineRuler, RulerProps{domain->start_ms, domain->end_ms, z}, "TimelineRuler"));
  bool first_line = true;
  for (std::size_t l = 0; l < file.lines.size(); ++l) {
    // Skipped lines still count in l, which must remain the index in the file, since commits from
    // the page look up the line by it. first_line is cleared only after a line with words, so
    // empty lines at the top don't give the first visible one a divider.
    if (file.lines[l].words.empty()) continue;
    strip.push_back(rx::component(TimelineLineBlocks,
                                  LineBlocksProps{l, file.lines[l], !first_line, domain->start_ms, z},
                                  "TimelineLineBlocks")
                        .key(fmt::format("line-{}", l)));
    first_line = false;
  }

  // Takes the value only if the whole text is a finite number: "1.5" passes, while an empty text,
  // "1.5x" and "inf" leave the zoom as it was. The result is clamped before it is stored.
  auto on_zoom = [zoom](rx::Event& e) {
    char* end = nullptr;
    const double v = std::strtod(e.value.c_str(), &end);
    if (e.value.empty() || end != e.value.c_str() + e.value.size() || !std::isfinite(v)) return;
    zoom.set(clamp_timeline_zoom(v));
  };
  return el("div").cls("subtitle-timeline-shell").children(
      el("div").cls("tl-zoom-row").children(
          el("span").cls("tl-zoom-label").text("Zoom"),
          el("input").cls("tl-zoom-range").attr("type", "range").attr("min", "0.01").attr("max", "2")
              .attr("step", "0.01").value(z_text).on("input", on_zoom)),
      el("div").cls("subtitle-timeline").attr("data-domain-start-ms", start_text)
          .attr("data-px-per-ms", z_text)
          .child(el("div").cls("tl-strip")
                     .style(fmt::format("width: {:.0f}px;", timeline_strip_width(*domain, z)))
                     .attr("data-px-per-ms", z_text).attr("data-domain-start-ms", start_text)
                     .children_list(std::move(strip))));
}

El SubtitleTimeline(rx::Cx&, const SubtitleTimelineProps& p) {
  return render_subtitle_timeline(p.subtitles, p.zoom);
}

void use_subtitle_timeline(rx::Cx& cx, TimelineBridge bridge, rx::Signal<std::int64_t> position) {
  // The script and the bridge task start once and share this channel. The bridge passed on later
  // renders is not used, so what it holds must stay valid from the first.
  const rx::EvalHandle& channel = cx.once([&] {
    rx::EvalHandle page = cx.eval(timeline_script());
    cx.spawn(run_timeline_bridge(page, std::move(bridge)));
    return page;
  });
  // The position is read inside the effect, which ties the effect, not the component's render, to
  // its changes.
  cx.effect([channel, position] { push_playhead_ms(channel, position.read()); });
}

}  // namespace tv
