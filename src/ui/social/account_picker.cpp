#include "ui/social/account_picker.h"

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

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

namespace {

void open_account_page() {
  // The browser is started and not waited for, so the window never freezes
  // behind it; whatever becomes of it is not the picker's to report.
  auto st = desktop::platform().open_url(account_page_url());
  if (!st.ok()) base::diag("posts", "open account page failed: {}", st.error().chain());
}

El picker_row(const AccountOption& option, const rx::Signal<std::set<std::string>>& selected) {
  const bool chosen = selected.read().contains(option.first);
  return el("div")
      .cls(chosen ? "acct-picker-row selected" : "acct-picker-row")
      .on("click",
          [selected, id = option.first](Event&) {
            auto set = selected.write();
            if (!set->erase(id)) set->insert(id);
          })
      .children(el("span").cls("acct-picker-check").text(chosen ? "✓" : ""),
                el("span").cls("acct-picker-name").text(option.second));
}

}  // namespace

El AccountPickerDropdown(rx::Cx& cx, const AccountPickerProps& p) {
  rx::Signal<bool> open = cx.signal<bool>(false);
  const bool is_open = open.read();
  if (p.options.empty()) {
    if (p.loading) return el("div").cls("posts-loading").text("Loading accounts…");
    return el("div").cls("posts-empty").children(
        el("span").text("No account connected yet."),
        el("button").cls("primary").text("Connect an account").on("click", [](Event&) {
          open_account_page();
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
  root.child(el("div").cls("acct-picker-backdrop").on("click", [open](Event&) { open.set(false); }));
  std::vector<El> rows;
  rows.reserve(p.options.size());
  for (const AccountOption& o : p.options) rows.push_back(picker_row(o, p.selected));
  root.child(el("div").cls("acct-picker-panel").children_list(std::move(rows)));
  return root;
}

}  // namespace tv
