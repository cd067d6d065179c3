/*
 * Draws the Social tab and runs the account work behind it: fetching the lists, connecting through
 * the browser and disconnecting. Clicks and start_social_fetch set the state that shows the work
 * has begun and spawn a coroutine on the modal's handle, so it goes on when the tab changes. Each
 * coroutine awaits a blocking job, then writes to the signals from which SocialSection is drawn.
 * Failed fetches and disconnects go to the log and leave the lists alone, while a connect that
 * gets no token also shows its error in the tab.
 */
#include <algorithm>
#include <future>

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/update/update_check.h"
#include "app/workspaces.h"
#include "base/log.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/prefs/prefs_state.h"
#include "ui/prefs/social_calls.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// The id goes into the connect address and is compared with connecting_platform; the label is only
// shown.
struct Platform {
  const char* id;
  const char* label;
};
constexpr Platform kConnectable[] = {
    {"x", "X / Twitter"}, {"instagram", "Instagram"}, {"tiktok", "TikTok"}, {"youtube", "YouTube"}};

// A fetch's result, or why the job gave none.
template <class T>
struct Fetched {
  // Empty when the fetch threw, with the reason in failure. A fetch that returned an error still
  // has a result here, holding that error.
  std::optional<base::Result<std::vector<T>>> result;
  std::string failure;
};

// Turns a throw into data, so that one list's exception can't cost the other its result: both
// travel back in a single pair.
template <class T, class F>
Fetched<T> guarded_fetch(const F& fetch, const Session& session) {
  try {
    return {fetch(session), {}};
  } catch (const std::exception& e) {
    return {std::nullopt, e.what()};
  } catch (...) {
    return {std::nullopt, "unknown failure"};
  }
}

// Only a successful fetch replaces the list, and an empty one then clears it. After a throw or an
// error the list keeps what it held.
template <class T>
void take_accounts(Fetched<T> fetched, const char* name, const rx::Signal<std::vector<T>>& list) {
  if (!fetched.result) {
    base::diag("social", "{} accounts spawn error: {}", name, fetched.failure);
  } else if (!*fetched.result) {
    base::diag("social", "{} accounts fetch error: {}", name, fetched.result->error().chain());
  } else {
    base::diag("social", "{} accounts: {} connected", name, (*fetched.result)->size());
    list.set(std::move(*fetched.result).value());
  }
}

// Both lists side by side; neither cancelled nor de-duplicated, so the
// fetch that ends last wins.
rx::Task<void> fetch_social_accounts(SectionProps p, Session session) {
  auto services = p.modal.services;
  auto job = rx::run_blocking([services, session] {
    // This fetch gets a thread of its own while the X fetch runs on the job's thread, so the job
    // takes about as long as the slower one, not the sum.
    auto zernio = std::async(std::launch::async, [services, session] {
      return guarded_fetch<ZernioAccount>(services->fetch_zernio_accounts, session);
    });
    auto x = guarded_fetch<XAccount>(services->fetch_x_accounts, session);
    return std::pair{std::move(x), zernio.get()};
  });
  auto joined = co_await job;
  // Cleared before the outcome is looked at, so a failed job doesn't leave the tab at its loading
  // text.
  p.state.social_loading.set(false);
  // The job as a whole failed, so neither list has a result and both are logged.
  if (!joined.ok()) {
    base::diag("social", "X accounts spawn error: {}", joined.error().message);
    base::diag("social", "Zernio accounts spawn error: {}", joined.error().message);
    co_return;
  }
  take_accounts(std::move(joined.value().first), "X", p.state.x_accounts);
  take_accounts(std::move(joined.value().second), "Zernio", p.state.zernio_accounts);
}

