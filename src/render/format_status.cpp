/*
 * Turns a render status into the row's text and its bar width through two independent switches on
 * the state, keeping nothing between calls.
 */
#include "render/format_status.h"

#include <algorithm>

#include <fmt/format.h>

namespace tv::render {

std::optional<std::string> status_label(const FormatRenderStatus& s) {
  using State = FormatRenderStatus::State;
  switch (s.state) {
    case State::Cutting:
      return "Cutting clip\u2026";
    case State::Overlay:
      if (s.total == 0) return "Rendering overlay\u2026";
      return fmt::format("Rendering overlay\u2026 {}/{} frames", s.done, s.total);
    case State::Merging:
      return "Merging\u2026";
    case State::CloudOnly:
      return "\u2601 Past render \u2014 not on this device";
    case State::Downloading:
      return "Downloading past render\u2026";
    case State::Failed:
      return "\u2717 " + s.text;
    case State::Interrupted:
      return "Interrupted \u2014 Render again";
    case State::Idle:
    case State::Done:
      break;
  }
  return std::nullopt;
}

std::optional<double> status_bar_percent(const FormatRenderStatus& s) {
  using State = FormatRenderStatus::State;
  switch (s.state) {
    case State::Cutting:
      return 4.0;
    case State::Overlay: {
      // With a zero total the division below would have no valid result; 8 is also where the scale
      // starts.
      if (s.total == 0) return 8.0;
      const double ratio =
          std::min(static_cast<double>(s.done) / static_cast<double>(s.total), 1.0);
      // Overlay moves the bar from 8 to 95, just under Merging's 96: 50 of 100 frames gives (0.435
      // + 0.08) * 100 = 51.5.
      return (ratio * 0.87 + 0.08) * 100.0;
    }
    case State::Merging:
      return 96.0;
    case State::Downloading:
      return 50.0;
    default:
      return std::nullopt;
  }
}

}  // namespace tv::render
