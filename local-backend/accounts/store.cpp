/*
 * Holds each table as JSON in memory, loaded once by the constructor, and rewrites a table's file
 * whole after a change. A sign-in starts as a link, whose claim code is spent for a device row and
 * a first token pair; refresh then trades a refresh token for the next pair, and authorise checks
 * a device token against its own row and the device's. A session id made at the claim is carried
 * through each refresh, and revoke_sign_in uses it to find the tokens to refuse. The object lists
 * set for tests are not saved.
 */
#include "accounts/store.h"

#include <random>

#include "base/clock.h"
#include "base/fs.h"
#include "base/log.h"

namespace localbackend {
namespace {

constexpr const char* kAccounts = "accounts.json";
constexpr const char* kDevices = "devices.json";
constexpr const char* kTokens = "tokens.json";
constexpr const char* kLinks = "sign-in-links.json";
constexpr const char* kDeletions = "sync-deletions.json";

std::string str_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// A missing number reads as 0, which the time tests take as long past: a token row without
// expires_unix is refused, and a link without created_unix counts as lapsed.
std::int64_t int_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_number_integer() ? it->get<std::int64_t>() : 0;
}

bool bool_of(const Json& obj, const char* key) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::string expiry_text(std::int64_t unix_secs) {
  std::string text = base::format_utc(unix_secs);  // ...SSZ
  text.insert(text.size() - 1, ".000");
  return text;
}

std::string random_token(std::string_view prefix) {
  // One device per thread: concurrent calls on a shared random_device would be a data race, and
  // mint_web_token gets here without the store lock.
  static thread_local std::random_device rd;
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(prefix);
  for (int i = 0; i < 16; ++i) {
    unsigned v = rd();
    // Four digits come from the low 16 bits of each draw, lowest first: 0x1234abcd gives "dcba".
    // Sixteen draws make 256 bits.
    for (int j = 0; j < 4; ++j) out.push_back(kHex[(v >> (j * 4)) & 0xF]);
  }
  return out;
}

Store::Store(std::filesystem::path dir) : dir_(std::move(dir)) {
  accounts_ = load(kAccounts, Json::object());
  devices_ = load(kDevices, Json::object());
  tokens_ = load(kTokens, Json::object());
  // authorise and session_of are const and index these keys with [], which can't add a missing one
  // on a const object, so both must exist from here on.
  if (!tokens_.contains("device_tokens")) tokens_["device_tokens"] = Json::object();
  if (!tokens_.contains("refresh_tokens")) tokens_["refresh_tokens"] = Json::object();
  links_ = load(kLinks, Json::object());
  deletions_ = load(kDeletions, Json::array());
}

// The fallback also states the expected shape: a file that parses but holds an array where an
// object is due counts as damaged. A file that can't be read gives the fallback without a log
// line.
Json Store::load(const char* name, Json fallback) {
  auto path = dir_ / name;
  auto text = base::read_file(path);
  if (!text) return fallback;
  auto parsed = base::json::parse(*text);
  if (!parsed || parsed->type() != fallback.type()) {
    base::keep_damaged_aside(path);
    base::diag("local-backend", "{} is damaged; starting it empty", path.string());
    return fallback;
  }
  return *std::move(parsed);
}

// A failed write is logged and not reported to the caller. The change stays in memory, and the
// next successful save of the same table carries it, as the table is written whole.
void Store::save(const char* name, const Json& value) {
  if (auto st = base::atomic_write(dir_ / name, base::json::to_pretty(value), 0600); !st)
    base::diag("local-backend", "saving {} failed: {}", name, st.error().chain());
}

std::int64_t Store::now() const {
  return base::clock().now_unix_secs();
}

SignInLink Store::create_sign_in_link(const std::string& email, const std::string& via) {
  SignInLink link{random_token("cc_"), random_token("ml_"), email, via, now()};
  // A lapsed link signs nobody in: kept, every request for a link would add
  // to a file read and written whole at each one.
  for (auto it = links_.begin(); it != links_.end();) {
    // A link exactly 900 seconds old is kept and one of 901 goes, the same limit claim and
    // pending_links use.
    if (now() - int_of(*it, "created_unix") > kSignInLinkSecs) it = links_.erase(it);
    else ++it;
  }
  links_[link.claim_code] = {{"link_token", link.link_token},
                             {"email", email},
                             {"via", via},
                             {"created_unix", link.created_unix},
                             {"used", false}};
  save(kLinks, links_);
  return link;
}

// Scans, because the table is keyed by claim code. Neither age nor the used mark is checked here:
// claim does that when the code is presented.
std::optional<SignInLink> Store::find_link_by_token(const std::string& link_token) const {
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    if (str_of(*it, "link_token") == link_token)
      return SignInLink{it.key(), link_token, str_of(*it, "email"), str_of(*it, "via"),
                        int_of(*it, "created_unix")};
  }
  return std::nullopt;
}

