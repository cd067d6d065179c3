// Connecting social accounts: the browser's connect page, which a web token
// minted by the application opens once, and the disconnect calls.

#include <fmt/format.h>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/log.h"
#include "server.h"
#include "social_accounts.h"

namespace localbackend {
namespace {

std::int64_t now_secs() {
  return base::clock().now_unix_secs();
}

// Answers 302 with an empty body; the browser follows the Location header.
void redirect(httplib::Response& res, const std::string& to) {
  res.status = 302;
  res.set_header("Location", to);
  res.set_content("", "text/plain");
}

void connect_failed(httplib::Response& res, std::string_view why) {
  // The custom scheme hands the result to the application instead of another web page. The reason
  // is encoded because it travels as a query value.
  redirect(res, "tessarvolde://social-error?error=" + base::percent_encode(why));
}

// GET /connect?platform=P&wt=T&workspace_uuid=W: the page with its Connect
// button; the token is spent only when the button is pressed.
void connect_page(const httplib::Request& req, httplib::Response& res, Context&) {
  const std::string platform = req.get_param_value("platform");
  const std::string token = req.get_param_value("wt");
  const std::string workspace = req.get_param_value("workspace_uuid");
  // Looks the token up without spending it, so loading or reloading the page leaves it good for
  // the button.
  if (platform.empty() || !SocialAccounts::get().web_token_user(token, now_secs(), false))
    return connect_failed(res, "invalid or expired link");
  // The hidden fields carry the three query values over to the POST. They come straight from the
  // URL, so each is escaped before it enters the HTML.
  send_html(res, 200, "Connect an account",
            fmt::format("<p>Connect a {} account to Tessarvolde.</p>"
                        "<form method=\"post\" action=\"/connect\">"
                        "<input type=\"hidden\" name=\"platform\" value=\"{}\">"
                        "<input type=\"hidden\" name=\"wt\" value=\"{}\">"
                        "<input type=\"hidden\" name=\"workspace_uuid\" value=\"{}\">"
                        "<button id=\"connect\" type=\"submit\">Connect</button></form>",
                        html_escape(platform), html_escape(platform), html_escape(token), html_escape(workspace)));
}

void connect_submit(const httplib::Request& req, httplib::Response& res, Context&) {
  const std::string platform = req.get_param_value("platform");
  // Spends the token: a second press of the button ends in the error redirect. The user is taken
  // from the token, never from the form.
  auto email = SocialAccounts::get().web_token_user(req.get_param_value("wt"), now_secs(), true);
  if (platform.empty() || !email) return connect_failed(res, "invalid or expired link");
  const std::string username =
      SocialAccounts::get().connect(*email, platform, req.get_param_value("workspace_uuid"));
  base::diag("local-backend", "connected {} account {} for {}", platform, username, *email);
  redirect(res, "tessarvolde://social-connected?username=" + base::percent_encode(username));
}

void disconnect(const httplib::Request& req, httplib::Response& res, Context& ctx, const char* list,
                const char* key) {
  // On a null result here, or from the body below, the handler just returns and relies on the
  // helper having filled in the response.
  auto device = require_device(req, res, ctx);
  if (!device) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto id = string_member(*body, key);
  if (!id) return send_error(res, 400, fmt::format("{} is required", key));
  // The email comes from the device, so a caller reaches only that user's accounts; an id
  // belonging to someone else gives the same 404 as an unknown one.
  if (!SocialAccounts::get().disconnect(device->email, list, *id)) return send_error(res, 404, "account not found");
  send_json(res, 200, {{"ok", true}});
}

// POST /_control/social-accounts {"email", "x": [...], "zernio": [...]}
void set_accounts(const httplib::Request& req, httplib::Response& res, Context&) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto email = string_member(*body, "email");
  if (!email) return send_error(res, 400, "email is required");
  // The whole body may be passed on, as set_lists() picks out only the two arrays. A list left out
  // of the request is thereby emptied, not kept.
  SocialAccounts::get().set_lists(*email, *body);
  send_json(res, 200, {{"ok", true}});
}

}  // namespace

void add_social_routes(Router& router) {
  router.add("GET", "/connect", connect_page);
  router.add("POST", "/connect", connect_submit);
  router.add("POST", "/api/x/disconnect", [](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    // The two routes name the id differently in the request ("id" here, "account_id" below), but
    // both are compared with the stored account's "id".
    disconnect(req, res, ctx, "x", "id");
  });
  router.add("POST", "/api/zernio/disconnect",
             [](const httplib::Request& req, httplib::Response& res, Context& ctx) {
               disconnect(req, res, ctx, "zernio", "account_id");
             });
  router.add("POST", "/_control/social-accounts", set_accounts);
}

}  // namespace localbackend
