// Post times and refresh stamps as the backend sends them: reading an
// instant, the local day and time of day of it, and the age of a stamp.
// Odd dates (month 13, far-out years, huge hours) neither wrap nor crash.
#include "app/social/analytics_figures.h"
#include "app/social/today_dates.h"
#include "fuzz/support/fuzz_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto text = tv::fuzz::text_of(data, size);
  if (auto secs = tv::parse_iso_datetime(text)) (void)tv::local_date_key(*secs);
  (void)tv::is_due_on("scheduled", text, "2026-05-27");
  const std::string time = tv::local_time_of_day(text);
  if (tv::parse_iso_datetime(text)) tv::fuzz::require(time.size() == 5 && time[2] == ':', "time of day");
  (void)tv::today_date_line(text);
  (void)tv::age_text(text, 1'700'000'000'000);
  return 0;
}