std::vector<SignInLink> Store::pending_links() const {
  std::vector<SignInLink> out;
  for (auto it = links_.begin(); it != links_.end(); ++it) {
    if (bool_of(*it, "used") || now() - int_of(*it, "created_unix") > kSignInLinkSecs) continue;
    out.push_back({it.key(), str_of(*it, "link_token"), str_of(*it, "email"), str_of(*it, "via"),
                   int_of(*it, "created_unix")});
  }
  std::stable_sort(out.begin(), out.end(),
                   [](const auto& a, const auto& b) { return a.created_unix > b.created_unix; });
  return out;
}

// A repeated sign-in with the same email and hardware id keeps the device id, so tokens of earlier
// sign-ins still find their row. The row itself is replaced whole: a device_name left out this
// time becomes empty.
std::string Store::upsert_device(const std::string& email, const Json& info) {
  if (!accounts_.contains(email)) {
    accounts_[email] = {{"created_at", base::format_utc(now())}};
    save(kAccounts, accounts_);
  }
  std::string hw = str_of(info, "hardware_uuid");
  std::string id;
  for (auto it = devices_.begin(); it != devices_.end(); ++it) {
    if (str_of(*it, "email") == email && str_of(*it, "hardware_uuid") == hw) id = it.key();
  }
  if (id.empty()) id = random_token("dev_");
  devices_[id] = {{"email", email},
                  {"hardware_uuid", hw},
                  {"device_name", str_of(info, "device_name")},
                  {"os", str_of(info, "os")},
                  {"app_version", str_of(info, "app_version")},
                  {"claimed_at", base::format_utc(now())},
                  {"revoked", false}};
  save(kDevices, devices_);
  return id;
}

void Store::forget_lapsed_tokens() {
  // A device token is forgotten one token life after it lapsed (its sign-in
  // is still named for a while by what a test steers); a refresh token once
  // it lapsed, spent or not: until then a spent one is told from an unknown.
  auto forget = [&](Json& tokens, std::int64_t grace) {
    for (auto it = tokens.begin(); it != tokens.end();) {
      // With no grace a refresh token may go from its expiry second on. A device token expiring at
      // 3600 is refused from 3600, but its row goes at the first issue_pair from 7200.
      if (int_of(*it, "expires_unix") + grace <= now()) it = tokens.erase(it);
      else ++it;
    }
  };
  forget(tokens_["device_tokens"], kDeviceTokenSecs);
  forget(tokens_["refresh_tokens"], 0);
}

// Saves once, at the end, which also stores the removal of the rows just forgotten and the used
// mark that refresh sets before calling.
TokenPair Store::issue_pair(const std::string& device_id, const std::string& session) {
  forget_lapsed_tokens();
  TokenPair pair{random_token("dt_"), random_token("rt_"), now() + kDeviceTokenSecs,
                 now() + kRefreshTokenSecs};
  tokens_["device_tokens"][pair.device_token] = {
      {"device_id", device_id}, {"expires_unix", pair.device_expires_unix}, {"session", session}};
  tokens_["refresh_tokens"][pair.refresh_token] = {{"device_id", device_id},
                                                   {"expires_unix", pair.refresh_expires_unix},
                                                   {"used", false},
                                                   {"session", session}};
  save(kTokens, tokens_);
  return pair;
}

std::optional<std::pair<std::string, TokenPair>> Store::claim(const std::string& code,
                                                              const Json& device_info) {
  auto it = links_.find(code);
  if (it == links_.end() || bool_of(*it, "used") ||
      now() - int_of(*it, "created_unix") > kSignInLinkSecs)
    return std::nullopt;
  (*it)["used"] = true;
  // Saved before any token is issued: a stop in between costs the user a new link, while the other
  // order could leave a code on disk that works twice.
  save(kLinks, links_);
  std::string email = str_of(*it, "email");
  return std::make_pair(email, issue_pair(upsert_device(email, device_info), random_token("ses_")));
}

std::pair<std::string, TokenPair> Store::sign_in_directly(const std::string& email,
                                                          const Json& device_info) {
  return {email, issue_pair(upsert_device(email, device_info), random_token("ses_"))};
}

