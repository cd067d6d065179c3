#pragma once
// Diagnostics: plain lines on stderr that start with a bracketed tag naming the
// module or job ("[render] cut failed: ..."). No levels, no timestamps.

#include <functional>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace base {

// Writes "[tag] text\n" to the diagnostic sink (stderr unless replaced).
void diag_line(std::string_view tag, std::string_view text);

template <class... Args>
void diag(std::string_view tag, fmt::format_string<Args...> f, Args&&... args) {
  diag_line(tag, fmt::format(f, std::forward<Args>(args)...));
}

// Writes a line exactly as given (it already carries its tag).
void diag_raw(std::string_view line);

// Replaces the sink for every following line (tests capture lines with it);
// an empty function restores stderr. Returns the previous sink.
using DiagSink = std::function<void(std::string_view line)>;
DiagSink set_diag_sink(DiagSink sink);

}  // namespace base
