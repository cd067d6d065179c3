/*
 * Keeps the realtime connection going. The loop waits until there is a session, a network and a
 * valid workspace id, then runs one connection at a time on its own thread. A connection fetches a
 * token, connects, joins, starts a reconcile and then alternates between reading one frame and
 * checking its clocks. Row changes are queued elsewhere, so applying them does not hold up reading
 * or heartbeats. An orderly end leads to a new connection soon, an error to a longer pause first.
 */
#include "app/sync/realtime_session.h"

#include <algorithm>

#include "app/backend/online.h"
#include "app/session.h"
#include "app/sync/realtime_apply.h"
#include "app/sync/realtime_messages.h"
#include "app/sync/realtime_timing.h"
#include "app/sync/realtime_token.h"
#include "app/sync/threads.h"
#include "app/sync/websocket_client.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/log.h"

namespace tv {

namespace {

constexpr std::string_view kSessionTag = "sync-rt";

void handle_text(std::string_view text, std::string_view workspace_id) {
  std::visit(
      [&](auto&& in) {
        using T = std::decay_t<decltype(in)>;
        if constexpr (std::is_same_v<T, JoinReply>) {
          base::diag(kSessionTag, "join reply: {}", in.status);
        } else if constexpr (std::is_same_v<T, ReplyError>) {
          base::diag(kSessionTag, "join error: {}", in.text);
        } else if constexpr (std::is_same_v<T, ChangeMessage>) {
          handle_realtime_change(in.message, workspace_id);
        }
      },
      read_incoming(text));
}

// The session's own end, or the error it gives the loop.
enum class ReadOutcome { Continue, EndInOrder };

// Reads at most one frame. A time-out counts as Continue, which lets the caller check token age,
// workspace and heartbeat on a quiet connection. A close frame is an orderly end; a failed read is
// an error and costs the loop its long pause.
base::Result<ReadOutcome> read_one(WebSocketClient& ws, std::string_view workspace_id,
                                   const RealtimeTiming& timing) {
  auto frame = ws.next(timing.read_timeout);
  if (!frame.ok()) return frame.error().wrap("websocket read");
  switch (frame->kind) {
    case WsFrame::Kind::Text:
      handle_text(frame->data, workspace_id);
      break;
    case WsFrame::Kind::Close:
      return ReadOutcome::EndInOrder;
    case WsFrame::Kind::Ping:  // the client has answered it with its payload
    case WsFrame::Kind::Pong:
    case WsFrame::Kind::Other:
    case WsFrame::Kind::TimedOut:
      break;
  }
  return ReadOutcome::Continue;
}

}  // namespace

base::Status run_realtime_session(std::string_view workspace_id) {
  if (!load_session()) return base::Error("not signed in");
  auto token = fetch_realtime_token(workspace_id);
  if (!token.ok()) return token.error();
  const RealtimeTiming timing = realtime_timing();
  auto ws = WebSocketClient::connect(realtime_websocket_url(token->supabase_url, token->apikey),
                                     timing.connect_timeout);
  if (!ws.ok()) return ws.error().wrap("realtime websocket connect");
  if (auto sent = (*ws)->send_text(join_message(token->token, workspace_id)); !sent.ok())
    return sent.error().wrap("send phx_join");
  base::diag(kSessionTag, "subscribed to sync_files for {}", workspace_id);
  // Started only once the join is sent: a pull made earlier could miss a change that falls between
  // the pull and the subscription.
  spawn_reconcile();

  auto& clock = base::clock();
  const std::int64_t started = clock.mono_ms();
  std::int64_t last_heartbeat = started;
  // Compared before subtracting, because the unsigned difference would wrap for a short-lived
  // token. With the default margin of 120, a token of 3600 seconds gives 3480, and one of 100
  // gives 0, so the read loop is skipped and the session ends in order. The upper bound keeps the
  // cast within range.
  const std::int64_t budget_secs =
      token->expires_in > static_cast<std::uint64_t>(timing.expiry_margin_secs)
          ? static_cast<std::int64_t>(
                std::min<std::uint64_t>(token->expires_in - timing.expiry_margin_secs, INT64_MAX / 1000))
          : 0;
  // The join used ref 1, so heartbeats count from 2.
  std::uint64_t heartbeat_ref = 2;
  while ((clock.mono_ms() - started) / 1000 < budget_secs) {
    // Ending without an error makes the loop reconnect for the new workspace without the long
    // pause.
    if (current_workspace_id() != workspace_id) return {};
    if (!load_session()) return {};
    auto outcome = read_one(**ws, workspace_id, timing);
    if (!outcome.ok()) return outcome.error();
    if (*outcome == ReadOutcome::EndInOrder) return {};
    // Looked at only between reads, so with the default 5-second read time-out a heartbeat due at
    // 25 seconds may leave some 5 seconds late on a quiet connection.
    if ((clock.mono_ms() - last_heartbeat) / 1000 >= timing.heartbeat_secs) {
      if (auto sent = (*ws)->send_text(heartbeat_message(heartbeat_ref)); !sent.ok())
        return sent.error().wrap("send heartbeat");
      ++heartbeat_ref;
      last_heartbeat = clock.mono_ms();
    }
  }
  return {};
}

void run_realtime_loop_until(const std::atomic<bool>& stop) {
  auto& clock = base::clock();
  std::optional<std::int64_t> last_start;
  auto pause = [&](std::int64_t ms) {
    if (!stop.load()) clock.sleep_ms(ms);
  };
  while (!stop.load()) {
    const RealtimeTiming timing = realtime_timing();
    const std::string workspace = current_workspace_id();
    // Everything is read afresh each round, so a sign-in or workspace switch is noticed here. The
    // session relies on the id having been checked.
    if (!load_session() || !ONLINE.load() || !is_workspace_id(workspace)) {
      pause(timing.pause_ms);
      continue;
    }
    if (last_start) {
      // Measured from start to start: with the default 1000 ms, a session that ended after 300 ms
      // is followed by a 700 ms wait. A longer one adds no wait.
      const std::int64_t since = clock.mono_ms() - *last_start;
      if (since < timing.min_start_interval_ms) pause(timing.min_start_interval_ms - since);
      if (stop.load()) break;
    }
    last_start = clock.mono_ms();
    if (auto ended = run_realtime_session(workspace); !ended.ok()) {
      base::diag(kSessionTag, "session ended: {}", ended.error().chain());
      pause(timing.pause_ms);
    }
  }
}

void run_realtime_loop() {
  // Never raised, so this loop does not return.
  static const std::atomic<bool> never{false};
  run_realtime_loop_until(never);
}

}  // namespace tv
