/*
 * Turns the page script's JSON messages into typed transport messages and runs the matching action
 * for each. The bridge coroutine waits on the channel, passes what arrives through the reader and
 * hands a recognised message to the dispatcher. An unrecognised one is dropped and the loop goes
 * on until the channel yields nothing.
 */
#include "ui/editor/preview/transport_bridge.h"

#include "base/log.h"
#include "ui/common/page_fields.h"

namespace tv {

std::optional<TransportMessage> read_transport_message(const base::json::Json& message) {
  const std::string* kind = page_kind(message);
  if (!kind) return std::nullopt;
  if (*kind == "diag") {
    auto it = message.find("msg");
    return transport_message::Diag{it != message.end() && it->is_string() ? it->get<std::string>() : ""};
  }
  if (*kind == "progress_seek") {
    auto ms = page_int64(message, "src_ms");
    if (!ms || *ms < 0) return std::nullopt;
    return transport_message::ProgressSeek{*ms};
  }
  if (*kind == "toggle_play") return transport_message::TogglePlay{};
  if (*kind == "arrow_seek") return transport_message::ArrowSeek{page_int64(message, "dir").value_or(0)};
  return std::nullopt;
}

// Diagnostics go to the log and touch no action. The other kinds call straight into the callbacks,
// so those must be filled: an empty std::function throws when called.
void apply_transport_message(const TransportMessage& m, const TransportActions& a) {
  if (const auto* d = std::get_if<transport_message::Diag>(&m))
    base::diag("transport-progress/js", "{}", d->msg);
  else if (const auto* s = std::get_if<transport_message::ProgressSeek>(&m))
    a.seek(s->src_ms);
  else if (std::holds_alternative<transport_message::TogglePlay>(m))
    a.toggle_play();
  else if (const auto* k = std::get_if<transport_message::ArrowSeek>(&m))
    a.arrow_seek(k->dir);
}

rx::Task<void> run_preview_bridge(rx::EvalHandle channel, TransportActions actions) {
  // The actions are held by value in the coroutine, so they last across the suspensions here.
  while (auto message = co_await channel.recv())
    if (auto m = read_transport_message(*message)) apply_transport_message(*m, actions);
  base::diag("transport-progress", "recv err: the page script's channel closed");
}

}  // namespace tv
