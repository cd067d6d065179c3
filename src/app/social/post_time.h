#pragma once
// The display text of a queued post's or draft's time, in the machine's
// local time zone.

#include <string>
#include <string_view>

namespace tv {

// "2025-03-07T14:05:00Z" in a zone one hour ahead reads "Fri 07 Mar · 15:05".
// The offset may be "Z", "+HHMM" or "+HH:MM". Text that does not read as a
// time with seconds and an offset comes back with "T" as a space, cut to 16
// characters ("2025-03-07 14:05"). Never fails.
std::string format_post_time(std::string_view iso);

// The first step of the above, exposed for tests: "Z" becomes "+0000" and a
// final "+HH:MM" or "-HH:MM" loses its colon.
std::string normalise_post_time(std::string_view iso);

}  // namespace tv
