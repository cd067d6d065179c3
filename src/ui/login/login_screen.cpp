#include "ui/login/login_screen.h"

#include <optional>
#include <string>

#include "app/backend/magic_link.h"
#include "app/backend/pasted_sign_in.h"
#include "app/backend/team_ca.h"
#include "base/log.h"
#include "base/unicode.h"
#include "desktop/platform.h"
#include "desktop/window.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::El;
using rx::el;
using rx::Event;
using rx::Signal;

const rx::SharedText& google_icon() {
  static const rx::SharedText icon = rx::share_text(
      "<svg width=\"18\" height=\"18\" viewBox=\"0 0 18 18\" aria-hidden=\"true\">"
      "<path fill=\"#4285F4\" d=\"M17.64 9.2c0-.64-.06-1.25-.16-1.84H9v3.48h4.84a4.14 4.14 0 0 "
      "1-1.8 "
      "2.72v2.26h2.92c1.7-1.57 2.68-3.88 2.68-6.62z\"/>"
      "<path fill=\"#34A853\" d=\"M9 18c2.43 0 4.47-.8 "
      "5.96-2.18l-2.92-2.26c-.8.54-1.84.86-3.04.86-2.34 "
      "0-4.32-1.58-5.03-3.7H.96v2.33A9 9 0 0 0 9 18z\"/>"
      "<path fill=\"#FBBC05\" d=\"M3.97 10.72A5.4 5.4 0 0 1 3.68 9c0-.6.1-1.18.29-1.72V4.95H.96A9 "
      "9 0 0 0 "
      "0 9c0 1.45.35 2.83.96 4.05l3.01-2.33z\"/>"
      "<path fill=\"#EA4335\" d=\"M9 3.58c1.32 0 2.5.45 3.44 1.35l2.58-2.58A9 9 0 0 0 .96 "
      "4.95l3.01 "
      "2.33C4.68 5.16 6.66 3.58 9 3.58z\"/>"
      "</svg>");
  return icon;
}

struct LoginState {
  Signal<std::string> email;
  Signal<bool> sending;
  Signal<std::optional<std::string>> error;
  Signal<std::optional<std::string>> sent_to;
  Signal<std::string> pasted;
  Signal<bool> fetching;  // a pasted e-mail link's page is being read
  Signal<std::optional<std::string>> paste_error;
};

rx::Task<void> send_link(LoginState s, std::string address) {
  auto job = rx::run_blocking([address] { return request_magic_link(address); });
  auto joined = co_await job;
  if (!joined.ok()) {
    base::diag("login", "spawn error: {}", joined.error().message);
    s.sending.set(false);
    s.error.set(joined.error().message);
    co_return;
  }
  const base::Status& result = joined.value();
  if (!result.ok()) {
    base::diag("login", "sign-in link request failed: {}", result.error().chain());
    s.sending.set(false);
    s.error.set(result.error().message());
    co_return;
  }
  base::diag("login", "sign-in link requested, showing 'check your inbox'");
  s.sending.set(false);
  s.sent_to.set(address);
}

void submit(const LoginState& s, const rx::Handle& self) {
  std::string address(base::text::trim(s.email.peek()));
  if (address.empty()) return;
  if (s.sending.peek()) return;
  base::diag("login", "user submitted email: {}", address);
  s.sending.set(true);
  s.error.set(std::nullopt);
  self.spawn(send_link(s, std::move(address)));
}

void open_google() {
  // The browser is started and not waited for.
  auto st = desktop::platform().open_url(google_sign_in_url());
  if (!st.ok()) base::diag("auth", "open google login url failed: {}", st.error().chain());
}

El address_card(const LoginState& s, const rx::Handle& self) {
  bool sending = s.sending.read();
  const auto& error = s.error.read();
  return el("div")
      .cls("login-card")
      .children(el("div").cls("login-title").text("Sign in to Tessarvolde"),
                el("input")
                    .cls("login-input")
                    .attr("type", "text")
                    .attr("placeholder", "you@example.com")
                    .attr("autocomplete", "off")
                    .attr("autocorrect", "off")
                    .attr("autocapitalize", "off")
                    .attr("spellcheck", "false")
                    .on("input", [s](Event& e) { s.email.set(e.value); })
                    .on("keydown",
                        [s, self](Event& e) {
                          if (e.key == "Enter") submit(s, self);
                        }),
                error ? el("div").cls("login-error").text(*error) : rx::nothing(),
                el("button")
                    .cls("login-btn login-btn--primary")
                    .flag("disabled", sending)
                    .on("click", [s, self](Event&) { submit(s, self); })
                    .text(sending ? "Sending…" : "Send sign-in link"),
                el("div")
                    .cls("login-divider")
                    .children(el("div").cls("login-divider-line"), el("span").text("or"),
                              el("div").cls("login-divider-line")),
                el("button")
                    .cls("login-btn login-btn--google")
                    .on("click", [](Event&) { open_google(); })
                    .children(el("span").cls("login-google-icon").inner_html(google_icon()),
                              "Continue with Google"));
}

