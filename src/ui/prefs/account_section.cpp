#include <thread>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/sync/sync_status.h"
#include "base/clock.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/prefs/log_out.h"
#include "ui/prefs/prefs_state.h"
#include "ui/common/stop_propagation.h"
#include "ui/widgets/dialogs.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

constexpr std::int64_t kSyncFirstPollMs = 1000;

void clear_session_file() {
  // No application-support folder: nothing to delete, and nothing to say.
  if (!session_file_path()) return;
  if (auto st = delete_session_file(); !st) base::diag("auth", "clear session failed: {}", st.error().message());
}

// The window signs out only once the folder is empty: a quick sign-in
// meanwhile could otherwise write a session file the wipe then deletes.
rx::Task<void> finish_log_out(SectionProps p, std::optional<Session> session) {
  const SignOutSteps steps = p.modal.services->sign_out;
  auto job = rx::run_blocking([steps] { stop_writers_and_wipe(steps); });
  co_await job;
  // The device is revoked once sync has stopped: revoked first, a sync call
  // still on its way met the revoked device and sent the old refresh token.
  if (session) std::thread(revoke_device_on_logout, *session).detach();
  p.modal.session.set(std::nullopt);
  p.state.pending_logout.set(std::nullopt);
  p.state.logging_out.set(false);
  p.modal.is_open.set(false);
  p.modal.on_workspace_reset();
}

// Counted off the window's thread: it walks every workspace folder.
rx::Task<void> count_then_ask(SectionProps p) {
  auto count = p.modal.services->count_unsynced;
  auto job = rx::run_blocking([count] { return count ? count() : std::uint64_t{0}; });
  auto counted = co_await job;
  p.state.pending_logout.set(counted.ok() ? counted.value() : 0);
}

void log_out_and_wipe(const SectionProps& p);

// "Sync first": upload passes until nothing is left, the count shown as it
// falls, then the log-out. Cancel (or closing the question) stops waiting.
rx::Task<void> sync_then_log_out(SectionProps p) {
  auto count = p.modal.services->count_unsynced;
  auto sync_now = p.modal.services->sync_now;
  for (;;) {
    if (sync_now) sync_now();
    co_await rx::sleep_ms(kSyncFirstPollMs);
    if (!p.state.syncing_first.peek()) co_return;
    auto job = rx::run_blocking([count] { return count ? count() : std::uint64_t{0}; });
    auto counted = co_await job;
    if (!p.state.syncing_first.peek()) co_return;
    const std::uint64_t left = counted.ok() ? counted.value() : 0;
    p.state.pending_logout.set(left);
    if (left == 0) break;
  }
  p.state.syncing_first.set(false);
  log_out_and_wipe(p);
}

void log_out_and_wipe(const SectionProps& p) {
  if (p.state.logging_out.peek()) return;
  p.state.logging_out.set(true);
  // The session revoked is the one on disk now, not the window's copy.
  std::optional<Session> session = load_session();
  clear_session_file();
  p.state.modal.spawn(finish_log_out(p, std::move(session)));
}

}  // namespace

El AccountSection(rx::Cx&, const SectionProps& p) {
  const auto& session = p.modal.session.read();
  El row = el("div").cls("prefs-account-row");
  if (!session) {
    row.children(el("div").cls("prefs-label").text("Not signed in"),
                 el("button").cls("primary").text("Log in").on("click", [](Event&) {
                   // A failure to start the browser is ignored.
                   (void)desktop::platform().open_url(backend_endpoint("/desktop-login"));
                 }));
  } else {
    row.children(el("div").cls("prefs-account-email").text(session->email.value_or("Signed in")),
                 el("button").cls("danger").text("Log out").on("click", [p](Event&) {
                   p.state.modal.spawn(count_then_ask(p));
                 }));
  }
  return prefs_section(PrefsTab::Account, {el("div").cls("prefs-row").child(std::move(row))});
}

El LogoutConfirmation(rx::Cx& cx, const SectionProps& p) {
  auto pending = p.state.pending_logout;
  auto busy = p.state.logging_out;
  auto syncing = p.state.syncing_first;
  auto cancel = cx.callback<void()>([pending, busy, syncing] {
    if (busy.peek()) return;
    syncing.set(false);
    pending.set(std::nullopt);
  });
  auto confirm = cx.callback<void()>([p] {
    p.state.syncing_first.set(false);
    log_out_and_wipe(p);
  });
  const auto& unsynced = pending.read();
  if (!unsynced) return El();
  // A sign-in whose refresh token lapsed can upload nothing more: waiting
  // for the files would never end, so only the two plain answers are left.
  const auto& session = p.modal.session.read();
  const bool can_sync = session && !refresh_token_lapsed(*session, base::clock().now_unix_secs());
  if ((*unsynced == 0 || !can_sync) && !syncing.read())
    return rx::component(ConfirmDialog,
                         ConfirmDialogProps{"Log out?", logout_message(*unsynced),
                                            busy.read() ? "Logging out\u2026" : *unsynced ? "Log out anyway" : "Log out",
                                            "Cancel", true, cancel,
                                            confirm},
                         "ConfirmDialog");
  // Something would be lost: uploading it first is offered beside going on.
  const bool waiting = syncing.read();
  return el("div")
      .cls("confirm-backdrop")
      .on("click", [cancel](Event&) { cancel(); })
      .child(el("div")
                 .cls("confirm-card")
                 .on("click", stop_propagation_handler)
                 .children(el("div").cls("confirm-title").text("Log out?"),
                           el("div").cls("confirm-message").text(logout_message(*unsynced)),
                           el("div").cls("confirm-actions").children(
                               el("button").cls("ghost").text("Cancel").on("click",
                                                                           [cancel](Event&) { cancel(); }),
                               el("button")
                                   .cls("primary")
                                   .flag("disabled", waiting)
                                   .text(waiting ? "Syncing\u2026" : "Sync first")
                                   .on("click",
                                       [p](Event&) {
                                         if (p.state.syncing_first.peek()) return;
                                         p.state.syncing_first.set(true);
                                         p.state.modal.spawn(sync_then_log_out(p));
                                       }),
                               el("button")
                                   .cls("danger")
                                   .text(busy.read() ? "Logging out\u2026" : "Log out anyway")
                                   .on("click", [confirm](Event&) { confirm(); }))));
}

}  // namespace tv
