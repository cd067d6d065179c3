#include "ui/transcript/transcript_sync.h"

#include <cmath>
#include <limits>

namespace tv {
namespace {

using base::json::Json;

// An integer member that fits a signed 64-bit value; fractions, 1e300 and
// larger whole numbers do not count.
std::optional<std::int64_t> int64_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_number_unsigned()) {
    const auto v = it->get<std::uint64_t>();
    if (v > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
      return std::nullopt;
    return static_cast<std::int64_t>(v);
  }
  if (it->is_number_integer()) return it->get<std::int64_t>();
  return std::nullopt;
}

// A bound: an integer, or null for none; anything else is not one.
std::optional<std::optional<std::int64_t>> bound_member(const Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end()) return std::nullopt;
  if (it->is_null()) return std::optional<std::int64_t>();
  if (auto v = int64_member(obj, key)) return std::optional<std::int64_t>(*v);
  return std::nullopt;
}

std::optional<QuietSpan> quiet_span_of(const Json& message) {
  auto from = bound_member(message, "from");
  auto to = bound_member(message, "to");
  if (!from || !to) return std::nullopt;
  return QuietSpan{*from, *to};
}

}  // namespace

void handle_transcript_sync_message(const Json& message, const TranscriptSyncTargets& targets) {
  if (!message.is_object()) return;
  auto kind = message.find("kind");
  if (kind == message.end() || !kind->is_string()) return;
  const auto& name = kind->get_ref<const std::string&>();
  if (name == "seek") {
    if (auto ms = int64_member(message, "ms"); ms && targets.seek) targets.seek(*ms);
  } else if (name == "selection") {
    targets.selection.set(selection_from_message(message));
  } else if (name == "until" && targets.quiet) {
    targets.quiet(quiet_span_of(message));
  } else if (name == "reveal" && targets.reveal) {
    if (auto word = int64_member(message, "word"); word && *word >= 0)
      targets.reveal(static_cast<std::size_t>(*word));
  }
}

rx::Task<void> transcript_sync_receiver(rx::EvalHandle script, TranscriptSyncTargets targets) {
  while (auto message = co_await script.recv()) handle_transcript_sync_message(*message, targets);
}

Json transcript_time_command(double position_secs) {
  std::int64_t ms = 0;
  const double scaled = position_secs * 1000.0;
  if (std::isnan(scaled)) {
    ms = 0;
  } else if (scaled >= 9.2233720368547758e18) {
    ms = std::numeric_limits<std::int64_t>::max();
  } else if (scaled <= -9.2233720368547758e18) {
    ms = std::numeric_limits<std::int64_t>::min();
  } else {
    ms = static_cast<std::int64_t>(scaled);  // truncates toward zero
  }
  return Json{{"cmd", "time"}, {"ms", ms}};
}

void send_transcript_time(const std::optional<rx::EvalHandle>& script, double position_secs) {
  if (!script) return;
  script->send(transcript_time_command(position_secs));
}

bool shown_position_late(double shown, double position) {
  if (std::isnan(position)) return false;
  return std::isnan(shown) || position < shown || position - std::floor(shown) >= 1.4;
}

void use_transcript_sync(rx::Cx& cx, rx::Signal<std::optional<rx::EvalHandle>> script_cell,
                         rx::Signal<double> position_secs, rx::Signal<bool> paused,
                         TranscriptSyncTargets targets, std::optional<rx::Signal<double>> shown_secs) {
  // The position changes with every picture while a video plays, the
  // highlight a few times a second: each time sent is a script the page
  // compiles and runs, so only those that may move the highlight go.
  auto quiet = cx.cell<std::optional<QuietSpan>>();
  cx.once([&] {
    rx::EvalHandle script = cx.eval(TRANSCRIPT_SYNC_JS);
    script_cell.set(script);
    targets.quiet = [quiet, script, position_secs](std::optional<QuietSpan> span) {
      const bool given_up = *quiet && !span;
      *quiet = span;
      if (given_up) send_transcript_time(script, position_secs.peek());
    };
    cx.spawn(transcript_sync_receiver(script, std::move(targets)));
    return 0;
  });
  // Every change of the page is a frame composited in software: the clock
  // and the seek fill ride on the highlight's frames (a second's change of
  // the clock comes at most 0.4 s late) instead of drawing frames of their own.
  cx.effect([script_cell, position_secs, quiet, shown_secs, paused] {
    const auto& script = script_cell.read();
    const double position = position_secs.read();
    const base::json::Json command = transcript_time_command(position);
    const bool still = *quiet && (*quiet)->contains(command["ms"].get<std::int64_t>());
    if (!still && script) script->send(command);
    if (!shown_secs) return;
    const double shown = shown_secs->peek();
    if (shown != position && (!still || paused.peek() || shown_position_late(shown, position)))
      shown_secs->set(position);
  });
  if (shown_secs)
    cx.effect([shown_secs, paused, position_secs] {
      if (paused.read() && shown_secs->peek() != position_secs.peek()) shown_secs->set(position_secs.peek());
    });
  auto was_paused = cx.cell<bool>(true);
  cx.effect([script_cell, paused, was_paused] {
    const bool now = paused.read();
    const auto& script = script_cell.read();
    if (*was_paused && !now && script) script->send(Json{{"cmd", "play"}});
    *was_paused = now;
  });
}

}  // namespace tv
