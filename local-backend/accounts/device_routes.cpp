// Devices: the claim that turns a sign-in code into tokens, the rotating
// refresh, the web token and the revocation at log-out.

#include "base/clock.h"
#include "base/log.h"
#include "base/unicode.h"
#include "server.h"
#include "accounts/web_tokens.h"

namespace localbackend {
namespace {

// Both expiries leave as text from expiry_text, while the store keeps Unix seconds. claim adds the
// email to this object; refresh sends it as it stands.
base::json::Json pair_json(const TokenPair& pair) {
  return {{"device_token", pair.device_token},
          {"refresh_token", pair.refresh_token},
          {"device_token_expires_at", expiry_text(pair.device_expires_unix)},
          {"refresh_token_expires_at", expiry_text(pair.refresh_expires_unix)}};
}

// Which device signed in, for the admin who reads the log: its name as the
// device gave it (cut to 60 characters), the start of its hardware id (the
// whole id goes with every call as half of its credentials) and the address
// it came from.
std::string claim_line(const std::string& email, const base::json::Json& body, const std::string& hardware,
                       const std::string& peer) {
  const std::string name = string_member(body, "device_name").value_or("");
  const std::string_view id_start = base::text::take_chars(hardware, 8);
  return fmt::format("device claimed for {}: \"{}\" (hardware {}{}) from {}", email,
                     base::text::take_chars(name, 60), id_start, id_start.size() < hardware.size() ? "…" : "",
                     peer);
}

// The store lock covers just the one call that needs it: the body is checked before it, and the
// log line and reply are built from the copied result after it.
void claim(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto code = string_member(*body, "claim_code");
  auto hw = string_member(*body, "hardware_uuid");
  // An empty hardware_uuid is refused too: upsert_device finds a device by email and hardware id,
  // so blank ids would merge one account's machines into a single device.
  if (!code || code->empty() || !hw || hw->empty())
    return send_error(res, 400, "claim_code and hardware_uuid are required");
  std::optional<std::pair<std::string, TokenPair>> claimed;
  {
    std::lock_guard lock(ctx.store_mu);
    claimed = ctx.store.claim(*code, *body);
  }
  // Store::claim returns the same nothing for an unknown, a spent and a lapsed code, so one
  // message has to cover the three.
  if (!claimed) return send_error(res, 400, "invalid or expired claim code");
  base::diag("local-backend", "{}", claim_line(claimed->first, *body, *hw, req.remote_addr));
  auto reply = pair_json(claimed->second);
  reply["email"] = claimed->first;
  send_json(res, 200, reply);
}

// Gives each failed outcome its own 401 text, so the client can tell a spent token from a lapsed
// or revoked one. `pair` is filled on Ok alone, so the other cases must not read it.
void refresh(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto token = string_member(*body, "refresh_token");
  auto hw = string_member(*body, "hardware_uuid");
  if (!token || !hw) return send_error(res, 400, "refresh_token and hardware_uuid are required");
  TokenPair pair;
  RefreshOutcome outcome;
  {
    std::lock_guard lock(ctx.store_mu);
    outcome = ctx.store.refresh(*token, *hw, pair);
  }
  switch (outcome) {
    case RefreshOutcome::Ok:
      return send_json(res, 200, pair_json(pair));
    case RefreshOutcome::Unknown:
      return send_error(res, 401, "invalid refresh token");
    case RefreshOutcome::Used:
      return send_error(res, 401, "refresh token already used");
    case RefreshOutcome::Expired:
      return send_error(res, 401, "refresh token expired");
    case RefreshOutcome::Revoked:
      return send_error(res, 401, "sign-in revoked");
    case RefreshOutcome::WrongDevice:
      return send_error(res, 401, "refresh token of another device");
  }
}

// require_device has already written the error reply when it returns nothing, so a bare return is
// enough. remember needs no store lock, as it takes a mutex of its own.
void mint_web_token(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto device = require_device(req, res, ctx);
  if (!device) return;
  const std::string token = random_token("wt_");
  WebTokens::get().remember(token, device->email, base::clock().now_unix_secs());
  send_json(res, 200, {{"token", token}});
}

// Takes the refresh token instead of the device token, so a client whose hourly device token has
// lapsed can still log out. A repeat of the call succeeds again while the token's row is kept,
// since revoke_sign_in doesn't test the revoked mark.
void self_disconnect(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto token = string_member(*body, "refresh_token");
  auto hw = string_member(*body, "hardware_uuid");
  if (!token || !hw) return send_error(res, 400, "refresh_token and hardware_uuid are required");
  bool revoked;
  {
    std::lock_guard lock(ctx.store_mu);
    revoked = ctx.store.revoke_sign_in(*token, *hw);
  }
  if (!revoked) return send_error(res, 401, "invalid refresh token");
  send_json(res, 200, {{"ok", true}});
}

}  // namespace

void add_device_routes(Router& router) {
  router.add("POST", "/api/devices/claim", claim);
  router.add("POST", "/api/devices/refresh", refresh);
  router.add("POST", "/api/devices/mint-web-token", mint_web_token);
  router.add("POST", "/api/devices/self-disconnect", self_disconnect);
}

}  // namespace localbackend
