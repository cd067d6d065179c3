/*
 * Applies the commands received from a channel to a player's shared control state. The loop visits
 * each command with a handler that stores the new value in PlayerControl, and the handler's result
 * decides whether the loop goes on. Seek, range and gaps each sit behind their own mutex, so no
 * method holds two of these locks at once.
 */
#include "native_player/player/commands.h"

#include <algorithm>
#include <string>

#include "base/log.h"

namespace tv::player {

// The result lies in 0.5 to 2.0: 3.0 becomes 2.0 and 0.1 becomes 0.5. NaN is caught first because
// std::clamp would pass it through.
float clamp_rate(float rate) {
  if (!(rate == rate)) return 1.0f;  // NaN
  return std::clamp(rate, 0.5f, 2.0f);
}

// Only the newest seek is kept: 1000 then 5000 before a take leaves just 5000.
void PlayerControl::set_seek(std::int64_t ms) {
  std::lock_guard lk(seek_mu_);
  seek_ = ms;
}

// Reads and clears under one lock, so a seek is taken once and one set meanwhile isn't wiped.
std::optional<std::int64_t> PlayerControl::take_seek() {
  std::lock_guard lk(seek_mu_);
  return std::exchange(seek_, std::nullopt);
}

bool PlayerControl::has_seek() {
  std::lock_guard lk(seek_mu_);
  return seek_.has_value();
}

std::optional<PlayRange> PlayerControl::range() {
  std::lock_guard lk(range_mu_);
  return range_;
}

void PlayerControl::set_range(PlayRange r) {
  std::lock_guard lk(range_mu_);
  range_ = r;
}

std::vector<Gap> PlayerControl::gaps() {
  std::lock_guard lk(gaps_mu_);
  return gaps_;
}

std::optional<Gap> PlayerControl::gap_at(std::int64_t ms) {
  std::lock_guard lk(gaps_mu_);
  // Copied while the lock is held, since replace_gaps can reassign the list as soon as it is
  // released.
  if (const Gap* g = find_gap_at(gaps_, ms)) return *g;
  return std::nullopt;
}

bool PlayerControl::replace_gaps(std::vector<Gap> cleaned) {
  {
    std::lock_guard lk(gaps_mu_);
    if (cleaned == gaps_) return false;
    gaps_ = std::move(cleaned);
  }
  // Raised after the new list is stored, so whoever sees the new number and then calls gaps() gets
  // this list or a later one. An equal list returns earlier and leaves the number alone.
  gaps_gen.fetch_add(1);
  return true;
}

void PlayerControl::set_pump_paused(bool p) {
  Pump* target = pump ? pump : audio_pump::get();
  if (target) target->paused.store(p, std::memory_order_relaxed);
}

std::vector<Gap> clean_gaps(std::vector<Gap> gaps) {
  // Equal starts keep their given order, and overlaps stay. For example [500,900), [300,300),
  // [100,200) becomes [100,200), [500,900).
  std::stable_sort(gaps.begin(), gaps.end(), [](const Gap& a, const Gap& b) { return a.start_ms < b.start_ms; });
  std::erase_if(gaps, [](const Gap& g) { return g.start_ms >= g.end_ms; });
  return gaps;
}

namespace {

std::string range_text(const std::optional<PlayRange>& r) {
  return r ? fmt::format("{}..{}", r->start_ms, r->end_ms) : std::string("none");
}

struct Handler {
  PlayerControl& c;
  bool operator()(const cmd::Play&) {
    base::diag("diag/cmd", "Cmd::Play");
    c.paused = false;
    c.set_pump_paused(false);
    return true;
  }
  bool operator()(const cmd::Pause&) {
    base::diag("diag/cmd", "Cmd::Pause");
    c.paused = true;
    c.set_pump_paused(true);
    return true;
  }
  bool operator()(const cmd::Seek& s) {
    base::diag("diag/scrub", "Cmd::Seek({}) — stashing into desired_seek", s.ms);
    c.set_seek(s.ms);
    return true;
  }
  bool operator()(const cmd::SetRange& r) {
    // An empty or reversed range is dropped: the earlier range stays and the loop goes on.
    if (r.start_ms >= r.end_ms) return true;
    base::diag("diag/range", "SetRange {}..{} (was {})", r.start_ms, r.end_ms, range_text(c.range()));
    c.set_range({r.start_ms, r.end_ms});
    return true;
  }
  bool operator()(const cmd::SetRate& r) {
    base::diag("diag/cmd", "Cmd::SetRate {}", r.rate);
    c.rate = clamp_rate(r.rate);
    return true;
  }
  bool operator()(const cmd::SetGaps& g) {
    base::diag("diag/cmd", "Cmd::SetGaps n={}", g.gaps.size());
    std::vector<Gap> cleaned = clean_gaps(g.gaps);
    if (!c.replace_gaps(cleaned)) return true;
    base::diag("diag/gaps", "set_gaps n={}", cleaned.size());
    for (std::size_t i = 0; i < cleaned.size() && i < 80; ++i) {
      base::diag("diag/gaps", "  #{} [{}..{}) len={}", i, cleaned[i].start_ms, cleaned[i].end_ms,
                 cleaned[i].end_ms - cleaned[i].start_ms);
    }
    return true;
  }
  bool operator()(const cmd::Stop&) { return false; }
};

}  // namespace

// GCC 12 warns that the gap list inside a received command may be used
// uninitialised when the variant is moved out of the channel; every
// alternative is constructed before the move, so the warning is spurious.
// (clang has no such warning and would report the unknown name.)
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
void command_loop(CommandChannel& commands, PlayerControl& control) {
  while (auto c = commands.recv()) {
    if (!std::visit(Handler{control}, *c)) break;
  }
  // Reached by Stop and by a receive that yields no command, so both ways out raise the flag.
  control.stop = true;
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

}  // namespace tv::player
