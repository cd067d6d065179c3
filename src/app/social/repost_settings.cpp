/*
 * Loads and saves the auto-repost settings of X accounts over the backend's REST interface. A
 * reply runs from JSON text through a field reader that throws on the first bad value, and the
 * parse function turns that exception into an error result. A save goes the other way: the
 * settings become one compact JSON body, sent by PUT. Both calls share the session-expired text
 * and the wording for unexpected statuses, and keep nothing between calls.
 */
#include "app/social/repost_settings.h"

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/social/social_rest.h"
#include "app/social/x_client.h"
#include "app/workspaces.h"

namespace tv {
namespace {

using base::json::Json;
using base::json::ReadError;

// A record may come as an object, or as an array giving its fields in
// declaration order; trailing fields left out of an array take their
// defaults, and an array longer than the record is refused.
class Fields {
 public:
  explicit Fields(const Json& j) : j_(j) {
    if (!j.is_object() && !j.is_array()) throw ReadError("expected an object or an array");
  }
  // Calls must follow the record's declaration order, because an array is read by position alone.
  // For a rule, ["42", 30] gives the account id "42" and 30 minutes, and the third field keeps the
  // value it already had.
  template <class T>
  void next(std::string_view key, T& out, bool required) {
    const Json* v = nullptr;
    if (j_.is_object()) {
      auto it = j_.find(key);
      if (it != j_.end()) v = &*it;
    } else if (index_ < j_.size()) {
      v = &j_[index_];
    }
    // Counts absent fields as well, so that done() compares an array's length with the number of
    // fields the record has.
    ++index_;
    if (!v) {
      if (required) throw ReadError("missing field `" + std::string(key) + "`");
      return;
    }
    // Only an absent field takes its default; null is refused.
    if (v->is_null()) throw ReadError(std::string(key) + ": null");
    try {
      base::json::read(*v, out);
    } catch (const ReadError& e) {
      // The field's name goes in front, so the final message says where the bad value was.
      throw ReadError(std::string(key) + ": " + e.what());
    }
  }
  // Call it after the last next(). Only arrays are checked; unknown keys of an object are ignored.
  void done() const {
    if (j_.is_array() && j_.size() > index_) throw ReadError("too many fields");
  }

 private:
  // A reference: the JSON value must outlive the reader.
  const Json& j_;
  std::size_t index_ = 0;
};

void read_rule(const Json& j, CrossAccountRule& out) {
  Fields f(j);
  f.next("account_id", out.account_id, true);
  f.next("repost_after_minutes", out.repost_after_minutes, false);
  f.next("unrepost_after_minutes", out.unrepost_after_minutes, false);
  f.done();
}

void read_settings(const Json& j, RepostSettings& out) {
  Fields f(j);
  f.next("enabled", out.enabled, false);
  f.next("repost_after_minutes", out.repost_after_minutes, false);
  f.next("unrepost_after_minutes", out.unrepost_after_minutes, false);
  Json rules;
  f.next("cross_repost_accounts", rules, false);
  f.done();
  // An explicit null was already refused by next(), so null here means the key was absent and the
  // list stays empty.
  if (rules.is_null()) return;
  if (!rules.is_array()) throw ReadError("cross_repost_accounts: expected an array");
  // Each rule is filled in place. A bad one throws out of the whole parse, so no half-read list
  // reaches a caller.
  for (const auto& r : rules) read_rule(r, out.cross_repost_accounts.emplace_back());
}

RepostSettingsMap read_reply_value(const Json& j) {
  Fields f(j);
  Json settings;
  f.next("settings", settings, true);
  f.done();
  // Checked apart from Fields, which would also take an array: here the keys are the account ids,
  // and an array has none.
  if (!settings.is_object()) throw ReadError("settings: expected an object");
  RepostSettingsMap out;
  for (auto it = settings.begin(); it != settings.end(); ++it)
    read_settings(it.value(), out[it.key()]);
  return out;
}

// The reply statuses the fetch and the save word alike.
base::Error other_status(const ApiResponse& reply, std::string_view verb) {
  // Meant for statuses the caller has not worded itself. The backend's own detail wins; without
  // one the text falls back to the number, as in "Couldn't load repost settings (HTTP 500)."
  std::string detail = api_error_detail(reply.body);
  if (!detail.empty()) return base::make_error("Couldn't {} repost settings: {}", verb, detail);
  return base::make_error("Couldn't {} repost settings (HTTP {}).", verb, reply.status);
}

}  // namespace

base::Result<RepostSettingsMap> parse_repost_settings_reply(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed) return base::Error("parse repost-settings response", parsed.error());
  // The readers below this point report by throwing; callers of this function see only a Result.
  try {
    return read_reply_value(*parsed);
  } catch (const ReadError& e) {
    return base::Error("parse repost-settings response", base::Error(e.what()));
  } catch (const nlohmann::json::exception& e) {
    return base::Error("parse repost-settings response", base::Error(e.what()));
  }
}

std::string repost_settings_body(std::string_view workspace_uuid, std::string_view x_account_id,
                                 const RepostSettings& settings) {
  // An explicit array, so that settings without rules send [] and not null.
  Json rules = Json::array();
  for (const auto& r : settings.cross_repost_accounts) {
    rules.push_back({{"account_id", r.account_id},
                     {"repost_after_minutes", r.repost_after_minutes},
                     {"unrepost_after_minutes", r.unrepost_after_minutes}});
  }
  const Json body = {{"settings",
                      {{"cross_repost_accounts", std::move(rules)},
                       {"enabled", settings.enabled},
                       {"repost_after_minutes", settings.repost_after_minutes},
                       {"unrepost_after_minutes", settings.unrepost_after_minutes}}},
                     {"workspace_uuid", std::string(workspace_uuid)},
                     {"x_account_id", std::string(x_account_id)}};
  return base::json::to_compact(body);
}

base::Result<RepostSettingsMap> fetch_repost_settings(const Session& session) {
  auto reply = api_request_with_refresh("GET", workspace_query_url("/api/x/repost-settings"),
                                        session, std::nullopt);
  if (!reply) return reply.error();
  if (reply->status == 200) return parse_repost_settings_reply(reply->body);
  if (reply->status == 401) return base::Error(std::string(kSessionExpired));
  return other_status(*reply, "load");
}

base::Status save_repost_settings(const Session& session, std::string_view x_account_id,
                                  const RepostSettings& settings) {
  const std::string url = backend_endpoint("/api/x/repost-settings");
  // The workspace is the one current when the save runs; the settings themselves do not carry it.
  const std::string body = repost_settings_body(current_workspace_id(), x_account_id, settings);
  auto reply = api_request_with_refresh("PUT", url, session, body);
  if (!reply) return reply.error();
  // 400 and 404 have fixed sentences and drop the backend's detail; only the default case looks
  // for it.
  switch (reply->status) {
    case 200:
      return base::ok_status();
    case 400:
      return base::Error("Some values didn't pass validation — please review.");
    case 401:
      return base::Error(std::string(kSessionExpired));
    case 404:
      return base::Error("That X account is no longer connected.");
    default:
      return other_status(*reply, "save");
  }
}

}  // namespace tv
