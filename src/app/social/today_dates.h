#pragma once
// The small computations behind the Today page: the local date and its line,
// the world clocks, reading post times, today's filter and the random pick of
// suggestions. Each reads the process clock (base::clock()) afresh.
//
// Every offset is the one in force at the instant it is applied to: the local
// one from the C library's conversion of that instant, the other places' from
// the time-zone database. A post at 09:00 next week shows 09:00 even when the
// clocks change in between.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct WorldClock {
  std::string name;
  std::string time;  // "HH:MM", 24-hour
  std::int32_t day_shift = 0;  // that place's calendar day minus the local one
  bool is_day = false;         // the place's hour is 6 to 17
  bool operator==(const WorldClock&) const = default;
};

// "YYYY-MM-DD" of the local date now.
std::string today_key();
// "May 27, 2026" for "2026-05-27"; the key's pieces as they are when it is
// not one.
std::string today_date_line(std::string_view key);

// Local, Beijing, Paris, New York and San Francisco, now.
std::vector<WorldClock> world_clocks();

// The instant an ISO-8601 date-time with an offset denotes ("2026-05-27T10:00:00Z",
// "2026-05-27 12:00+02:00"); nothing for a text without offset or with a bad
// number. Month and day are not range-checked; sums saturate.
std::optional<std::int64_t> parse_iso_datetime(std::string_view text);

// "YYYY-MM-DD" of the local date at `unix_secs`.
std::string local_date_key(std::int64_t unix_secs);

// Whether a queued post with this status and time is due on the local date
// `key`: it is waiting ("scheduled" or "publishing") and its time reads.
bool is_due_on(std::string_view status, std::string_view scheduled_at, std::string_view key);

// The local "HH:MM" of a post time; the text unchanged when it does not read.
std::string local_time_of_day(std::string_view scheduled_at);

// Up to three of `n` indices in a shuffled order, drawn from `seed`.
std::vector<std::size_t> pick_three_indices(std::size_t n, std::uint64_t seed);
// A fresh seed from the sub-second part of the clock.
std::uint64_t shuffle_seed();

template <class T>
std::vector<T> pick_three_shuffled(const std::vector<T>& items, std::uint64_t seed = shuffle_seed()) {
  std::vector<T> out;
  for (std::size_t i : pick_three_indices(items.size(), seed)) out.push_back(items[i]);
  return out;
}

}  // namespace tv
