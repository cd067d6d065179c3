/*
 * Runs the repost dialog as three states: loading, failed with a message, or loaded with a row per
 * account. An effect on the open flag starts load_repost_modal, which turns both backend answers
 * into one state; modal_body draws whichever state is current. Rows get the same state signal and
 * write their edits back into it, so the next opening, which resets it to loading, discards them.
 */
#include "ui/social/repost_modal.h"

#include <utility>

#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/common/job_failure.h"
#include "ui/common/stop_propagation.h"
#include "ui/social/repost_row.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

El modal_body(const RepostModalState& state, const RepostSettingsModalProps& p,
              const rx::Signal<RepostModalState>& state_signal) {
  if (std::holds_alternative<RepostLoading>(state))
    return el("div").cls("posts-loading").text("Loading X accounts…");
  if (const auto* failed = std::get_if<RepostFailed>(&state))
    return el("div").cls("posts-status-err").text(failed->message);
  // std::get throws for an alternative the two checks above did not take, so a new state needs a
  // branch of its own here.
  const auto& loaded = std::get<RepostLoaded>(state);
  if (loaded.accounts.empty()) return el("div").cls("posts-empty").text("No X account connected yet.");
  std::vector<El> rows;
  rows.reserve(loaded.accounts.size());
  for (const XAccount& a : loaded.accounts)
    rows.push_back(rx::component(RepostAccountRow,
                                 RepostAccountRowProps{a, loaded.accounts, p.session, state_signal, p.services},
                                 "RepostAccountRow")
                       .key(a.id));
  return el("div").cls("repost-rows").children_list(std::move(rows));
}

}  // namespace

rx::Task<void> load_repost_modal(std::shared_ptr<const RepostServices> services, Session session,
                                 rx::Signal<RepostModalState> state) {
  auto accounts_job = rx::run_blocking([services, session] { return services->fetch_accounts(session); });
  auto accounts = co_await accounts_job;
  auto settings_job = rx::run_blocking([services, session] { return services->fetch_settings(session); });
  auto settings = co_await settings_job;
  // The paired value() calls below unwrap the job's result and then the backend's, so failures of
  // both must be ruled out first. When both requests failed, the accounts' message is the one
  // shown.
  if (auto failure = job_failure(accounts)) {
    state.set(RepostFailed{std::move(*failure)});
  } else if (auto failure = job_failure(settings)) {
    state.set(RepostFailed{std::move(*failure)});
  } else {
    state.set(build_loaded_state(std::move(accounts.value()).value(), settings.value().value()));
  }
}

El RepostSettingsModal(rx::Cx& cx, const RepostSettingsModalProps& p) {
  rx::Signal<RepostModalState> state = cx.signal<RepostModalState>(RepostLoading{});
  const rx::Handle self = cx.handle();
  // Runs on every write of `open`; a change of session alone waits for the
  // next opening.
  cx.effect([open = p.open, session = p.session, services = p.services, state, self] {
    if (!open.read()) return;
    const auto s = session.peek();
    if (!s) {
      state.set(RepostFailed{"Log in to manage repost settings."});
      return;
    }
    // Replaces the rows of the previous opening at once, so old edits are not shown while the new
    // load runs.
    state.set(RepostLoading{});
    // The load outlives a closing: the next opening starts another, and
    // whichever finishes last decides.
    self.spawn(load_repost_modal(services, *s, state));
  });

  // Placed after the signal and the effect, which must exist while the dialog is closed for the
  // next opening to be noticed.
  if (!p.open.read()) return {};
  auto close = [open = p.open](Event&) { open.set(false); };
  // A click on the backdrop closes; the card stops its own clicks from bubbling up to it.
  return el("div").cls("confirm-backdrop repost-backdrop").on("click", close).children(
      el("div").cls("confirm-card repost-card").on("click", stop_propagation_handler).children(
          el("div").cls("confirm-title").text("Repost settings"),
          el("div").cls("repost-intro").text(
              "For each X account, choose whether new posts should be auto-reposted (and later "
              "unreposted) — and which of your other accounts should also retweet them. Settings are "
              "per-account."),
          modal_body(state.read(), p, state),
          el("div").cls("confirm-actions").children(
              el("button").cls("primary").text("Done").on("click", close))));
}

}  // namespace tv
