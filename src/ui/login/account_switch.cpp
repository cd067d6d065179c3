/*
 * Decides how a claimed sign-in goes on when an earlier one was ended and may have left files.
 * sign_in_after_claim signs in directly, wipes first, or parks the session in the pending signal;
 * AccountSwitchQuestion shows a dialog while that signal is set and finishes or gives back the
 * session.
 */
#include "ui/login/account_switch.h"

#include <fmt/format.h>

#include "app/backend/ended_sign_in.h"
#include "base/log.h"
#include "reactive/reactive.h"
#include "ui/widgets/dialogs.h"

namespace tv {

namespace {

// The wipe is awaited before sign_in, which starts the new account's first restore: the other way
// round, the wipe could delete files just restored. The arguments are taken by value so that they
// last across the wait.
rx::Task<void> wipe_then_sign_in(Session claimed, SignInFinish finish) {
  auto wipe = finish.wipe;
  auto job = rx::run_blocking([wipe] {
    if (wipe) wipe();
  });
  co_await job;
  finish.sign_in(claimed);
}

}  // namespace

std::string account_switch_title(const std::optional<std::string>& email) {
  return email ? fmt::format("Sign in as {}?", *email) : std::string("Sign in?");
}

std::string account_switch_message(const PendingAccountSwitch& pending) {
  const std::string whose = pending.previous_email ? *pending.previous_email : std::string("the previous account");
  if (pending.unsynced == 1)
    return fmt::format("1 file of {} on this computer is not synced yet and will be deleted.", whose);
  return fmt::format("{} files of {} on this computer are not synced yet and will be deleted.", pending.unsynced,
                     whose);
}

rx::Task<void> sign_in_after_claim(Session claimed, SignInFinish finish,
                                   rx::Signal<std::optional<PendingAccountSwitch>> pending) {
  // With no ended sign-in, or one of the same account, nothing is counted or wiped.
  const std::optional<EndedSignIn> ended = load_ended_sign_in();
  if (!ended || !is_another_account(*ended, claimed.email)) {
    finish.sign_in(claimed);
    co_return;
  }
  auto count = finish.count_unsynced;
  auto job = rx::run_blocking([count] { return count ? count() : std::uint64_t{0}; });
  auto counted = co_await job;
  // A count that failed is not taken for "nothing to lose".
  const std::uint64_t unsynced = counted.ok() ? counted.value() : 1;
  if (unsynced == 0) {
    // Everything is in the other account's cloud: the folder is emptied as
    // its log-out would have, so none of it goes up as the new account's.
    base::diag("auth", "another account signs in; the ended sign-in's files are all in the cloud");
    co_await wipe_then_sign_in(std::move(claimed), std::move(finish));
    co_return;
  }
  // The session is not signed in yet; it waits here for the user's answer.
  pending.set(PendingAccountSwitch{std::move(claimed), ended->email, unsynced});
}

rx::El AccountSwitchQuestion(rx::Cx& cx, const AccountSwitchProps& props) {
  auto pending = props.pending;
  auto finish = props.finish;
  auto busy = cx.signal<bool>(false);
  const rx::Handle self = cx.handle();
  // Does nothing once the wipe has begun, since the session is then about to be used and must not
  // be given back.
  auto cancel = cx.callback<void()>([pending, finish, busy] {
    if (busy.peek()) return;
    if (auto asked = pending.peek(); asked && finish->give_back) finish->give_back(asked->claimed);
    pending.set(std::nullopt);
  });
  auto confirm = cx.callback<void()>([pending, finish, busy, self] {
    auto asked = pending.peek();
    if (!asked || busy.peek()) return;
    busy.set(true);
    // The lambda captures nothing: it is gone once the coroutine first waits, while parameters
    // live on in the coroutine's own frame.
    self.spawn([](Session claimed, SignInFinish f, rx::Signal<std::optional<PendingAccountSwitch>> p,
                  rx::Signal<bool> b) -> rx::Task<void> {
      co_await wipe_then_sign_in(std::move(claimed), std::move(f));
      // Cleared only now, so the dialog stays up with "Signing in…" during the wipe.
      p.set(std::nullopt);
      b.set(false);
    }(asked->claimed, *finish, pending, busy));
  });
  const auto& asked = pending.read();
  if (!asked) return rx::El();
  return rx::component(ConfirmDialog,
                       ConfirmDialogProps{account_switch_title(asked->claimed.email), account_switch_message(*asked),
                                          busy.read() ? "Signing in\u2026" : "Sign in anyway", "Cancel", true,
                                          cancel, confirm},
                       "ConfirmDialog");
}

}  // namespace tv
