#pragma once
// The transcript view's page script and the program's side of its channel:
// the playback time goes in as "time" commands (the spoken word is
// highlighted and kept in view), search commands highlight matches, and the
// page reports clicks on words as seeks and the user's selection as the
// passage a clip can be made from.

#include <cstddef>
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

// The stretch of play, in ms, over which the page's highlight stays on one
// word: [from, to), unbounded on a side that is none. The page needs no time
// while the position stays inside it.
struct QuietSpan {
  std::optional<std::int64_t> from, to;
  bool contains(std::int64_t ms) const { return (!from || ms >= *from) && (!to || ms < *to); }
  bool operator==(const QuietSpan&) const = default;
};

// The page's ask to bring word `word` into view when it is not in the page
// (the view renders a window of its paragraphs); each ask has a new turn,
// so the same word asked again is brought back again.
struct TranscriptReveal {
  std::size_t word = 0;
  std::uint64_t turn = 0;  // 0: never asked
  bool operator==(const TranscriptReveal&) const = default;
};

// What the page's messages act on.
struct TranscriptSyncTargets {
  // The player's seek wish, in ms.
  std::function<void(std::int64_t)> seek = {};
  // The passage selected in the transcript; none when nothing is.
  rx::Signal<std::optional<TranscriptSelection>> selection = {};
  // The span the page reported last; none when it wants every time again.
  std::function<void(std::optional<QuietSpan>)> quiet = {};
  // A word the page must show and does not hold.
  std::function<void(std::size_t)> reveal = {};
};

// One message from the script. Non-objects and unknown kinds are ignored; a
// seek needs an integer ms that fits 64 bits; every selection message writes
// the cell (none for an empty or inverted selection). An "until" message
// with integer or null "from" and "to" is a quiet span; any other "until"
// asks for every time again. A "reveal" needs a word index that is a
// non-negative integer.
void handle_transcript_sync_message(const base::json::Json& message,
                                    const TranscriptSyncTargets& targets);

// Handles the script's messages until its channel closes.
rx::Task<void> transcript_sync_receiver(rx::EvalHandle script, TranscriptSyncTargets targets);

// {"cmd":"time","ms":...}: the position truncated toward zero, 0 for a
// position that is not a number, the integer limits beyond them.
base::json::Json transcript_time_command(double position_secs);

// Sends the time command when the script is up; nothing otherwise.
void send_transcript_time(const std::optional<rx::EvalHandle>& script, double position_secs);

// Whether the player's clock and seek fill, showing `shown`, move to
// `position` now rather than with the next change of the highlighted word:
// the position went back, or the clock's next second is 0.4 s behind or more.
bool shown_position_late(double shown, double position);

// The root's hook: on the first render, evaluates the script, stores its
// handle in `script_cell` and starts the receiver. Afterwards one effect
// sends the position whenever it or the handle changes and it has left the
// page's last quiet span (a span given up sends the position at once),
// another a "play" command each time `paused` turns false. `shown_secs`, when
// given, follows the position while playing only when a time goes to the
// page (the highlight moves) or the shown one is late, and at once while
// paused: the player's clock and fill then change in the same frame of the
// page as the highlighted word.
void use_transcript_sync(rx::Cx& cx, rx::Signal<std::optional<rx::EvalHandle>> script_cell,
                         rx::Signal<double> position_secs, rx::Signal<bool> paused,
                         TranscriptSyncTargets targets,
                         std::optional<rx::Signal<double>> shown_secs = std::nullopt);

}  // namespace tv
