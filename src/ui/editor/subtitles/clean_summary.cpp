/*
 * Pairs the words of two subtitle files by their start and end times and counts the newly hidden
 * and the fixed ones.
 */
#include "ui/editor/subtitles/clean_summary.h"

#include <deque>
#include <map>
#include <utility>

#include <fmt/format.h>

namespace tv {

namespace {

std::string words(int n) { return fmt::format("{} word{}", n, n == 1 ? "" : "s"); }

}  // namespace

std::string clean_summary(const SubtitlesFile& before, const SubtitlesFile& after) {
  // A clean keeps every word's timing: a word is known again by its times,
  // the same times taken in order.
  std::map<std::pair<std::uint64_t, std::uint64_t>, std::deque<const SubtitleWord*>> by_time;
  for (const auto& line : before.lines)
    for (const auto& w : line.words) by_time[{w.start_ms, w.end_ms}].push_back(&w);
  int hid = 0, fixed = 0;
  for (const auto& line : after.lines)
    for (const auto& w : line.words) {
      // Unknown times get an empty queue here, which means no earlier word. Two words at 100 to
      // 200 pair up first with first, second with second.
      auto& same = by_time[{w.start_ms, w.end_ms}];
      const SubtitleWord* was = same.empty() ? nullptr : same.front();
      if (was) same.pop_front();
      // A word hidden both before and after counts as neither, even if its text changed.
      if (w.hidden && !(was && was->hidden))
        ++hid;
      else if (!w.hidden && (!was || was->hidden || was->text != w.text))
        ++fixed;
    }
  if (hid && fixed) return fmt::format("Clean hid {} and fixed {}.", words(hid), fixed);
  if (hid) return fmt::format("Clean hid {}.", words(hid));
  if (fixed) return fmt::format("Clean fixed {}.", words(fixed));
  return "Clean changed no word.";
}

}  // namespace tv
