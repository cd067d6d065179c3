/*
 * Converts stored word times into strip geometry and ruler marks, and writes dragged edges back
 * into the subtitle file. Stored times are unsigned, so they pass through ms() into capped signed
 * values for the arithmetic, and edits return through stored(). A domain taken from the file feeds
 * the width and tick functions, whose ticks are then thinned into labels. Nothing here keeps state
 * between calls; retime_word_edge changes only the file it is handed.
 */
#include "ui/editor/timeline/timeline_model.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>

#include <fmt/format.h>

namespace tv {

namespace {

constexpr std::array<std::int64_t, 14> kTickStepsMs = {
    100, 200, 250, 500, 1000, 2000, 5000, 10000, 15000, 30000, 60000, 120000, 300000, 600000};

// Far beyond any video (about 36 million years), yet sums of two never overflow.
constexpr std::int64_t kLatestMs = std::numeric_limits<std::int64_t>::max() / 4;
// A damaged file's absurd times must not make an absurd ruler.
constexpr std::size_t kMostTicks = 20000;

// The cap is applied while the value is still unsigned, so a huge stored time cannot turn negative
// in the cast.
std::int64_t ms(std::uint64_t v) {
  return static_cast<std::int64_t>(std::min<std::uint64_t>(v, kLatestMs));
}
// Negative results become 0 before the cast; otherwise -20 would wrap to an enormous unsigned
// time.
std::uint64_t stored(std::int64_t v) { return static_cast<std::uint64_t>(std::max<std::int64_t>(0, v)); }

}  // namespace

// Looks only at each line's first and last word, so it relies on the words within a line being in
// time order. The lines themselves may come in any order.
std::optional<TimelineDomain> timeline_domain(const SubtitlesFile& file) {
  std::optional<TimelineDomain> d;
  for (const auto& line : file.lines) {
    if (line.words.empty()) continue;
    const std::int64_t s = ms(line.words.front().start_ms);
    const std::int64_t e = ms(line.words.back().end_ms);
    if (!d) d = TimelineDomain{s, e};
    d->start_ms = std::min(d->start_ms, s);
    d->end_ms = std::max(d->end_ms, e);
  }
  return d;
}

double timeline_strip_width(TimelineDomain domain, double zoom) {
  const double span = static_cast<double>(std::max<std::int64_t>(1, domain.end_ms - domain.start_ms));
  return std::max(1.0, span * zoom);
}

// At zoom 0.4, 80 px cover 200 ms and the step is 200; at the minimum zoom 0.01 they cover 8000 ms
// and the step is 10000. Zooms within the clamped range therefore find a step in the table and
// never reach the fallback.
std::int64_t timeline_tick_step_ms(double zoom) {
  const double wanted = std::max(1.0, 80.0 / zoom);
  for (std::int64_t step : kTickStepsMs)
    if (static_cast<double>(step) >= wanted) return step;
  return 60000;
}

std::vector<std::int64_t> timeline_ticks(TimelineDomain domain, double zoom) {
  const std::int64_t step = timeline_tick_step_ms(zoom);
  std::vector<std::int64_t> out;
  // The first multiple of the step at or after the start.
  std::int64_t t = domain.start_ms / step * step;
  // Integer division rounds towards zero: a start of 1300 with step 500 gives 1000, which lies
  // before the domain, so one step is added to reach 1500.
  if (t < domain.start_ms) t += step;
  for (; t <= domain.end_ms && out.size() < kMostTicks; t += step) out.push_back(t);
  return out;
}

// The seconds are what remains after whole minutes: 65000 gives m = 1 and s = 65 - 60 = 5, hence
// "1:05".
std::string timeline_tick_label(std::int64_t t) {
  const std::int64_t m = t / 60000;
  const std::int64_t s = t / 1000 - 60 * m;
  if (t >= 60000 || t <= -60000) return fmt::format("{}:{:02}", m, s);
  return fmt::format("{}s", s);
}

std::vector<std::pair<std::int64_t, std::string>> timeline_tick_labels(const std::vector<std::int64_t>& ticks) {
  std::vector<std::pair<std::int64_t, std::string>> out;
  for (std::int64_t t : ticks) {
    std::string label = timeline_tick_label(t);
    if (out.empty() || out.back().second != label) out.emplace_back(t, std::move(label));
  }
  return out;
}

double clamp_timeline_zoom(double zoom) {
  // The argument order matters for NaN: every comparison with it is false, so the inner max yields
  // the minimum zoom.
  return std::min(kTimelineMaxZoom, std::max(kTimelineMinZoom, zoom));
}

double timeline_zoom_after_pinch(double zoom, double delta_y) {
  if (delta_y == 0 || !std::isfinite(delta_y)) return zoom;
  // The exponential makes equal pinches scale by equal factors: a delta of 100 multiplies the zoom
  // by about 0.37, and -100 undoes it unless a limit was hit.
  return clamp_timeline_zoom(std::exp(-0.01 * delta_y) * zoom);
}

std::optional<WordEdge> parse_word_edge(std::string_view edge) {
  if (edge == "start") return WordEdge::Start;
  if (edge == "end") return WordEdge::End;
  return std::nullopt;
}

bool retime_word_edge(SubtitlesFile& file, std::size_t line, std::size_t word, WordEdge edge,
                      std::int64_t new_ms) {
  new_ms = std::clamp<std::int64_t>(new_ms, -kLatestMs, kLatestMs);
  if (line >= file.lines.size() || word >= file.lines[line].words.size()) return false;
  struct Entry {
    std::size_t line, word;
    std::int64_t start, end;
  };
  std::vector<Entry> all;
  for (std::size_t l = 0; l < file.lines.size(); ++l)
    for (std::size_t w = 0; w < file.lines[l].words.size(); ++w) {
      const auto& x = file.lines[l].words[w];
      all.push_back({l, w, ms(x.start_ms), ms(x.end_ms)});
    }
  // Neighbours are found by start time across all lines, not by position in the file. The stable
  // sort keeps file order for words that start together, so the result is repeatable.
  std::stable_sort(all.begin(), all.end(), [](const Entry& a, const Entry& b) { return a.start < b.start; });
  // The index check above guarantees a match, so the iterator can be dereferenced without testing
  // for the end.
  const auto at = std::find_if(all.begin(), all.end(),
                               [&](const Entry& e) { return e.line == line && e.word == word; });
  const std::int64_t prev_end = at == all.begin() ? std::numeric_limits<std::int64_t>::min() : (at - 1)->end;
  const std::int64_t next_start =
      at + 1 == all.end() ? std::numeric_limits<std::int64_t>::max() : (at + 1)->start;
  SubtitleWord& target = file.lines[line].words[word];
  const SubtitleWord before = target;
  if (edge == WordEdge::End) {
    // For a word at 1000–1400 whose successor starts at 1500, a drag to 1800 stops at 1500. If the
    // successor starts at 1020, the minimum length prevails and the end becomes 1050, overlapping
    // it.
    target.end_ms = stored(std::max(at->start + kTimelineMinWordMs, std::min(next_start, new_ms)));
  } else {
    target.start_ms = stored(std::min(at->end - kTimelineMinWordMs, std::max(prev_end, new_ms)));
  }
  return !(target == before);
}

}  // namespace tv
