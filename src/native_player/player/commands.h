#pragma once
// A built player's commands and the control state they change. The command
// thread turns each command into a change of PlayerControl; the decode and
// present threads read it, so a command never waits for decoding.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <variant>
#include <vector>

#include "base/channel.h"
#include "native_player/audio/pump.h"

namespace tv::player {

namespace cmd {
struct Play {};
struct Pause {};
struct Seek {
  std::int64_t ms = 0;
};
struct SetRange {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
};
struct SetRate {
  float rate = 1.0f;
};
struct SetGaps {
  std::vector<Gap> gaps;
};
struct Stop {};
}  // namespace cmd

using Cmd = std::variant<cmd::Play, cmd::Pause, cmd::Seek, cmd::SetRange, cmd::SetRate, cmd::SetGaps, cmd::Stop>;

struct PlayRange {
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  bool operator==(const PlayRange&) const = default;
};

// The rate every part of the player uses: the tempo filter, the clock's
// speed and the pump all see the same value, so picture and sound agree.
float clamp_rate(float rate);

struct PlayerControl {
  std::atomic<bool> paused{true};
  std::atomic<bool> stop{false};
  std::atomic<float> rate{1.0f};
  std::atomic<std::uint64_t> gaps_gen{0};
  std::atomic<std::uint64_t> seek_gen{0};

  // The pump whose paused flag Play and Pause move (the process pump when
  // null at use).
  Pump* pump = nullptr;

  // Single slots: a newer value replaces one not taken yet.
  void set_seek(std::int64_t ms);
  std::optional<std::int64_t> take_seek();
  bool has_seek();
  std::optional<PlayRange> range();
  void set_range(PlayRange r);
  std::vector<Gap> gaps();
  // The first gap holding ms (the list is sorted by start).
  std::optional<Gap> gap_at(std::int64_t ms);
  // Stores a cleaned list; true when it differed from the stored one.
  bool replace_gaps(std::vector<Gap> cleaned);
  void set_pump_paused(bool p);

 private:
  std::mutex seek_mu_;
  std::optional<std::int64_t> seek_;
  std::mutex range_mu_;
  std::optional<PlayRange> range_;
  std::mutex gaps_mu_;
  std::vector<Gap> gaps_;
};

using CommandChannel = base::Channel<Cmd>;

// The command thread's body: runs until Stop, or until the channel is closed
// and drained (the player's sender was dropped), then sets `stop`.
void command_loop(CommandChannel& commands, PlayerControl& control);

// Sorts by start (stable) and drops pairs whose start is not below their end.
std::vector<Gap> clean_gaps(std::vector<Gap> gaps);

}  // namespace tv::player
