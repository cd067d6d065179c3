/*
 * Carries messages between the timeline's page script and the editor. run_timeline_bridge waits on
 * the channel, read_timeline_message turns each JSON message into a typed one, and
 * apply_timeline_message edits a word, seeks the player or changes the zoom. In the other
 * direction, push_playhead_ms sends the playhead time.
 */
#include "ui/editor/timeline/timeline_bridge.h"

#include <limits>
#include <optional>

#include "base/log.h"
#include "ui/player/stage_wishes.h"

namespace tv {

namespace {

using base::json::Json;

// Gives nothing for a missing field, a negative number or one with a fraction, so that a negative
// number can't turn into a huge index.
std::optional<std::size_t> index_field(const Json& m, const char* key) {
  const auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  if (it->is_number_unsigned()) return static_cast<std::size_t>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return static_cast<std::size_t>(it->get<std::int64_t>());
  return std::nullopt;
}

std::optional<std::int64_t> integer_field(const Json& m, const char* key) {
  const auto it = m.find(key);
  if (it == m.end()) return std::nullopt;
  // Values above the signed maximum are held at it; a plain cast would make them negative.
  if (it->is_number_unsigned())
    return static_cast<std::int64_t>(
        std::min<std::uint64_t>(it->get<std::uint64_t>(), std::numeric_limits<std::int64_t>::max()));
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

}  // namespace

TimelineMessage read_timeline_message(const Json& m) {
  if (!m.is_object()) return {};
  const auto kind = m.find("kind");
  if (kind == m.end() || !kind->is_string()) return {};
  const auto& k = kind->get_ref<const std::string&>();
  if (k == "tl_commit") {
    const auto line = index_field(m, "line");
    const auto word = index_field(m, "word");
    if (!line || !word) return {};
    // Line and word are required, but a missing time becomes 0 and a missing edge stays empty,
    // which is left to parse_word_edge to judge.
    TimelineCommit c{*line, *word, "", integer_field(m, "new_ms").value_or(0)};
    if (const auto e = m.find("edge"); e != m.end() && e->is_string()) c.edge = e->get<std::string>();
    return c;
  }
  if (k == "tl_seek") {
    const auto ms = integer_field(m, "src_ms");
    if (!ms || *ms < 0) return {};
    return TimelineSeek{*ms};
  }
  if (k == "tl_zoom") {
    const auto d = m.find("delta_y");
    if (d == m.end() || !d->is_number()) return {};
    const double v = d->get<double>();
    if (v == 0) return {};
    return TimelinePinch{v};
  }
  return {};
}

void apply_timeline_message(const TimelineBridge& bridge, const TimelineMessage& message) {
  if (const auto* c = std::get_if<TimelineCommit>(&message)) {
    const auto edge = parse_word_edge(c->edge);
    if (!edge) return;
    // The edit is made on a copy, so when retime_word_edge refuses it, the signal is untouched and
    // nothing is saved.
    SubtitlesFile copy = bridge.target.subtitles.peek();
    if (!retime_word_edge(copy, c->line, c->word, *edge, c->new_ms)) return;
    save_subtitles_edit(bridge.target, copy, "tl-drag");
  } else if (const auto* s = std::get_if<TimelineSeek>(&message)) {
    stage_wishes().set_desired_seek(s->src_ms);
  } else if (const auto* p = std::get_if<TimelinePinch>(&message)) {
    // Starts from the zoom of the moment, so successive pinches add up.
    bridge.zoom.set(timeline_zoom_after_pinch(bridge.zoom.peek(), p->delta_y));
  }
}

// Handles one message at a time in order of arrival, and ends when the channel closes.
rx::Task<void> run_timeline_bridge(rx::EvalHandle channel, TimelineBridge bridge) {
  while (true) {
    const std::optional<Json> message = co_await channel.recv();
    if (!message) {
      base::diag("tl-drag", "recv err: channel closed");
      co_return;
    }
    apply_timeline_message(bridge, read_timeline_message(*message));
  }
}

void push_playhead_ms(const rx::EvalHandle& channel, std::int64_t ms) {
  channel.send(Json{{"kind", "src_ms"}, {"v", ms}});
}

}  // namespace tv