// The code goes the way of a link the system opened with the program.
void sign_in_with(const std::string& code) {
  desktop::WindowEvent opened{desktop::WindowEvent::Kind::OpenedUrls};
  opened.urls = {sign_in_deep_link(code)};
  desktop::main_window().emit(opened);
}

rx::Task<void> sign_in_from_page(LoginState s, std::string url) {
  auto job = rx::run_blocking([url] { return claim_code_from_page(url); });
  auto joined = co_await job;
  s.fetching.set(false);
  // The field stays open while the page is read: what it answers is for a
  // text the user has since changed, and counts no more.
  if (s.pasted.peek() != url) co_return;
  if (!joined.ok()) {
    s.paste_error.set(joined.error().message);
    co_return;
  }
  if (!joined.value().ok()) {
    base::diag("login", "pasted link: {}", joined.value().error().chain());
    s.paste_error.set(joined.value().error().message());
    co_return;
  }
  sign_in_with(joined.value().value());
}

// A paste acts at once on a whole link; Enter also takes a link or code
// typed by hand (every prefix of a typed link looks like a link too, and
// fetching each would answer nine times that it is not one) and says when
// the text is neither.
void use_pasted(const LoginState& s, const rx::Handle& self, const std::string& text, bool entered) {
  const bool link = text.find("://") != std::string::npos;
  if (!link && !entered) return;
  if (auto code = pasted_claim_code(text)) {
    s.paste_error.set(std::nullopt);
    sign_in_with(*code);
  } else if (is_backend_page(text)) {
    if (s.fetching.peek()) return;
    s.fetching.set(true);
    s.paste_error.set(std::nullopt);
    self.spawn(sign_in_from_page(s, text));
  } else if (entered && !base::text::trim(text).empty()) {
    s.paste_error.set("That is not the sign-in link or its code.");
  }
}

El inbox_card(const LoginState& s, const std::string& address, const rx::Handle& self) {
  const auto& paste_error = s.paste_error.read();
  return el("div")
      .cls("login-card")
      .children(
          el("div").cls("login-title").text("Check your inbox"),
          el("div")
              .cls("login-blurb")
              .children("We sent a sign-in link to ",
                        el("span").cls("login-email-highlight").text(address),
                        ". Click it and Tessarvolde will open automatically."),
          el("input")
              .cls("login-paste")
              .attr("type", "text")
              .attr("placeholder", "Paste the link from the email")
              .attr("autocomplete", "off")
              .attr("spellcheck", "false")
              .on("input",
                  [s, self](Event& e) {
                    // A key adds or removes one character; a paste brings more.
                    const bool pasted = e.value.size() > s.pasted.peek().size() + 1;
                    s.pasted.set(e.value);
                    if (pasted) use_pasted(s, self, e.value, false);
                  })
              .on("keydown",
                  [s, self](Event& e) {
                    if (e.key == "Enter") use_pasted(s, self, s.pasted.peek(), true);
                  }),
          paste_error ? el("div").cls("login-error").text(*paste_error) : rx::nothing(),
          el("button").cls("login-btn").text("Use a different email").on("click", [s](Event&) {
            s.email.set("");
            s.sent_to.set(std::nullopt);
          }));
}

}  // namespace

El LoginScreen(rx::Cx& cx) {
  // A team CA file that cannot be used fails every sign-in: said before the
  // first one is tried.
  LoginState s{cx.signal<std::string>(""),
               cx.signal<bool>(false),
               cx.signal<std::optional<std::string>>(team_ca_problem()),
               cx.signal<std::optional<std::string>>(),
               cx.signal<std::string>(""),
               cx.signal<bool>(false),
               cx.signal<std::optional<std::string>>()};
  // The address field takes the keyboard whenever it appears: at start and
  // after "Use a different email" (the button that had focus is gone then).
  // Effects run after the patch is sent, so the field is in the page.
  cx.effect([sent_to = s.sent_to, self = cx.handle()] {
    if (!sent_to.read())
      self.run_script("document.querySelector('.login-screen .login-input')?.focus();");
  });
  const auto& sent_to = s.sent_to.read();
  // The two cards are keyed so that coming back makes a fresh, empty field.
  return el("div")
      .cls("login-screen")
      .child(sent_to ? inbox_card(s, *sent_to, cx.handle()).key("inbox")
                     : address_card(s, cx.handle()).key("address"));
}

}  // namespace tv
