#pragma once
// OverlayData: the record the overlay page draws from, in one output format.
// Built from a clip's parameters and subtitle lines; the caller sets the page
// clock's fields (gaps, debug flag, clip end) afterwards.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "clips/clip_params.h"
#include "clips/subtitles_file.h"

namespace tv::render {

struct OverlayWord {
  std::string text;
  std::int64_t start_ms = 0;  // on the page clock
  std::int64_t end_ms = 0;
  bool hidden = false;

  bool operator==(const OverlayWord&) const = default;
};

struct OverlayLine {
  std::vector<OverlayWord> words;

  bool operator==(const OverlayLine&) const = default;
};

struct OverlayData {
  // Of these only 23 keys reach the page: custom_style_id, background_mode and
  // line_exit are left out.
  SubtitleParams subtitle;
  Watermark watermark;
  std::vector<TextOverlay> text_overlays;
  std::vector<OverlayLine> lines;
  std::vector<std::pair<std::uint64_t, std::uint64_t>> gaps_ms;  // left out when empty
  bool debug_timing = false;
  OutroSpec outro;
  std::int64_t clip_end_ms = 0;
};

// The slot of `params.format` with every line and word as stored (hidden
// words included); no gaps, debug off, clip end 0.
OverlayData build_overlay_data(const ClipParameters& params,
                               const std::vector<SubtitleLine>& lines);

// Compact JSON in the page's key order.
std::string serialize_overlay_data(const OverlayData& data);

}  // namespace tv::render
