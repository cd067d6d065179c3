#pragma once
// The overlay page's editing gestures as the program receives them (from
// the preview's iframe through the relay, or from the player's overlay view)
// and what each changes in the clip's parameters.

#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/eval.h"
#include "ui/editor/editor_state.h"

namespace tv {

namespace overlay_message {
struct SubtitleDrag {
  float vertical_position = 0;
  bool operator==(const SubtitleDrag&) const = default;
};
struct SubtitleClick {
  bool operator==(const SubtitleClick&) const = default;
};
struct Move {
  bool watermark = false;
  std::string id;
  double x_pct = 0, y_pct = 0;
  bool operator==(const Move&) const = default;
};
struct Resize {
  bool watermark = false;
  std::string id;
  float font_size_ratio = 0;
  bool operator==(const Resize&) const = default;
};
struct OverlayClick {
  bool operator==(const OverlayClick&) const = default;
};
struct StageClick {
  bool operator==(const StageClick&) const = default;
};
}  // namespace overlay_message
using OverlayMessage =
    std::variant<overlay_message::SubtitleDrag, overlay_message::SubtitleClick, overlay_message::Move,
                 overlay_message::Resize, overlay_message::OverlayClick, overlay_message::StageClick>;

// Keyed by "type". Numbers of any JSON type are taken as they come (the page
// clamps them); a missing or non-numeric one, or one that is not finite in
// the precision it is stored in, drops the message.
std::optional<OverlayMessage> read_overlay_message(const base::json::Json& message);

// Clicks change the step; drags, moves and resizes change the format's slot
// (text overlays: the first with the id, in every format) and are saved,
// even when no text overlay matched. A stage click is not the stack's.
void apply_overlay_message(const OverlayMessage& m, const EditorState& state);

rx::Task<void> run_overlay_bridge(rx::EvalHandle channel, EditorState state);

}  // namespace tv
