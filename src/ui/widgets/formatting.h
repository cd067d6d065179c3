#pragma once
// Texts shared by the library screens: clock durations, byte sizes, the
// whole-number percent of a fraction and the lists' count labels.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace tv {

// "m:ss" below an hour, "h:mm:ss" from an hour on; "0:00" for NaN, the
// infinities and negative values.
std::string format_duration(double seconds);
// The same for a count of milliseconds, cut to whole seconds: the editor's
// clip lengths and playback positions.
std::string format_duration_ms(std::int64_t ms);

// "1023 B", "2 KB", "1.5 MB", "1.00 GB" (steps of 1024).
std::string format_byte_size(std::uint64_t bytes);

// f × 100 to the nearest integer (halves away from zero), saturated to the
// 32-bit range; NaN gives 0.
std::int32_t fraction_percent(double fraction);
// a / b as a percent; 0 when b is 0.
std::int32_t ratio_percent(std::uint64_t a, std::uint64_t b);

// A list footer's count: "1 Clip", "12 Clips", "0 Videos".
std::string count_label(std::size_t n, std::string_view one, std::string_view many);

}  // namespace tv
