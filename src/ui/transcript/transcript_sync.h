#pragma once
// The transcript view's page script and the program's side of its channel:
// the playback time goes in as "time" commands (the spoken word is
// highlighted and kept in view), search commands highlight matches, and the
// page reports clicks on words as seeks and the user's selection as the
// passage a clip can be made from.

#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "base/json.h"
#include "clips/selection_clip.h"
#include "reactive/reactive.h"

namespace tv {

// Evaluated once per root, with a two-way channel.
extern const std::string_view TRANSCRIPT_SYNC_JS;

// What the page's messages act on.
struct TranscriptSyncTargets {
  // The player's seek wish, in ms.
  std::function<void(std::int64_t)> seek;
  // The passage selected in the transcript; none when nothing is.
  rx::Signal<std::optional<TranscriptSelection>> selection;
};

// One message from the script. Non-objects and unknown kinds are ignored; a
// seek needs an integer ms that fits 64 bits; every selection message writes
// the cell (none for an empty or inverted selection).
void handle_transcript_sync_message(const base::json::Json& message,
                                    const TranscriptSyncTargets& targets);

// Handles the script's messages until its channel closes.
rx::Task<void> transcript_sync_receiver(rx::EvalHandle script, TranscriptSyncTargets targets);

// {"cmd":"time","ms":...}: the position truncated toward zero, 0 for a
// position that is not a number, the integer limits beyond them.
base::json::Json transcript_time_command(double position_secs);

// Sends the time command when the script is up; nothing otherwise.
void send_transcript_time(const std::optional<rx::EvalHandle>& script, double position_secs);

// The root's hook: on the first render, evaluates the script, stores its
// handle in `script_cell` and starts the receiver. Afterwards one effect
// sends the position whenever it or the handle changes, another a "play"
// command each time `paused` turns false.
void use_transcript_sync(rx::Cx& cx, rx::Signal<std::optional<rx::EvalHandle>> script_cell,
                         rx::Signal<double> position_secs, rx::Signal<bool> paused,
                         TranscriptSyncTargets targets);

}  // namespace tv
