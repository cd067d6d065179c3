/*
 * Runs a dialog that loads the connected accounts once, lets the user tick some and posts one
 * exported file to them. The first opening spawns the load on the caller's handle; the Post button
 * copies the current caption, ticks and accounts and spawns the post on the handle from the props.
 * Both tasks make their service call in a blocking job and report back only through the signals of
 * the dialog state. Rendering reads those signals to choose between the loading text, an error,
 * the form and the final notice.
 */
#include "ui/editor/share/zernio_modal.h"

#include <utility>

#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/editor/share/zernio_address.h"

namespace tv::share {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Takes its arguments by value: the coroutine frame then owns them across the suspension, when the
// caller's references may be gone.
rx::Task<void> load_accounts(ZernioDialogState s, std::optional<Session> session,
                             std::shared_ptr<const ShareServices> services) {
  auto job = rx::run_blocking([services, session] { return services->zernio_accounts(session); });
  auto joined = co_await job;
  s.accounts_loading.set(false);
  // Two layers can fail, the job itself and the service call whose result it carries, and each has
  // its own error text.
  if (!joined.ok()) {
    s.accounts_error.set(joined.error().message);
  } else if (!joined.value().ok()) {
    s.accounts_error.set(joined.value().error().chain());
  } else {
    s.accounts.set(std::move(*joined.value()));
  }
}

rx::Task<void> post(ZernioDialogState s, std::filesystem::path path, std::string caption,
                    std::vector<std::string> ids, std::vector<ZernioAccount> accounts,
                    std::optional<Session> session, std::shared_ptr<const ShareServices> services) {
  // Capturing by copy gives the job its own path, lists and share in the services, so it needs
  // nothing from the dialog, which may be closed meanwhile.
  auto job = rx::run_blocking([=] { return services->publish_zernio(path, accounts, ids, caption, session); });
  auto joined = co_await job;
  // Reset on failure too, so that Post can be pressed again with the caption and ticks still in
  // place.
  s.posting.set(false);
  if (!joined.ok())
    s.post_error.set(joined.error().message);
  else if (!joined.value().ok())
    s.post_error.set(joined.value().error().chain());
  else
    s.posted.set(true);
}

El account_row(const ZernioAccount& a, bool ticked, const ZernioDialogState& s) {
  // Copied because the handler outlives the reference to the account.
  const std::string id = a.id;
  auto on_change = [s, id](Event& e) {
    auto ids = s.selected_ids.write();
    // A ticked box may report either value; anything else unticks. The set holds an id once
    // however often it is inserted.
    if (e.value == "true" || e.value == "on")
      ids->insert(id);
    else
      ids->erase(id);
  };
  El who = el("span").children(el("span").style("text-transform: capitalize;").text(a.platform),
                               rx::text(" \u00b7 "), rx::text(a.display_name));
  if (!a.username.empty()) who.child(el("span").cls("muted").text(" (" + a.username + ")"));
  return el("li").key(a.id).child(
      el("label")
          .style("display: flex; gap: var(--space-2); align-items: center; cursor: pointer;")
          .children(el("input").attr("type", "checkbox").checked(ticked).on("change", on_change), std::move(who)));
}

El dashboard_link() {
  const std::string url = zernio_web_url() + "/dashboard";
  // The window opens no new windows itself: the link goes to the browser.
  return el("a")
      .attr("href", url)
      .attr("target", "_blank")
      .text(zernio_web_host() + "/dashboard")
      .on("click", [url](Event&) { (void)desktop::platform().open_url(url); }, rx::kPreventDefault);
}

// The order of the tests matters: the list is also empty while loading and after a failure, so
// testing it first would tell the user that no accounts are connected.
El account_area(const ZernioDialogState& s) {
  if (s.accounts_loading.read()) return el("p").cls("muted").text("Loading accounts\u2026");
  if (const auto& err = s.accounts_error.read())
    return el("p").style("color: var(--danger)").text("Couldn't load Zernio accounts: " + *err);
  const auto& accounts = s.accounts.read();
  if (accounts.empty())
    return el("p").cls("muted").children(
        rx::text("No accounts connected yet. Visit "), dashboard_link(),
        rx::text(" to connect X, Instagram, TikTok, LinkedIn, YouTube, etc., then reopen this dialog."));
  const auto& selected = s.selected_ids.read();
  std::vector<El> rows;
  for (const auto& a : accounts) rows.push_back(account_row(a, selected.count(a.id) > 0, s));
  return el("ul")
      .cls("zernio-account-list")
      .style("list-style: none; padding: 0; margin: var(--space-2) 0; display: flex; flex-direction: column; "
             "gap: var(--space-1);")
      .children_list(std::move(rows));
}

}  // namespace