// The order of the tests decides the answer: a token both spent and logged out reports Revoked,
// and one both spent and lapsed reports Used. A wrong hardware id is found before the token is
// marked, so the rightful device can still use it.
RefreshOutcome Store::refresh(const std::string& refresh_token, const std::string& hardware_uuid,
                              TokenPair& out) {
  auto& refresh_tokens = tokens_["refresh_tokens"];
  auto it = refresh_tokens.find(refresh_token);
  if (it == refresh_tokens.end()) return RefreshOutcome::Unknown;
  if (bool_of(*it, "revoked")) return RefreshOutcome::Revoked;
  if (bool_of(*it, "used")) return RefreshOutcome::Used;
  if (int_of(*it, "expires_unix") <= now()) return RefreshOutcome::Expired;
  std::string device_id = str_of(*it, "device_id");
  auto dev = devices_.find(device_id);
  if (dev == devices_.end() || bool_of(*dev, "revoked")) return RefreshOutcome::Revoked;
  if (str_of(*dev, "hardware_uuid") != hardware_uuid) return RefreshOutcome::WrongDevice;
  (*it)["used"] = true;
  // Device id and session are strings of their own by the time issue_pair runs; it may erase rows,
  // so `it` must not be read afterwards.
  out = issue_pair(device_id, str_of(*it, "session"));  // saves the spent token too
  return RefreshOutcome::Ok;
}

bool Store::revoke_sign_in(const std::string& refresh_token, const std::string& hardware_uuid) {
  auto& refresh_tokens = tokens_["refresh_tokens"];
  auto it = refresh_tokens.find(refresh_token);
  if (it == refresh_tokens.end()) return false;
  const std::string device_id = str_of(*it, "device_id");
  auto dev = devices_.find(device_id);
  if (dev == devices_.end() || str_of(*dev, "hardware_uuid") != hardware_uuid) return false;
  // Only this sign-in's tokens: two homes on one machine signed in with one
  // address are one device, and one of them logging out must not end the
  // other's work.
  const std::string session = str_of(*it, "session");
  // Rows are marked, not erased, so that refresh can answer Revoked instead of Unknown; they leave
  // later through forget_lapsed_tokens.
  for (auto* tokens : {&tokens_["device_tokens"], &refresh_tokens}) {
    for (auto& token : *tokens) {
      if (str_of(token, "device_id") == device_id && str_of(token, "session") == session)
        token["revoked"] = true;
    }
  }
  save(kTokens, tokens_);
  return true;
}

// The email comes from the device row, not the token's, so that row must exist and not be revoked
// even when the token is good. At the very second of expires_unix the token is already refused.
std::optional<AuthorisedDevice> Store::authorise(const std::string& device_token,
                                                 const std::string& hardware_uuid) const {
  const auto& device_tokens = tokens_["device_tokens"];
  auto it = device_tokens.find(device_token);
  if (it == device_tokens.end() || bool_of(*it, "revoked") || int_of(*it, "expires_unix") <= now())
    return std::nullopt;
  std::string device_id = str_of(*it, "device_id");
  auto dev = devices_.find(device_id);
  if (dev == devices_.end() || bool_of(*dev, "revoked") ||
      str_of(*dev, "hardware_uuid") != hardware_uuid)
    return std::nullopt;
  return AuthorisedDevice{device_id, str_of(*dev, "email")};
}

// Tells the sign-in without judging it: a lapsed or revoked token still gets its session while its
// row is kept, so this can't stand in for authorise.
std::optional<std::string> Store::session_of(const std::string& device_token) const {
  const auto& device_tokens = tokens_["device_tokens"];
  auto it = device_tokens.find(device_token);
  if (it == device_tokens.end()) return std::nullopt;
  return str_of(*it, "session");
}

void Store::record_sync_deletion(const std::string& email, const Json& request) {
  Json row = request;
  row["email"] = email;
  row["at"] = base::format_utc(now());
  deletions_.push_back(std::move(row));
  // What tests read back, recent ones only: a log kept whole would grow with
  // every delete any account asks for.
  if (deletions_.size() > kKeptDeletions)
    deletions_.erase(deletions_.begin(), deletions_.end() - static_cast<std::ptrdiff_t>(kKeptDeletions));
  save(kDeletions, deletions_);
}

// A list that was set empty comes back as an empty list, distinct from nothing set.
std::optional<Json> Store::sync_objects_override(const std::string& email,
                                                 const std::string& workspace) const {
  auto account = sync_objects_.find(email);
  if (account == sync_objects_.end()) return std::nullopt;
  auto objects = account->find(workspace);
  if (objects == account->end()) return std::nullopt;
  return *objects;
}

void Store::set_sync_objects(const std::string& email, const std::string& workspace, Json objects) {
  sync_objects_[email][workspace] = std::move(objects);
}

}  // namespace localbackend
