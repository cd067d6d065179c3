#pragma once
// The program's side of the timeline script's channel: the page's messages
// read leniently, the commits re-clamped and saved to the file of the
// language being edited, seeks and pinches; and the playhead position pushed
// to the page when it moves.

#include <cstddef>
#include <cstdint>
#include <string>
#include <variant>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/eval.h"
#include "reactive/signal.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"
#include "ui/editor/timeline/timeline_model.h"

namespace tv {

struct TimelineCommit {
  std::size_t line = 0;
  std::size_t word = 0;
  std::string edge;
  std::int64_t new_ms = 0;
};
struct TimelineSeek {
  std::int64_t src_ms = 0;
};
struct TimelinePinch {
  double delta_y = 0;
};
// Nothing: not an object, an unknown kind, or fields the kind cannot use.
using TimelineMessage = std::variant<std::monostate, TimelineCommit, TimelineSeek, TimelinePinch>;
TimelineMessage read_timeline_message(const base::json::Json& message);

struct TimelineBridge {
  rx::Signal<double> zoom;
  SubtitleEditTarget target;
};
void apply_timeline_message(const TimelineBridge& bridge, const TimelineMessage& message);

// Until the channel closes ("[tl-drag] recv err: ..." then).
rx::Task<void> run_timeline_bridge(rx::EvalHandle channel, TimelineBridge bridge);
// {"kind":"src_ms","v": ms}: where the page draws the playhead.
void push_playhead_ms(const rx::EvalHandle& channel, std::int64_t ms);

}  // namespace tv
