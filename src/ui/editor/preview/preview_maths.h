#pragma once
// The preview's arithmetic, kept apart from the component: the format's look,
// the crop centres handed to the player, the scrub bar's effective time with
// silences skipped, the time texts, the gaps, the speed cycle and the gain.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_params.h"
#include "native_player/audio/pump.h"
#include "native_player/state/desired_state.h"
#include "render/segments.h"

namespace tv {

struct FormatLook {
  const char* stage_class;
  const char* crop_aspect_css;  // "9 / 16"
  std::optional<float> player_aspect;
  const char* label;
};
const FormatLook& format_look(ExportFormat f);

// One centre per scene segment for the cropped formats, by the export's own
// rule (override x, else the face, else the middle), so the preview frames
// what the export cuts; none for Horizontal.
std::vector<player::CropCenterSegment> preview_crop_centres(ExportFormat f,
                                                            const std::vector<render::SceneSegment>& scenes,
                                                            const ClipParameters& params);

struct ScrubValues {
  std::int64_t duration_ms = 1;
  std::int64_t position_ms = 0;
  double pct = 0;
};
// `kept` empty: plain source time over (start, end + outro); else the kept
// time before `cur` over the kept spans plus the outro.
ScrubValues scrub_values(const std::vector<render::KeptSegment>& kept, std::int64_t start,
                         std::int64_t end, std::int64_t outro_ms, std::int64_t cur);

// What the bar shows while the clip plays: the position in whole quarter
// seconds (the clock's whole seconds among them) unless it has reached the
// end. Each change of the bar is a frame of the whole page, and the position
// changes with every picture.
ScrubValues scrub_values_while_playing(const ScrubValues& exact);

// "[[1200,5400],[6100,9800]]", "[]".
std::string kept_spans_json(const std::vector<render::KeptSegment>& kept);
// The shortest text that reads back as the same double: "1.25", "47.61904761904761".
std::string shortest_double(double v);

// The window's spans outside the kept ones, in order.
std::vector<player::Gap> preview_gaps(const std::vector<render::KeptSegment>& kept, std::int64_t start,
                                      std::int64_t end);

// 1 → 1.25 → 1.5 → 1.75 → 2 → 1; anything unexpected → 1.
double next_playback_rate(double rate);

// The clip's volume, faded out over the last 600 ms before the end and
// silent under the outro; within 0..4.
float preview_gain(double volume, std::int64_t outro_ms, std::int64_t end, std::int64_t cur);

// A seek of the preview kept inside the clip's window.
std::int64_t clamp_into_window(std::int64_t ms, std::int64_t start, std::int64_t end);

}  // namespace tv