// Gets a web token, then opens the connect page with it in the browser. The rest of the connecting
// happens there; this coroutine doesn't wait for it or touch the lists.
rx::Task<void> connect_social_account(SectionProps p, Session session, std::string platform) {
  auto job = rx::run_blocking([session] { return mint_web_token(session); });
  auto joined = co_await job;
  // Comes before every exit, so the connect buttons work again whether or not a token came.
  p.state.connecting_platform.set(std::nullopt);
  // Two levels of failure: a job that ended abnormally shows a general text, while an error
  // returned by the call shows its own message, with the full chain kept for the log.
  if (!joined.ok()) {
    base::diag("connect", "spawn_blocking panicked ({}): {}", platform, joined.error().message);
    p.state.connect_error.set("Internal error \u2014 try again.");
    co_return;
  }
  auto& token = joined.value();
  if (!token) {
    base::diag("connect", "{}: {}", platform, token.error().chain());
    p.state.connect_error.set(token.error().message());
    co_return;
  }
  const std::string base = backend_base_url();
  // Asked for after the wait, so if the workspace changed meanwhile the account is connected to
  // the one current now.
  const std::string workspace = current_workspace_id();
  base::diag("connect", "opening browser: {}", connect_url_for_log(base, platform, *token, workspace));
  if (auto st = desktop::platform().open_url(connect_url(base, platform, *token, workspace)); !st)
    base::diag("connect", "failed to open browser: {}", st.error().chain());
  else
    base::diag("connect", "browser open spawned ok");
}

// Serves both account types: T needs an id, and call is the blocking request, returning a status.
// The row goes only once the backend has agreed.
template <class T, class F>
rx::Task<void> disconnect_account(rx::Signal<std::vector<T>> list, Session session, std::string id, F call) {
  auto job = rx::run_blocking([session, id, call] { return call(session, id); });
  auto joined = co_await job;
  // The value may be looked at only when the job ended normally, hence the order of the two tests;
  // the log line below picks its reason the same way.
  if (!joined.ok() || !joined.value()) {
    // The row stays; the reason goes to the log only.
    base::diag("social", "disconnect {} failed: {}", id,
               joined.ok() ? joined.value().error().chain() : joined.error().message);
    co_return;
  }
  // Matches by id in the list as it is now, not by a position from the time of the click, so a
  // fetch that ended in between does no harm. An id no longer there removes nothing.
  list.update([&](std::vector<T>& accounts) {
    std::erase_if(accounts, [&](const T& a) { return a.id == id; });
  });
}

// Lets only web addresses become an image source. A missing address, one without a scheme or one
// with another scheme, such as "file", gives a row without a picture.
bool shows_image(const std::optional<std::string>& url) {
  if (!url) return false;
  auto scheme = url_scheme(*url);
  return scheme && (*scheme == "http" || *scheme == "https");
}

El x_row(const SectionProps& p, const Session& session, const XAccount& a) {
  El who = el("div").child(el("div").cls("prefs-label").text("@" + a.x_username));
  if (a.x_name) who.child(el("div").cls("prefs-hint").text(*a.x_name));
  El social = el("div").cls("prefs-social-row");
  if (shows_image(a.profile_image_url))
    social.child(el("img").cls("prefs-social-avatar").attr("src", *a.profile_image_url));
  social.child(std::move(who));
  // Copies for the click handler, which runs after this render, when the references p and a may no
  // longer be valid. The session is captured by value for the same reason.
  auto list = p.state.x_accounts;
  auto modal = p.state.modal;
  return el("div").cls("prefs-row").child(el("div").cls("prefs-ws-row").children(
      std::move(social), el("button").cls("ghost").text("Disconnect").on("click", [list, modal, session, id = a.id](Event&) {
        modal.spawn(disconnect_account(list, session, id, [](const Session& s, const std::string& i) {
          return disconnect_x_account(s, i);
        }));
      })));
}

// Like the X row, but with a badge and platform name in place of the picture.
El zernio_row(const SectionProps& p, const Session& session, const ZernioAccount& a) {
  auto list = p.state.zernio_accounts;
  auto modal = p.state.modal;
  return el("div").cls("prefs-row").child(el("div").cls("prefs-ws-row").children(
      el("div").cls("prefs-social-row").children(
          el("span").cls("prefs-platform-badge").text(fmt::format("{} {}", platform_badge(a.platform), a.platform)),
          el("div").children(el("div").cls("prefs-label").text(a.display_name),
                             el("div").cls("prefs-hint").text("@" + a.username))),
      el("button").cls("ghost").text("Disconnect").on("click", [list, modal, session, id = a.id](Event&) {
        modal.spawn(disconnect_account(list, session, id, [](const Session& s, const std::string& i) {
          return disconnect_zernio_account(s, i);
        }));
      })));
}

