/*
 * Works out the labels and placement of the clip buttons, and turns checked paragraphs into the
 * same TranscriptSelection that a text selection gives. Paragraph ranges are half-open while a
 * selection's end_word is inclusive, so the conversion subtracts one and the label adds it back:
 * the range 10 to 15 becomes words 10 to 14, shown as 5 words.
 */
#include "ui/transcript/selection_actions.h"

#include <cmath>

#include <fmt/format.h>

namespace tv {
namespace {

constexpr float kButtonGap = 44.0f;
constexpr float kEdgeGap = 8.0f;
constexpr float kFallbackViewport = 800.0f;

// Catches what fmax and fmin let through: infinities, and a left edge computed from a NaN.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

bool selection_is_clip(const std::optional<TranscriptSelection>& selection) {
  return selection && selection->end_word >= selection->start_word && !selection->text.empty();
}

std::string floating_button_label(const TranscriptSelection& selection) {
  return fmt::format("Create clip ({} words)", selection.end_word - selection.start_word + 1);
}

std::string floating_button_style(const TranscriptSelection& s) {
  const float left = (s.bbox_left + s.bbox_right) * 0.5f;
  // A NaN height fails the comparison too, so it takes the fallback like zero or a negative one.
  const float vh = s.viewport_h > 0 ? s.viewport_h : kFallbackViewport;
  // fmax/fmin drop a NaN operand, so a box the page could not measure still
  // lands the button inside the viewport.
  const float room_below = std::fmax(vh - s.bbox_bottom, 0.0f);
  // In an 800 px viewport, a box from 500 to 540 has 260 px below it and 500 above, so the button
  // goes to 456. A box from 100 to 140 has more room below and gets 148.
  const float top = room_below <= s.bbox_top ? std::fmax(s.bbox_top - kButtonGap, kEdgeGap)
                                             : std::fmin(s.bbox_bottom + kEdgeGap, vh - kButtonGap);
  return fmt::format(
      "position: fixed; left: {}px; top: {}px; transform: translateX(-50%); z-index: 20;",
      finite_or_zero(left), finite_or_zero(top));
}

std::string paragraphs_button_label(std::size_t checked) {
  if (checked == 1) return "Create clip from 1 paragraph";
  return fmt::format("Create clip from {} paragraphs", checked);
}

std::optional<TranscriptSelection> checked_paragraphs_selection(const TranscriptDoc& doc,
                                                                const std::set<std::size_t>& checked) {
  if (checked.empty()) return std::nullopt;
  const auto ranges = paragraph_word_ranges(doc);
  const std::size_t low = *checked.begin();
  const std::size_t high = *checked.rbegin();
  // The set is ordered, so checking its highest index covers the lowest too.
  if (high >= ranges.size()) return std::nullopt;
  const std::size_t first = ranges[low].first;
  const std::size_t end = ranges[high].end;
  // Past this check end is at least 1, so end - 1 below cannot wrap around.
  if (end <= first) return std::nullopt;
  TranscriptSelection s;
  s.text = range_text(doc, {first, end});
  // A selection always carries text; words that are all empty make none.
  if (s.text.empty()) return std::nullopt;
  s.start_word = static_cast<std::int64_t>(first);
  s.end_word = static_cast<std::int64_t>(end - 1);
  s.start_ms = doc.words[first].s;
  s.end_ms = doc.words[end - 1].e;
  return s;
}

}  // namespace tv