ZernioDialogState make_zernio_dialog_state(rx::Cx& cx) {
  ZernioDialogState s;
  s.opened = cx.signal<bool>(false);
  s.caption = cx.signal<std::string>();
  s.accounts = cx.signal<std::vector<ZernioAccount>>();
  // Starts true because a first render may come before the load has finished; only the load task
  // clears it.
  s.accounts_loading = cx.signal<bool>(true);
  s.accounts_error = cx.signal<std::optional<std::string>>();
  s.selected_ids = cx.signal<std::set<std::string>>();
  s.posting = cx.signal<bool>(false);
  s.post_error = cx.signal<std::optional<std::string>>();
  s.posted = cx.signal<bool>(false);
  return s;
}

void open_zernio_dialog(const ZernioDialogState& state, const rx::Signal<std::optional<std::string>>& target,
                        const std::string& path, const std::string& post_text,
                        const std::optional<Session>& session, const rx::Handle& owner,
                        std::shared_ptr<const ShareServices> services) {
  // Later openings skip this block, even for another path, so an edited caption is not overwritten
  // and the accounts are not fetched twice.
  if (!state.opened.peek()) {
    state.opened.set(true);
    state.caption.set(post_text);
    owner.spawn(load_accounts(state, session, std::move(services)));
  }
  target.set(path);
}

El ZernioModal(rx::Cx&, const ZernioModalProps& p) {
  const ZernioDialogState s = p.state;
  const auto target = p.target;
  // Closing only clears the target; a post already under way goes on with its owner.
  auto close = [target](Event&) { target.set(std::nullopt); };
  std::vector<El> body;
  body.push_back(el("h4").text("Publish via Zernio"));
  body.push_back(el("p").cls("muted").text("Fan this clip out to every social account you've connected on " +
                                           zernio_web_host() + "."));
  // The form is not built once the post succeeded, so this state offers no second Post.
  if (s.posted.read()) {
    body.push_back(el("p").style("color: var(--accent)").text("\u2713 Posted. Track delivery at " +
                                                              zernio_web_host() + "/dashboard/posts."));
  } else {
    const bool posting = s.posting.read();
    const bool loading = s.accounts_loading.read();
    const bool none_ticked = s.selected_ids.read().empty();
    body.push_back(el("textarea")
                       .cls("post-textarea")
                       .attr("rows", "4")
                       .value(s.caption.read())
                       .on("input", [s](Event& e) { s.caption.set(e.value); }));
    body.push_back(el("div").cls("muted").style("margin-top: var(--space-3);").text("Post to:"));
    body.push_back(account_area(s));
    if (const auto& err = s.post_error.read()) body.push_back(el("p").style("color: var(--danger)").text(*err));
    auto on_post = [s, path = p.path, session = p.session, owner = p.owner, services = p.services](Event&) {
      // Peeked at the click, so the post takes the values of that moment and not those of the
      // render that built the button. The set yields each id once, in sorted order.
      const auto& chosen = s.selected_ids.peek();
      std::vector<std::string> ids(chosen.begin(), chosen.end());
      // Set before the task is spawned, so the buttons are disabled from the click on and not only
      // once the job runs.
      s.posting.set(true);
      s.post_error.set(std::nullopt);
      owner.spawn(post(s, path, s.caption.peek(), std::move(ids), s.accounts.peek(), session.peek(), services));
    };
    body.push_back(el("div").cls("confirm-actions").children(
        el("button").cls("btn ghost").flag("disabled", posting).text("Cancel").on("click", close),
        el("button")
            .cls("btn primary")
            .flag("disabled", posting || none_ticked || loading)
            .text(posting ? "Posting\u2026" : "Post")
            .on("click", on_post)));
  }
  // A click on the backdrop closes the dialog. The card stops its own clicks from bubbling there,
  // or ticking an account would close it too.
  return rx::portal_of(el("div").cls("confirm-backdrop").on("click", close).child(
      el("div").cls("confirm-card publish-modal").on("click", stop_propagation_handler).children_list(std::move(body))));
}

}  // namespace tv::share
