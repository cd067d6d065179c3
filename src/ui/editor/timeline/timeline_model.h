#pragma once
// The subtitle timeline's geometry and its edits: where words sit on the
// strip at a zoom, the ruler's ticks, and a dragged edge re-clamped against
// the program's own view of the neighbours.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "clips/subtitles_file.h"

namespace tv {

inline constexpr double kTimelineMinZoom = 0.01;  // pixels per millisecond
inline constexpr double kTimelineMaxZoom = 2.0;
inline constexpr double kTimelineStartZoom = 0.4;
// A word is never dragged shorter than this; it wins over the neighbour bound.
inline constexpr std::int64_t kTimelineMinWordMs = 50;

// From the earliest first-word start to the latest last-word end over the
// lines that have words; nothing when none has.
struct TimelineDomain {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};
std::optional<TimelineDomain> timeline_domain(const SubtitlesFile& file);

// max(1, max(1, end - start) × zoom) pixels.
double timeline_strip_width(TimelineDomain domain, double zoom);
// The ruler's step: the first step not below what 80 px cover.
std::int64_t timeline_tick_step_ms(double zoom);
// Every multiple of the step from the domain's start to its end, both included.
std::vector<std::int64_t> timeline_ticks(TimelineDomain domain, double zoom);
// "45s", or "1:05" from a minute on.
std::string timeline_tick_label(std::int64_t ms);
// The labelled ticks: where a tick's label is the one before it ("1s" at
// 1000, 1200, … 1800 ms), only the first of the run carries it.
std::vector<std::pair<std::int64_t, std::string>> timeline_tick_labels(const std::vector<std::int64_t>& ticks);

double clamp_timeline_zoom(double zoom);
// A pinch: positive deltas zoom out, negative in; 0 changes nothing.
double timeline_zoom_after_pinch(double zoom, double delta_y);

enum class WordEdge { Start, End };
std::optional<WordEdge> parse_word_edge(std::string_view edge);

// Moves one edge of word (line, word) to `new_ms`, bounded by the word before
// and after it in time order (all lines) and by the 50 ms minimum, which wins;
// never before 0. False when the indices are stale or nothing moved.
bool retime_word_edge(SubtitlesFile& file, std::size_t line, std::size_t word, WordEdge edge,
                      std::int64_t new_ms);

}  // namespace tv
