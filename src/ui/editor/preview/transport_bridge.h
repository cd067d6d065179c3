#pragma once
// The preview transport's program side: what the page's transport script
// sends (scrub seeks, play toggles, arrow keys, diagnostics), read leniently
// and applied to the preview's state and the player.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/eval.h"

namespace tv {

namespace transport_message {
struct Diag {
  std::string msg;
  bool operator==(const Diag&) const = default;
};
struct ProgressSeek {
  std::int64_t src_ms = 0;
  bool operator==(const ProgressSeek&) const = default;
};
struct TogglePlay {
  bool operator==(const TogglePlay&) const = default;
};
struct ArrowSeek {
  std::int64_t dir = 0;
  bool operator==(const ArrowSeek&) const = default;
};
}  // namespace transport_message
using TransportMessage = std::variant<transport_message::Diag, transport_message::ProgressSeek,
                                      transport_message::TogglePlay, transport_message::ArrowSeek>;

// "diag" (a missing or non-string msg is ""), "progress_seek" only with a
// non-negative integer src_ms, "toggle_play", "arrow_seek" (dir an integer
// in the signed range, else 0); nothing for anything else.
std::optional<TransportMessage> read_transport_message(const base::json::Json& message);

// What the bridge does with each message; the preview fills them.
struct TransportActions {
  std::function<void(std::int64_t)> seek;  // the preview clamps into the clip
  std::function<void()> toggle_play;
  std::function<void(std::int64_t)> arrow_seek;
};

void apply_transport_message(const TransportMessage& m, const TransportActions& actions);
rx::Task<void> run_preview_bridge(rx::EvalHandle channel, TransportActions actions);

}  // namespace tv
