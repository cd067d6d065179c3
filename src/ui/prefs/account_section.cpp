#include <thread>

#include "app/backend/backend_url.h"
#include "app/sync/sync_status.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/prefs/log_out.h"
#include "ui/prefs/prefs_state.h"
#include "ui/widgets/dialogs.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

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
    auto pending = p.state.pending_logout;
    row.children(el("div").cls("prefs-account-email").text(session->email.value_or("Signed in")),
                 el("button").cls("danger").text("Log out").on("click", [pending](Event&) {
                   pending.set(files_remaining(sync_status_snapshot()));
                 }));
  }
  return prefs_section(PrefsTab::Account, {el("div").cls("prefs-row").child(std::move(row))});
}

El LogoutConfirmation(rx::Cx& cx, const SectionProps& p) {
  auto pending = p.state.pending_logout;
  auto busy = p.state.logging_out;
  auto cancel = cx.callback<void()>([pending, busy] {
    if (!busy.peek()) pending.set(std::nullopt);
  });
  auto confirm = cx.callback<void()>([p] { log_out_and_wipe(p); });
  const auto& uploading = pending.read();
  if (!uploading) return El();
  return rx::component(ConfirmDialog,
                       ConfirmDialogProps{"Log out?", logout_message(*uploading),
                                          busy.read() ? "Logging out\u2026" : "Log out", "Cancel", true, cancel,
                                          confirm},
                       "ConfirmDialog");
}

}  // namespace tv
