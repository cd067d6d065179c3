/*
 * Shows a date and time input with a calendar of its own for choosing the day. The text in
 * `schedule_at` is the single source: typing replaces it, and a click on a day rewrites only its
 * date part through with_day. The month on view is separate state, set from that text when the
 * calendar opens and then moved by the arrows without touching the value. Dates are handled as day
 * counts, from which day_grid lays out the weeks.
 */
#include "ui/social/composer/schedule_field.h"

#include <array>
#include <charconv>
#include <memory>
#include <utility>

#include <fmt/format.h>

#include "base/clock.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

struct Month {
  std::int64_t year = 1970;
  unsigned month = 1;
  bool operator==(const Month&) const = default;
};

// Reads the date at the start of a text such as "2025-03-14T18:30" and ignores what follows. Days
// up to 31 pass in any month, which is enough for month_of, as it uses only the year and month.
std::optional<base::CivilDate> day_of(std::string_view text) {
  if (text.size() < 10 || text[4] != '-' || text[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t at, std::size_t n) -> std::optional<unsigned> {
    unsigned v = 0;
    const auto [end, ec] = std::from_chars(text.data() + at, text.data() + at + n, v);
    // Parsing must use up the whole field: "2a" in the month's place stops after one digit and is
    // rejected.
    if (ec != std::errc() || end != text.data() + at + n) return std::nullopt;
    return v;
  };
  const auto y = number(0, 4), m = number(5, 2), d = number(8, 2);
  if (!y || !m || !d || *m < 1 || *m > 12 || *d < 1 || *d > 31) return std::nullopt;
  return base::CivilDate{*y, *m, *d};
}

// An empty or half-typed value falls back to today's month, and an unreadable `today` to January
// 1970, so the month is always from 1 to 12.
Month month_of(std::string_view value, std::string_view today) {
  if (auto d = day_of(value)) return {d->year, d->month};
  if (auto d = day_of(today)) return {d->year, d->month};
  return {};
}

Month step(Month m, int by) {
  // Counts months from year 0, so that year changes need no special case. December 2024 plus one
  // is 24288 + 11 + 1 = 24300, which gives year 2025 and remainder 0, January; one back from there
  // is 24299, remainder 11, December 2024.
  const std::int64_t index = m.year * 12 + (m.month - 1) + by;
  return {index / 12, static_cast<unsigned>(index % 12) + 1};
}

constexpr std::array<const char*, 12> kMonthNames = {"January", "February", "March",     "April",
                                                     "May",     "June",     "July",      "August",
                                                     "September", "October", "November", "December"};

// The month's days in weeks from Monday; blanks before the first.
El day_grid(Month shown, std::string_view chosen, const rx::Signal<std::string>& at,
            const rx::Signal<bool>& open) {
  const std::int64_t first = base::days_from_civil({shown.year, shown.month, 1});
  // The first day of the following month is the exclusive end, so month lengths and leap years
  // need no table.
  const std::int64_t next = base::days_from_civil({step(shown, 1).year, step(shown, 1).month, 1});
  // 1970-01-01 was a Thursday: Monday is 0.
  const int lead = static_cast<int>(((first % 7) + 7 + 3) % 7);
  El grid = el("div").cls("posts-calendar-grid");
  for (const char* name : {"Mo", "Tu", "We", "Th", "Fr", "Sa", "Su"})
    grid.child(el("span").cls("posts-calendar-weekday").text(name));
  for (int i = 0; i < lead; ++i) grid.child(el("span").cls("posts-calendar-blank"));
  for (std::int64_t d = first; d < next; ++d) {
    const base::CivilDate c = base::civil_from_days(d);
    // Padded with zeros to match the value's own form, since the chosen day is found by comparing
    // the start of the text.
    const std::string day = fmt::format("{:04}-{:02}-{:02}", c.year, c.month, c.day);
    grid.child(el("button")
                   .attr("type", "button")
                   .cls(chosen.starts_with(day) ? "posts-calendar-day chosen" : "posts-calendar-day")
                   .attr("data-day", day)
                   .text(std::to_string(c.day))
                   .on("click", [at, open, day](Event&) {
                     // Uses the value at the time of the click, so a time typed since the grid was
                     // drawn is kept.
                     at.set(with_day(at.peek(), day));
                     open.set(false);
                   }));
  }
  return grid;
}

}  // namespace

// Keeps everything from the "T" on: "2025-03-14T18:30" with day "2025-03-20" becomes
// "2025-03-20T18:30". A value without a time part, an empty one included, gets nine o'clock.
std::string with_day(std::string_view value, std::string_view day) {
  if (value.size() > 10 && value[10] == 'T') return std::string(day) + std::string(value.substr(10));
  return std::string(day) + "T09:00";
}

El ScheduleField(rx::Cx& cx, const ScheduleFieldProps& p) {
  auto open = cx.signal<bool>(false);
  auto shown = cx.signal<Month>(Month{});
  // Set by a press inside the field or its calendar, which the document's
  // handler, reached after the element's, then does not take as outside.
  auto inside = cx.cell<bool>(false);
  cx.on_document("mousedown", [open, inside](Event&) {
    // Reading the mark also clears it, so it covers one press only and the next one outside closes
    // the calendar.
    if (std::exchange(*inside, false)) return;
    if (open.peek()) open.set(false);  // outside: closed, no day chosen
  });
  const auto mark_inside = [inside](Event&) { *inside = true; };
  const std::string& value = p.schedule_at.read();
  const bool is_open = open.read();

  // The calendar is added as a child of this element, so its one mousedown handler also marks
  // presses on days and arrows.
  El field = el("div").cls("posts-datetime-field").on("mousedown", mark_inside).children(
      el("input")
          .cls("posts-datetime")
          .attr("type", "datetime-local")
          .value(value)
          .on("input", [at = p.schedule_at](Event& e) { at.set(e.value); })
          // The click's default action is the engine's own calendar.
          .on("click", [](Event&) {}, rx::kPreventDefault),
      el("button")
          .attr("type", "button")
          .cls(is_open ? "posts-calendar-toggle open" : "posts-calendar-toggle")
          .attr("title", "Pick a day")
          .attr("aria-label", "Pick a day")
          .text("\U0001F4C5")
          .on("click", [open, shown, at = p.schedule_at, today = p.today](Event&) {
            // The month is chosen only on opening, so each opening starts at the value's month,
            // wherever the arrows had led before.
            if (!open.peek()) shown.set(month_of(at.peek(), today));
            open.set(!open.peek());
          }));
  if (is_open) {
    const Month m = shown.read();
    field.child(el("div").cls("posts-calendar").children(
        el("div").cls("posts-calendar-head").children(
            el("button").attr("type", "button").cls("posts-calendar-prev").attr("title", "Previous month")
                .text("\u2039").on("click", [shown](Event&) { shown.set(step(shown.peek(), -1)); }),
            el("span").cls("posts-calendar-month").text(fmt::format("{} {}", kMonthNames[m.month - 1], m.year)),
            el("button").attr("type", "button").cls("posts-calendar-next").attr("title", "Next month")
                .text("\u203A").on("click", [shown](Event&) { shown.set(step(shown.peek(), 1)); })),
        day_grid(m, value, p.schedule_at, open)));
  }
  return field;
}

}  // namespace tv