El sub_title(const char* text) {
  return el("div").cls("prefs-section-title prefs-section-title--sub").text(text);
}

void click_connect(const SectionProps& p, const std::string& platform) {
  // Peeked, because a click handler wants the present value and not a dependency.
  const auto& session = p.modal.session.peek();
  if (!session) {
    base::diag("connect", "clicked {} but session is None \u2014 not logged in", platform);
    return;
  }
  base::diag("connect", "clicked {}, session ok (token len={})", platform, session->device_token.size());
  p.state.connect_error.set(std::nullopt);
  // Set before the task starts: it disables every connect button, so a second click can't begin
  // another connect while this one waits for its token.
  p.state.connecting_platform.set(platform);
  p.state.modal.spawn(connect_social_account(p, *session, platform));
}

}  // namespace

void start_social_fetch(const SectionProps& p, const Session& session) {
  base::diag("social", "fetching X + Zernio accounts");
  // Set before the task is spawned, so that the task's own reset always comes after it.
  p.state.social_loading.set(true);
  p.state.modal.spawn(fetch_social_accounts(p, session));
}

El SocialSection(rx::Cx&, const SectionProps& p) {
  // Read, so that signing in or out redraws the tab. Everything below may rely on a session being
  // there.
  const auto& session = p.modal.session.read();
  if (!session)
    return prefs_section(PrefsTab::Social, {el("div").cls("prefs-row").child(
                                               el("div").cls("prefs-hint").text("Sign in to manage social accounts."))});
  std::vector<El> body;
  auto is_open = p.modal.is_open;
  auto repost = p.modal.repost_settings_open;
  body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-account-row").children(
      el("div").cls("prefs-label").text("Repost settings"),
      el("button").cls("ghost").text("Open").on("click", [is_open, repost](Event&) {
        // Closes this modal as the other opens. It stays mounted, so its tab and lists are still
        // there next time.
        is_open.set(false);
        repost.set(true);
      }))));
  // Rows from an earlier fetch are hidden while a new one runs but stay in their signals, so they
  // come back if it fails.
  if (p.state.social_loading.read()) {
    body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-hint").text("Loading\u2026")));
  } else {
    const auto& xs = p.state.x_accounts.read();
    const auto& zs = p.state.zernio_accounts.read();
    if (!xs.empty()) {
      body.push_back(sub_title("X / Twitter"));
      for (const XAccount& a : xs) body.push_back(x_row(p, *session, a));
    }
    if (!zs.empty()) {
      body.push_back(sub_title("Other platforms"));
      for (const ZernioAccount& a : zs) body.push_back(zernio_row(p, *session, a));
    }
    if (xs.empty() && zs.empty())
      body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-hint").text("No accounts connected yet.")));
  }
  body.push_back(sub_title("Add account"));
  if (const auto& error = p.state.connect_error.read())
    body.push_back(el("div").cls("prefs-hint prefs-hint--error").text(*error));
  const auto& connecting = p.state.connecting_platform.read();
  std::vector<El> buttons;
  for (const Platform& platform : kConnectable) {
    // One connect blocks all the buttons but renames only its own: with "tiktok" pending, TikTok
    // reads "Connecting…" and the others keep their labels, disabled.
    const bool this_one = connecting && *connecting == platform.id;
    buttons.push_back(el("button")
                          .cls("prefs-plan-btn")
                          .flag("disabled", connecting.has_value())
                          .on("click", [p, id = std::string(platform.id)](Event&) { click_connect(p, id); })
                          .child(el("div").cls("prefs-plan-btn-name").text(this_one ? "Connecting\u2026" : platform.label)));
  }
  body.push_back(el("div").cls("prefs-plan-grid").children_list(std::move(buttons)));
  return prefs_section(PrefsTab::Social, std::move(body));
}

}  // namespace tv
