#include "native_player/reconcile/caption_marks.h"

#include <algorithm>
#include <string>

namespace tv::player {

namespace {

using base::json::Json;

const Json* member(const Json& j, const char* key) {
  if (!j.is_object()) return nullptr;
  auto it = j.find(key);
  return it == j.end() ? nullptr : &*it;
}

double number(const Json* j, double fallback) {
  return j && j->is_number() ? j->get<double>() : fallback;
}

std::string text(const Json* j) { return j && j->is_string() ? j->get<std::string>() : std::string(); }

// JavaScript's truth of a value, as the page reads its flags.
bool truthy(const Json* j) {
  if (!j || j->is_null()) return false;
  if (j->is_boolean()) return j->get<bool>();
  if (j->is_number()) {
    const double v = j->get<double>();
    return v == v && v != 0;
  }
  if (j->is_string()) return !j->get_ref<const std::string&>().empty();
  return true;
}

// The longest entrance of a line of n shown words; the page animates
// 'fade-in' and 'pop' for 300 ms, 'zoom-irregular' 350, 'fade-active' a word
// 80 ms after the other. Any other name is taken to move as long as the
// longest: an unknown entrance must not freeze a moving caption.
double entrance_ms(const std::string& entrance, std::size_t n) {
  if (entrance.empty() || entrance == "none") return 0;
  const double active = 300 + (n > 0 ? static_cast<double>(n - 1) * 80 : 0);
  if (entrance == "fade-in" || entrance == "pop") return 300;
  if (entrance == "zoom-irregular") return 350;
  if (entrance == "fade-active") return active;
  return std::max(350.0, active);
}

constexpr double kBounceMs = 170;

}  // namespace

CaptionMarks caption_marks(const Json& data) {
  CaptionMarks m;
  if (!data.is_object()) {
    m.every_time = !data.is_null();
    return m;
  }
  m.every_time = truthy(member(data, "debug_timing"));
  if (const Json* outro = member(data, "outro"); outro && truthy(member(*outro, "enabled"))) {
    const double end = number(member(data, "clip_end_ms"), 0);
    if (end > 0 && number(member(*outro, "duration_ms"), 0) > 0) m.outro_from = end;
  }
  const Json* subtitle = member(data, "subtitle");
  if (!subtitle || !truthy(member(*subtitle, "enabled"))) return m;
  const std::string entrance = text(member(*subtitle, "line_entrance"));
  const bool bouncing = text(member(*subtitle, "style")) == "bouncing";
  const Json* subs = member(data, "subs");
  const Json* lines = subs ? member(*subs, "lines") : nullptr;
  if (!lines || !lines->is_array()) return m;
  for (const Json& line : *lines) {
    const Json* words = member(line, "words");
    if (!words || !words->is_array()) continue;
    std::vector<double> shown_starts;
    double line_end = 0;
    for (const Json& word : *words) {
      const Json* start = member(word, "start_ms");
      const Json* end = member(word, "end_ms");
      if (!start || !start->is_number() || !end || !end->is_number()) {
        m.every_time = true;  // times the page compares as it likes
        continue;
      }
      // A word lights up at its start and stays lit until the next one's:
      // only the line's end is read, the last shown word's.
      if (truthy(member(word, "hidden"))) continue;
      shown_starts.push_back(start->get<double>());
      m.marks.push_back(start->get<double>());
      line_end = end->get<double>();
    }
    if (shown_starts.empty()) continue;
    m.marks.push_back(line_end);
    if (const double e = entrance_ms(entrance, shown_starts.size()); e > 0)
      m.animated.emplace_back(shown_starts.front(), shown_starts.front() + e);
    if (bouncing)
      for (double s : shown_starts) m.animated.emplace_back(s, s + kBounceMs);
  }
  std::sort(m.marks.begin(), m.marks.end());
  m.marks.erase(std::unique(m.marks.begin(), m.marks.end()), m.marks.end());
  return m;
}

bool same_caption(const CaptionMarks& m, std::int64_t a, std::int64_t b) {
  if (m.every_time) return false;
  const double lo = static_cast<double>(std::min(a, b)), hi = static_cast<double>(std::max(a, b));
  if (m.outro_from >= 0 && hi >= m.outro_from) return false;
  auto at = std::lower_bound(m.marks.begin(), m.marks.end(), lo);
  if (at != m.marks.end() && *at <= hi) return false;
  for (const auto& [from, to] : m.animated) {
    if (lo < to && hi >= from) return false;
  }
  return true;
}

}  // namespace tv::player
