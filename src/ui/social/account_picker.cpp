/*
 * A dropdown for choosing several accounts, whose choice lives in the caller's signal as a set of
 * ids. The trigger button sums the choice up in a label, and a click on a row adds its id to the
 * set or takes it out. With no accounts to list, a button to connect one takes the dropdown's
 * place; it spawns a task that gets a web token off the window's thread and then opens the account
 * page in the browser.
 */
#include "ui/social/account_picker.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

// Walks the options rather than the set, so the name shown is the first chosen one in list order,
// and a selected id with no option is not counted. With options A, B and C and the ids of B and C
// selected, the label is "B +1 more".
std::string account_picker_label(const std::vector<AccountOption>& options,
                                 const std::set<std::string>& selected) {
  const std::string* first = nullptr;
  std::size_t chosen = 0;
  for (const auto& [id, label] : options) {
    if (!selected.contains(id)) continue;
    if (!first) first = &label;
    ++chosen;
  }
  if (chosen == 0) return "Select account";
  if (chosen == 1) return *first;
  return fmt::format("{} +{} more", *first, chosen - 1);
}

std::string account_page_url() {
  return backend_endpoint("/account");
}

// Both values are percent-encoded, so an "&" or "=" inside one cannot split the query.
std::string account_page_url(std::string_view web_token, std::string_view workspace_id) {
  return fmt::format("{}?wt={}&workspace_uuid={}", account_page_url(), base::percent_encode(web_token),
                     base::percent_encode(workspace_id));
}

namespace {

void open_address(const std::string& url) {
  // The browser is started and not waited for, so the window never freezes
  // behind it; an address no browser took is shown by the window itself.
  base::diag("posts", "opening the account page: {}", base::url_for_log(url));
  auto st = desktop::platform().open_url(url);
  if (!st.ok()) base::diag("posts", "open account page failed: {}", st.error().chain());
}

// Signed in, the page gets a web token first (as Preferences → Social's
// buttons do); without one it opens bare and asks to be opened from here.
rx::Task<void> open_account_page(std::optional<Session> session) {
  if (!session) {
    open_address(account_page_url());
    co_return;
  }
  auto job = rx::run_blocking([s = *session] { return mint_web_token(s); });
  auto joined = co_await job;
  // Two failures meet here: the job itself may not have completed, or it completed and minting
  // returned an error. The message is taken from whichever failed, and the page still opens,
  // without a token.
  if (!joined.ok() || !joined.value()) {
    base::diag("posts", "account page without a web token: {}",
               joined.ok() ? joined.value().error().chain() : joined.error().message);
    open_address(account_page_url());
    co_return;
  }
  // The workspace is looked up after the wait, so the page gets the one current when it opens, not
  // the one at the click.
  open_address(account_page_url(*joined.value(), current_workspace_id()));
}

El picker_row(const AccountOption& option, const rx::Signal<std::set<std::string>>& selected) {
  const bool chosen = selected.read().contains(option.first);
  return el("div")
      .cls(chosen ? "acct-picker-row selected" : "acct-picker-row")
      .on("click",
          [selected, id = option.first](Event&) {
            auto set = selected.write();
            // erase returns how many ids it removed, so 0 means the account was not chosen and is
            // now added. From {a, b} a click on b leaves {a}, and a second click brings b back.
            if (!set->erase(id)) set->insert(id);
          })
      .children(el("span").cls("acct-picker-check").text(chosen ? "✓" : ""),
                el("span").cls("acct-picker-name").text(option.second));
}

}  // namespace

El AccountPickerDropdown(rx::Cx& cx, const AccountPickerProps& p) {
  // Created ahead of the early returns, so that a render with no accounts makes this call too.
  rx::Signal<bool> open = cx.signal<bool>(false);
  const bool is_open = open.read();
  // Loading matters only while the list is empty; accounts already there stay usable during a
  // reload.
  if (p.options.empty()) {
    if (p.loading) return el("div").cls("posts-loading").text("Loading accounts…");
    return el("div").cls("posts-empty").children(
        el("span").text("No account connected yet."),
        el("button").cls("primary").text("Connect an account").on("click", [self = cx.handle(), session = p.session](Event&) {
          // The session is read at the click, so a sign-in or sign-out since the last render
          // counts.
          self.spawn(open_account_page(session.peek()));
        }));
  }
  El root = el("div").cls("acct-picker");
  root.child(el("button")
                 .cls("ghost acct-picker-trigger")
                 .on("click", [open](Event&) { open.set(!open.peek()); })
                 .children(el("span").cls("acct-picker-label")
                               .text(account_picker_label(p.options, p.selected.read())),
                           el("span").cls("acct-picker-caret").text("▾")));
  if (!is_open) return root;
  // A sibling of the panel, not its parent: a click on a row does not bubble into it, and the
  // panel stays open for further choices.
  root.child(el("div").cls("acct-picker-backdrop").on("click", [open](Event&) { open.set(false); }));
  std::vector<El> rows;
  rows.reserve(p.options.size());
  for (const AccountOption& o : p.options) rows.push_back(picker_row(o, p.selected));
  root.child(el("div").cls("acct-picker-panel").children_list(std::move(rows)));
  return root;
}

}  // namespace tv
