#pragma once
// Time: an injectable clock (wall and monotonic, with sleep), UTC text and
// civil-date arithmetic that works before 1970.

#include <chrono>
#include <cstdint>
#include <mutex>
#include <condition_variable>
#include <optional>
#include <string>
#include <string_view>

namespace base {

class Clock {
 public:
  virtual ~Clock() = default;
  // Wall-clock milliseconds since the Unix epoch.
  virtual std::int64_t now_unix_ms() = 0;
  // Monotonic milliseconds from an arbitrary origin.
  virtual std::int64_t mono_ms() = 0;
  virtual void sleep_ms(std::int64_t ms) = 0;

  std::int64_t now_unix_secs() { return now_unix_ms() / 1000; }
};

class SystemClock final : public Clock {
 public:
  std::int64_t now_unix_ms() override;
  std::int64_t mono_ms() override;
  void sleep_ms(std::int64_t ms) override;
};

// A clock that only moves when told. sleep_ms blocks until another thread
// advances past the wake time (so code under test never really waits).
class FakeClock final : public Clock {
 public:
  explicit FakeClock(std::int64_t unix_ms = 1'700'000'000'000, std::int64_t mono = 0);
  std::int64_t now_unix_ms() override;
  std::int64_t mono_ms() override;
  void sleep_ms(std::int64_t ms) override;

  void advance_ms(std::int64_t ms);
  void set_unix_ms(std::int64_t ms);
  // Number of threads blocked in sleep_ms right now.
  int sleepers();
  // Number of sleep_ms calls so far. A test that advances the clock waits for
  // this to grow to know that the woken thread has finished its turn and is
  // asleep again (sleepers() alone cannot tell "not yet woken" from "back").
  long sleep_calls();

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  std::int64_t unix_ms_;
  std::int64_t mono_ms_;
  int sleepers_ = 0;
  long sleep_calls_ = 0;
};

// The process clock: SystemClock unless a test installed another.
Clock& clock();
// Installs `c` as the process clock (nullptr restores the system clock).
void set_clock(Clock* c);

// "YYYY-MM-DDTHH:MM:SSZ" for whole seconds since the epoch (negative allowed).
std::string format_utc(std::int64_t unix_secs);
// Parses "YYYY-MM-DDTHH:MM:SSZ" (also with fractional seconds or a "+00:00"
// offset, and other offsets "+HH:MM"/"-HH:MM"). Nothing when malformed.
std::optional<std::int64_t> parse_utc(std::string_view text);

struct CivilDate {
  std::int64_t year;
  unsigned month;  // 1..12
  unsigned day;    // 1..31
};
// Days since 1970-01-01 <-> proleptic Gregorian date (any year).
std::int64_t days_from_civil(CivilDate d);
CivilDate civil_from_days(std::int64_t days);

}  // namespace base
