#pragma once
// The composer's time field: the datetime-local input and a calendar of the
// page's own beside it. The engine's own calendar opens on any click into
// the field and holds the keyboard until it is dismissed (the digits typed
// for the hour are lost) and takes the next click as a day; it is never
// opened. The calendar here opens from its button, leaves the keyboard to the
// field, and a click anywhere else closes it without choosing a day.

#include <optional>
#include <string>
#include <string_view>

#include "reactive/reactive.h"

namespace tv {

struct ScheduleFieldProps {
  rx::Signal<std::string> schedule_at;  // "YYYY-MM-DDTHH:MM[:SS]" local time, or empty
  std::string today;                    // "YYYY-MM-DD": the month shown for an empty field
  bool operator==(const ScheduleFieldProps&) const = default;
};
rx::El ScheduleField(rx::Cx& cx, const ScheduleFieldProps& props);

// `value` with its day replaced by `day` ("YYYY-MM-DD"); the time kept, or
// 09:00 when the value holds none.
std::string with_day(std::string_view value, std::string_view day);

}  // namespace tv
