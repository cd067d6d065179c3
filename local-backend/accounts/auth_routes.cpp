// Sign-in: the magic link (mailed by a team backend to the addresses its
// allow-list names; on a single user's backend recorded and shown on this
// machine instead), the local stand-in for the Google page, and the pages
// that end in the tessarvolde:// deep link with a one-time claim code.

#include "access/account_keys.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "model_server/registry.h"
#include "server.h"

namespace localbackend {
namespace {

std::string deep_link_for(const SignInLink& link) {
  return "tessarvolde://auth/callback?claim_code=" + base::percent_encode(link.claim_code);
}

std::string magic_url_for(const Context& ctx, const SignInLink& link) {
  return ctx.base_url + "/auth/magic/" + link.link_token;
}

// What a link request is answered with does not depend on whether the
// address may sign in, nor on whether it asked too often: a team backend
// mails a link to an allowed address within the limits and does nothing
// else for any other, from a thread of its own.
void request_link(Context& ctx, const std::string& email, const std::string& peer) {
  if (ctx.sign_in_mail) {
    if (!ctx.sign_in_mail->limits->take(email, peer, base::clock().now_unix_ms())) {
      base::diag("local-backend", "sign-in link asked for {} from {} too often; none sent", email, peer);
      return;
    }
    if (!ctx.sign_in_mail->allow.allows(email)) {
      base::diag("local-backend", "sign-in link asked for {}, which the allow-list does not name", email);
      return;
    }
    SignInLink link;
    {
      std::lock_guard lock(ctx.store_mu);
      link = ctx.store.create_sign_in_link(email, "magic-link");
    }
    ctx.sign_in_mail->relay->post(
        {email, "Your Tessarvolde sign-in link",
         fmt::format("Open this link on the computer where Tessarvolde runs to sign in as {}:\n\n{}\n\n"
                     "It works once, within {} minutes. If you did not ask for it, ignore this mail.\n",
                     email, magic_url_for(ctx, link), Store::kSignInLinkSecs / 60)});
    return;
  }
  if (!ctx.local_tools) {
    base::diag("local-backend", "sign-in link asked for {}: no mail relay (--smtp-url) to send it", email);
    return;
  }
  SignInLink link;
  {
    std::lock_guard lock(ctx.store_mu);
    link = ctx.store.create_sign_in_link(email, "magic-link");
  }
  base::diag("local-backend", "sign-in link for {}: {}", email, magic_url_for(ctx, link));
}

// What the stand-in of the browser's account sign-in shows off this machine.
void send_stand_in_off(httplib::Response& res) {
  send_html(res, 403, "This way of signing in is off",
            "<p>This way of signing in is off on this server. Ask your admin for a sign-in "
            "link.</p>");
}

// The page a sign-in link opens: straight on to the application.
void send_deep_link_page(httplib::Response& res, const SignInLink& link) {
  std::string deep = html_escape(deep_link_for(link));
  send_html(res, 200, "Opening Tessarvolde",
            fmt::format("<p>Signing in as {}.</p><p><a id=\"open-app\" href=\"{}\">Open "
                        "Tessarvolde</a></p><script>location.href = "
                        "document.getElementById('open-app').href;</script>",
                        html_escape(link.email), deep));
}

void magic_link(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  std::string email(base::text::trim(string_member(*body, "email").value_or("")));
  if (!is_acceptable_sign_in_address(email))
    return send_error(res, 400, "a valid email address is required");
  request_link(ctx, email, req.remote_addr);
  send_json(res, 200, {{"ok", true}});
}

void magic_page(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  std::string token = req.path.substr(std::string_view("/auth/magic/").size());
  std::optional<SignInLink> link;
  {
    std::lock_guard lock(ctx.store_mu);
    link = ctx.store.find_link_by_token(token);
  }
  if (!link) return send_html(res, 404, "Link not found", "<p>This sign-in link is unknown.</p>");
  send_deep_link_page(res, *link);
}

void pending_links_page(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!local_tools_answer(req, ctx))
    return send_html(res, 200, "Tessarvolde backend",
                     "<p>Sign-in links go out by mail: ask for one in Tessarvolde.</p>");
  std::vector<SignInLink> links;
  {
    std::lock_guard lock(ctx.store_mu);
    links = ctx.store.pending_links();
  }
  std::string items;
  for (const auto& link : links) {
    items += fmt::format("<li>{} ({}) — <a href=\"{}\">sign in</a></li>", html_escape(link.email),
                         html_escape(base::format_utc(link.created_unix)),
                         html_escape(magic_url_for(ctx, link)));
  }
  if (items.empty()) items = "<li>No pending sign-in links.</li>";
  send_html(res, 200, "Pending sign-in links",
            "<ul>" + items + "</ul>" + model_servers().status_html());
}

// The browser's sign-in page: an address for a magic link, or the Google
// stand-in; both end in the sign-in deep link.
void desktop_login_page(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  std::string google;
  if (local_tools_answer(req, ctx))
    google = "<p><a id=\"google\" href=\"/api/auth/google-desktop\">Continue with Google</a></p>";
  send_html(res, 200, "Sign in to Tessarvolde",
            "<form method=\"post\" action=\"/desktop-login\">"
            "<label>Email <input name=\"email\" type=\"email\" required></label> "
            "<button type=\"submit\">Send sign-in link</button></form>" + google);
}

void desktop_login_submit(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  std::string email(base::text::trim(req.get_param_value("email")));
  if (!is_acceptable_sign_in_address(email))
    return send_html(res, 400, "Sign in to Tessarvolde", "<p>A valid email address is required.</p>");
  request_link(ctx, email, req.remote_addr);
  if (ctx.sign_in_mail)
    return send_html(res, 200, "Check your inbox",
                     fmt::format("<p>If {} may sign in on this server, a sign-in link is on its way "
                                 "to it.</p>",
                                 html_escape(email)));
  send_html(res, 200, "Check your inbox",
            fmt::format("<p>We sent a sign-in link to {}.</p>", html_escape(email)));
}

void google_page(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!local_tools_answer(req, ctx)) return send_stand_in_off(res);
  send_html(res, 200, "Sign in (local)",
            "<form method=\"post\" action=\"/api/auth/google-desktop\">"
            "<label>Email <input name=\"email\" type=\"email\" required></label> "
            "<button type=\"submit\">Continue</button></form>");
}

void google_submit(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!local_tools_answer(req, ctx)) return send_stand_in_off(res);
  std::string email(base::text::trim(req.get_param_value("email")));
  if (!is_acceptable_sign_in_address(email))
    return send_html(res, 400, "Sign in (local)", "<p>A valid email address is required.</p>");
  SignInLink link;
  {
    std::lock_guard lock(ctx.store_mu);
    link = ctx.store.create_sign_in_link(email, "google");
  }
  base::diag("local-backend", "browser sign-in for {}", email);
  send_deep_link_page(res, link);
}

}  // namespace

void add_auth_routes(Router& router) {
  router.add("POST", "/api/auth/magic-link", magic_link);
  router.add_prefix("GET", "/auth/magic/", magic_page);
  router.add("GET", "/", pending_links_page);
  router.add("GET", "/auth/links", pending_links_page);
  router.add("GET", "/desktop-login", desktop_login_page);
  router.add("POST", "/desktop-login", desktop_login_submit);
  router.add("GET", "/api/auth/google-desktop", google_page);
  router.add("POST", "/api/auth/google-desktop", google_submit);
}

}  // namespace localbackend
