// Publishing, played locally: the X and Zernio accounts of each workspace,
// media uploads into the object store, posts, schedules, drafts and repost
// settings. Tests place accounts, drafts and settings through the control
// interface and read back what was posted, scheduled and published.
//
// State is kept per account and workspace in "social.json" of the state
// folder, like the backend's other records, and written at every change: a
// restart keeps the drafts, accounts and scheduled posts, which the program
// would otherwise mirror as gone.

#include <algorithm>
#include <tuple>
#include <utility>
#include <cctype>
#include <memory>
#include <variant>

#include <fmt/format.h>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "server.h"
#include "accounts/web_tokens.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Everything kept for one account's workspace. The JSON type each member starts with matters when
// loading: a stored value of another type is ignored.
struct WorkspaceSocial {
  Json x_accounts = Json::array();
  Json zernio_accounts = Json::array();
  Json drafts = Json::array();  // newest change first
  // An object rather than a list: the PUT route stores one entry per X account id.
  Json repost_settings = Json::object();
  Json scheduled = Json::array();
  Json posts = Json::array();
  Json publishes = Json::array();
};

// The lists of one workspace as stored, in this order.
constexpr std::pair<const char*, Json WorkspaceSocial::*> kStoredLists[] = {
    {"x_accounts", &WorkspaceSocial::x_accounts},   {"zernio_accounts", &WorkspaceSocial::zernio_accounts},
    {"drafts", &WorkspaceSocial::drafts},           {"repost_settings", &WorkspaceSocial::repost_settings},
    {"scheduled", &WorkspaceSocial::scheduled},     {"posts", &WorkspaceSocial::posts},
    {"publishes", &WorkspaceSocial::publishes}};

// Serves both as the snapshot that with() compares and as the body of a saved entry. A list
// missing from kStoredLists would therefore be neither saved nor noticed as changed.
Json stored_form(const WorkspaceSocial& w) {
  Json out = Json::object();
  for (const auto& [key, list] : kStoredLists) out[key] = w.*list;
  return out;
}

// Holds the records of all accounts behind one mutex. The public methods that use the records take
// the lock themselves, so a callback given to with() must not call them; find_by_id() takes no
// lock and may be used there.
class SocialState {
 public:
  // Reads the records a former run kept; a damaged file is set aside.
  explicit SocialState(std::filesystem::path dir) : file_(std::move(dir) / "social.json") {
    auto text = base::read_file(file_);
    // Without a readable file, as on a first run, the state starts empty and nothing is logged.
    if (!text) return;
    auto parsed = base::json::parse(*text);
    // A missing "workspaces" member fails the array test too, so it is treated like text that does
    // not parse.
    if (!parsed || !parsed->is_object() || !(*parsed)["workspaces"].is_array()) {
      base::keep_damaged_aside(file_);
      base::diag("local-backend", "{} is damaged; starting it empty", file_.string());
      return;
    }
    // Carries the numbering on from the former run; a file without a counter starts at 0.
    counter_ = parsed->value("counter", std::uint64_t{0});
    for (const Json& entry : (*parsed)["workspaces"]) {
      // An entry that doesn't name its account and workspace as text has no place in the map. It
      // is skipped, and the next save leaves it out of the file.
      if (!entry.is_object() || !entry.value("email", Json()).is_string() ||
          !entry.value("workspace_uuid", Json()).is_string())
        continue;
      WorkspaceSocial& w =
          records_[{entry["email"].get<std::string>(), entry["workspace_uuid"].get<std::string>()}];
      for (const auto& [key, list] : kStoredLists) {
        auto it = entry.find(key);
        // Only a value of the expected JSON type replaces the empty default, so one bad list does
        // not cost the workspace its others.
        if (it != entry.end() && it->type() == (w.*list).type()) w.*list = *it;
      }
    }
  }

  // Runs `f` on one workspace's records under the lock, and keeps what it
  // changed.
  template <class F>
  auto with(const std::string& email, const std::string& workspace, F f) {
    std::lock_guard lock(mu_);
    // Creates an empty record for a workspace not seen before. That alone doesn't differ from the
    // snapshot and writes nothing, but the record goes into the file with the next save.
    WorkspaceSocial& w = records_[{email, workspace}];
    // Compares the workspace with its state before the callback and saves from the destructor,
    // after the result has been made. It is declared after the lock and so is destroyed before it,
    // which keeps save() under the mutex. Each call copies the workspace's lists twice, reads
    // included.
    struct SaveIfChanged {
      SocialState& state;
      const WorkspaceSocial& w;
      const Json before;
      ~SaveIfChanged() {
        if (stored_form(w) != before) state.save();
      }
    } keep{*this, w, stored_form(w)};
    // Returned by value: a callback that returns a member hands out a copy, which the caller can
    // use without the lock.
    return f(w);
  }
  // The workspace of `email` holding the X account `id`, if any.
  std::optional<std::string> workspace_of_x_account(const std::string& email,
                                                    const std::string& id) {
    std::lock_guard lock(mu_);
    // The map is ordered by email and then workspace, so if an id is present in several
    // workspaces, the one whose identifier sorts first is chosen.
    for (const auto& [key, records] : records_) {
      if (key.first == email && find_by_id(records.x_accounts, id)) return key.second;
    }
    return std::nullopt;
  }
  // Removes every account of `list` whose id is `id`, in every workspace of
  // `email`; false when none was there.
  bool remove_account(const std::string& email, Json WorkspaceSocial::*list, const std::string& id) {
    // Goes over the records directly instead of through with(), which handles one workspace at a
    // time, and so has to save by itself.
    std::lock_guard lock(mu_);
    bool removed = false;
    for (auto& [key, records] : records_) {
      if (key.first != email) continue;
      Json kept = Json::array();
      for (const auto& item : records.*list) {
        // The id is compared as a JSON value: a missing id reads as null and a numeric one stays a
        // number, so neither equals the text. Items that are not objects are kept.
        if (item.is_object() && item.value("id", Json()) == Json(id))
          removed = true;
        else
          kept.push_back(item);
      }
      records.*list = std::move(kept);
    }
    // One write covers all workspaces that lost an account; when nothing matched, the file is left
    // alone.
    if (removed) save();
    return removed;
  }
  // Gives out numbers from one sequence shared by post addresses, publish ids and connected
  // accounts, starting at 1 with a new file. The counter is saved before the number is returned,
  // so once that write succeeds a restart does not give it out again.
  std::uint64_t next_number() {
    std::lock_guard lock(mu_);
    ++counter_;
    save();
    return counter_;
  }

  // The pointer leads into the list passed in, so it holds only while that list is unchanged. For
  // a list of the shared state, that means within the callback of with().
  static const Json* find_by_id(const Json& list, const std::string& id) {
    for (const auto& item : list) {
      if (item.is_object() && item.value("id", Json()) == Json(id)) return &item;
    }
    return nullptr;
  }

 private:
  // Under the lock. A failed write is said and the records stay in memory.
  void save() const {
    // Writes the whole state, every account included, at each change. Account and workspace are
    // added to the entry as plain members because JSON has no paired keys; the constructor reads
    // them back into the map's key.
    Json workspaces = Json::array();
    for (const auto& [key, w] : records_) {
      Json entry = stored_form(w);
      entry["email"] = key.first;
      entry["workspace_uuid"] = key.second;
      workspaces.push_back(std::move(entry));
    }
    const Json all = {{"counter", counter_}, {"workspaces", std::move(workspaces)}};
    // Mode 0600 leaves the file readable and writable by its owner only.
    if (auto st = base::atomic_write(file_, base::json::to_compact(all), 0600); !st)
      base::diag("local-backend", "saving {} failed: {}", file_.string(), st.error().chain());
  }

  std::filesystem::path file_;
  std::mutex mu_;
  std::map<std::pair<std::string, std::string>, WorkspaceSocial> records_;
  // The last number given out, not the next one.
  std::uint64_t counter_ = 0;
};

std::string now_text() {
  return expiry_text(base::clock().now_unix_secs());
}

void account_not_found(httplib::Response& res) {
  send_json(res, 404, {{"error", "account_not_found"}, {"detail", "X account not found"}});
}

void invalid(httplib::Response& res, std::string_view detail) {
  send_json(res, 400, {{"detail", std::string(detail)}});
}

// An absent member passes, since these lists are optional; null does not. Handlers that accept the
// body may then read each item as text.
bool is_string_list(const Json& body, const char* key) {
  auto it = body.find(key);
  if (it == body.end()) return true;
  return it->is_array() &&
         std::all_of(it->begin(), it->end(), [](const Json& v) { return v.is_string(); });
}

// Absent is fine, null is not. The drafts route, which takes a null video_key, therefore tests
// that member by itself.
bool is_optional_string(const Json& body, const char* key) {
  auto it = body.find(key);
  return it == body.end() || it->is_string();
}

// A storage key names an object that was uploaded.
bool media_present(const Json& body, Context& ctx) {
  // The body must have passed is_string_list() for "image_keys", because each item is read as text
  // here. A body that names no media counts as present.
  if (auto images = body.find("image_keys"); images != body.end()) {
    for (const auto& key : *images) {
      if (!ctx.objects.stat(key.get<std::string>())) return false;
    }
  }
  if (auto video = string_member(body, "video_key"); video && !ctx.objects.stat(*video))
    return false;
  return true;
}

// An empty image list is no media, while a video_key counts by being there at all.
bool has_media(const Json& body) {
  auto images = body.find("image_keys");
  return (images != body.end() && !images->empty()) || body.contains("video_key");
}

// Extensions become part of a storage key: letters and digits only.
bool plain_extension(const std::string& ext) {
  // Empty text passes, and the upload route then leaves out the dot. The lambda takes an unsigned
  // char because isalnum() is undefined for negative values.
  return ext.size() <= 16 && std::all_of(ext.begin(), ext.end(), [](unsigned char c) {
           return std::isalnum(c) != 0;
         });
}

void add_x_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/api/x/accounts", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    // The list is copied under the lock, and the reply is built from the copy once the lock is
    // released.
    Json accounts = state->with(call->device.email, call->workspace,
                                [](WorkspaceSocial& w) { return w.x_accounts; });
    send_json(res, 200, {{"accounts", std::move(accounts)}});
  });

  router.add("POST", "/api/x/upload-url", [](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto device = require_device(req, res, ctx);
    if (!device) return;
    auto body = json_object_body(req, res);
    if (!body) return;
    auto type = string_member(*body, "content_type");
    auto ext = string_member(*body, "ext");
    if (!type || !ext || !plain_extension(*ext))
      return invalid(res, "content_type and a plain ext are required");
    // The email is percent-encoded so that it stays a single path segment, and the fresh UUID
    // keeps two uploads from sharing a key. With the extension "png" the key ends in
    // "/<uuid>.png".
    std::string key = "x-media/" + base::percent_encode(device->email) + "/" + base::uuid_v4();
    if (!ext->empty()) key += "." + *ext;
    // The request names no size, so none is given to the store; the Zernio upload below does pass
    // one.
    auto put = ctx.objects.presign_put(key, std::nullopt, *type);
    send_json(res, 200, {{"url", put.url}, {"headers", put.headers}, {"key", key}});
  });

  router.add("POST", "/api/x/post", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto device = require_device(req, res, ctx);
    if (!device) return;
    auto body = json_object_body(req, res);
    if (!body) return;
    auto account = string_member(*body, "x_account_id");
    auto text = string_member(*body, "text");
    // These type checks come first because media_present() and has_media() below rely on them.
    if (!account || !text || !is_string_list(*body, "image_keys") ||
        !is_optional_string(*body, "video_key") || !is_optional_string(*body, "quote_tweet_id"))
      return invalid(res, "x_account_id and text are required");
    // The body names no workspace, so it is found from the account. This also limits posting to
    // accounts held by the calling user.
    auto workspace = state->workspace_of_x_account(device->email, *account);
    if (!workspace) return account_not_found(res);
    // Empty text is allowed when media comes with it.
    if (text->empty() && !has_media(*body)) return invalid(res, "text is required");
    if (!media_present(*body, ctx)) return invalid(res, "media not uploaded");
    // The number is drawn before with() is entered, since both take the same lock, and after the
    // checks, so a refused post uses none up.
    const std::string url = ctx.base_url + "/x/status/" + std::to_string(state->next_number());
    state->with(device->email, *workspace, [&](WorkspaceSocial& w) {
      // Keeps the request body as it was sent, with the address added, so that tests can read back
      // each member.
      Json post = *body;
      post["url"] = url;
      w.posts.push_back(std::move(post));
    });
    send_json(res, 200, {{"url", url}});
  });

  router.add("POST", "/api/x/schedule", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    const Json& body = call->body;
    auto account = string_member(body, "x_account_id");
    auto text = string_member(body, "text");
    auto at = string_member(body, "scheduled_at");
    if (!account || !text || !at || !is_string_list(body, "image_keys"))
      return invalid(res, "x_account_id, text and scheduled_at are required");
    // Only the workspace named in the request is searched here, unlike the post route, which looks
    // through all workspaces of the user.
    const bool known = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      return SocialState::find_by_id(w.x_accounts, *account) != nullptr;
    });
    if (!known) return account_not_found(res);
    // The time only has to be non-empty; it is stored as given and not parsed here.
    if (at->empty() || (text->empty() && !has_media(body)))
      return invalid(res, "text and a time are required");
    Json entry = body;
    // The workspace is already the key of the record, so the entry does not repeat it. The id and
    // status set next replace any that the client sent.
    entry.erase("workspace_uuid");
    entry["id"] = base::uuid_v4();
    entry["status"] = "scheduled";
    state->with(call->device.email, call->workspace,
                [&](WorkspaceSocial& w) { w.scheduled.push_back(std::move(entry)); });
    send_json(res, 200, {{"ok", true}});
  });
}

// The queue: what the schedule call placed and what tests seed, in that
// order; an entry leaves it only by a DELETE.
void add_queue_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/api/x/scheduled", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    Json posts = state->with(call->device.email, call->workspace, [](WorkspaceSocial& w) { return w.scheduled; });
    send_json(res, 200, {{"posts", std::move(posts)}});
  });

  router.add("DELETE", "/api/x/scheduled", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    auto id = string_member(call->body, "id");
    if (!id) return invalid(res, "id is required");
    // Removes each entry with this id and learns from the change in size whether there was one.
    // Seeded entries bring their own ids, so more than one may match.
    const bool removed = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      auto& list = w.scheduled;
      const auto before = list.size();
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const Json& p) { return p.is_object() && p.value("id", Json()) == Json(*id); }),
                 list.end());
      return list.size() != before;
    });
    if (!removed) return send_error(res, 404, "scheduled post not found");
    send_json(res, 200, {{"ok", true}});
  });

  // A signed address of the stored object (served with byte ranges).
  router.add("GET", "/api/x/scheduled-image", [](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto device = require_device(req, res, ctx);
    if (!device) return;
    const std::string key = req.get_param_value("key");
    // The object is checked before an address is made, because presign_get() returns plain text
    // and has no way to say that the object is missing.
    if (key.empty() || !ctx.objects.stat(key)) return send_error(res, 404, "not found");
    send_json(res, 200, {{"url", ctx.objects.presign_get(key)}});
  });
}

void add_zernio_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/api/zernio/accounts", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    Json accounts = state->with(call->device.email, call->workspace,
                                [](WorkspaceSocial& w) { return w.zernio_accounts; });
    send_json(res, 200, {{"accounts", std::move(accounts)}});
  });

  router.add("POST", "/api/zernio/upload-url", [](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto device = require_device(req, res, ctx);
    if (!device) return;
    auto body = json_object_body(req, res);
    if (!body) return;
    auto name = string_member(*body, "filename");
    auto type = string_member(*body, "content_type");
    auto size = body->find("size");
    // Only whole numbers from 0 up are taken; a negative size, a fraction or a number written as
    // text is refused.
    if (!name || !type || size == body->end() || !size->is_number_unsigned())
      return invalid(res, "filename, content_type and size are required");
    // The file name is required but does not enter the key, which is made of the user and a fresh
    // UUID.
    const std::string key =
        "zernio-media/" + base::percent_encode(device->email) + "/" + base::uuid_v4();
    auto put = ctx.objects.presign_put(key, size->get<std::uint64_t>(), *type);
    // Both addresses name the same key, one for writing and one for reading. The reading one is
    // handed out before the upload has happened; the publish route later turns it back into the
    // key and checks that the object is there.
    send_json(res, 200, {{"upload_url", put.url},
                         {"headers", put.headers},
                         {"public_url", ctx.objects.presign_get(key)}});
  });

  router.add("POST", "/api/zernio/publish", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    const Json& body = call->body;
    // This route answers its own refusals in plain text, where the other routes send JSON.
    auto reject = [&](std::string_view text) {
      res.status = 400;
      res.set_content(std::string(text), "text/plain; charset=utf-8");
    };
    auto content = string_member(body, "content");
    auto targets = body.find("targets");
    if (!content || targets == body.end() || !targets->is_array() || targets->empty())
      return reject("content and at least one target are required");
    auto video = body.find("video_url");
    // A post without a video skips this check, but a video_url that is present must be text, so
    // null is refused.
    if (video != body.end()) {
      // Turns the address back into a storage key. An address that the store doesn't recognise as
      // one for reading gives no key and is refused, and so is one whose object is missing.
      auto key = video->is_string()
                     ? ctx.objects.key_of_url("GET", video->get<std::string>())
                     : std::nullopt;
      if (!key || !ctx.objects.stat(*key)) return reject("video_url is not an uploaded file");
    }
    const bool all_known = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      // A target passes only when its account is in this workspace and has the same platform as
      // the target; one unknown target refuses the whole publish. An account without a platform
      // reads as null, which equals no text.
      return std::all_of(targets->begin(), targets->end(), [&](const Json& t) {
        auto id = t.is_object() ? string_member(t, "account_id") : std::nullopt;
        auto platform = t.is_object() ? string_member(t, "platform") : std::nullopt;
        const Json* account = id ? SocialState::find_by_id(w.zernio_accounts, *id) : nullptr;
        return platform && account && account->value("platform", Json()) == Json(*platform);
      });
    });
    if (!all_known) return reject("unknown account in targets");
    // Drawn between the two with() calls because next_number() takes the same lock. The number 7
    // gives "zp_7".
    const std::string post_id = "zp_" + std::to_string(state->next_number());
    state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      Json record = body;
      record["post_id"] = post_id;
      w.publishes.push_back(std::move(record));
    });
    send_json(res, 200, {{"post_id", post_id}, {"status", "published"}});
  });
}

void add_draft_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/api/x/drafts", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    Json drafts =
        state->with(call->device.email, call->workspace, [](WorkspaceSocial& w) { return w.drafts; });
    send_json(res, 200, {{"drafts", std::move(drafts)}});
  });

  router.add("POST", "/api/x/drafts", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    const Json& body = call->body;
    auto account = string_member(body, "x_account_id");
    auto text = string_member(body, "text");
    auto video = body.find("video_key");
    // A null video_key is accepted and means a draft without video, which is also how such a draft
    // is stored and sent back.
    if (!account || !text || !is_optional_string(body, "id") || !is_string_list(body, "image_keys") ||
        (video != body.end() && !video->is_null() && !video->is_string()))
      return invalid(res, "x_account_id and text are required");
    // Creates a draft or replaces the one with the same id. Search, removal and insertion happen
    // in one callback, so no other request sees the list without the draft.
    Json draft = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      // An id the client gives is used even when no draft has it yet; without one the draft gets a
      // fresh UUID.
      const std::string id = string_member(body, "id").value_or(base::uuid_v4());
      const std::string now = now_text();
      std::string created = now;
      auto& list = w.drafts;
      for (auto it = list.begin(); it != list.end(); ++it) {
        if (it->is_object() && it->value("id", Json()) == Json(id)) {
          // An edited draft keeps its first creation time; only updated_at moves on.
          created = it->value("created_at", now);
          list.erase(it);
          // Erasing invalidates the iterator, so the loop must end here.
          break;
        }
      }
      Json d = {{"id", id},
                {"x_account_id", *account},
                {"text", *text},
                {"image_keys", body.value("image_keys", Json::array())},
                {"video_key", video == body.end() ? Json() : *video},
                {"created_at", created},
                {"updated_at", now}};
      // Inserting at the front keeps the newest change first, so editing an old draft moves it to
      // the top.
      list.insert(list.begin(), d);
      return d;
    });
    send_json(res, 200, {{"draft", std::move(draft)}});
  });

  router.add("DELETE", "/api/x/drafts", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    auto id = string_member(call->body, "id");
    if (!id) return invalid(res, "id is required");
    // Only the draft record goes; media it names stays in the object store.
    const bool removed = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      auto& list = w.drafts;
      const auto before = list.size();
      list.erase(std::remove_if(list.begin(), list.end(),
                                [&](const Json& d) { return d.is_object() && d.value("id", Json()) == Json(*id); }),
                 list.end());
      return list.size() != before;
    });
    if (!removed) return send_error(res, 404, "draft not found");
    send_json(res, 200, {{"ok", true}});
  });
}

// The settings of one account as the backend keeps them, or the reason they
// are refused.
std::variant<Json, std::string> checked_settings(const Json& settings, const std::string& own_id,
                                                 const Json& accounts) {
  // The caller tells the two outcomes apart by the type the variant holds. Reasons are built
  // explicitly as std::string because Json can be made from text as well.
  if (!settings.is_object()) return std::string("settings must be an object");
  // A missing member means 0, while a negative, fractional or non-numeric one gives nothing, so
  // callers can tell a bad value from a zero.
  auto minutes = [&](const Json& obj, const char* key) -> std::optional<std::int64_t> {
    auto it = obj.find(key);
    if (it == obj.end()) return 0;
    if (!it->is_number_integer() || it->get<std::int64_t>() < 0) return std::nullopt;
    return it->get<std::int64_t>();
  };
  auto enabled = settings.find("enabled");
  auto repost = minutes(settings, "repost_after_minutes");
  auto unrepost = minutes(settings, "unrepost_after_minutes");
  if ((enabled != settings.end() && !enabled->is_boolean()) || !repost || !unrepost)
    return std::string("minutes must be whole numbers of at least 0");
  Json rules = Json::array();
  // Ids already used by a rule, so that an account gets at most one.
  std::vector<std::string> seen;
  if (auto list = settings.find("cross_repost_accounts"); list != settings.end()) {
    if (!list->is_array()) return std::string("cross_repost_accounts must be a list");
    for (const auto& rule : *list) {
      auto id = rule.is_object() ? string_member(rule, "account_id") : std::nullopt;
      if (!id) return std::string("every rule needs an account_id");
      if (*id == own_id) return std::string("an account cannot repost itself");
      // Rules may only name accounts from the list passed in, which the PUT route takes from the
      // same workspace.
      if (!SocialState::find_by_id(accounts, *id)) return std::string("unknown account in rules");
      if (std::find(seen.begin(), seen.end(), *id) != seen.end())
        return std::string("an account appears twice in the rules");
      seen.push_back(*id);
      auto r = minutes(rule, "repost_after_minutes");
      auto u = minutes(rule, "unrepost_after_minutes");
      if (!r || !u) return std::string("minutes must be whole numbers of at least 0");
      rules.push_back({{"account_id", *id}, {"repost_after_minutes", *r},
                       {"unrepost_after_minutes", *u}});
    }
  }
  // Rebuilt from the checked values, so members this code does not know are dropped and absent
  // ones are filled in: an empty object comes out as disabled, 0 and 0 minutes, and no rules.
  return Json{{"enabled", enabled != settings.end() && enabled->get<bool>()},
              {"repost_after_minutes", *repost},
              {"unrepost_after_minutes", *unrepost},
              {"cross_repost_accounts", std::move(rules)}};
}

void add_repost_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/api/x/repost-settings", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_query(req, res, ctx);
    if (!call) return;
    // Returns the settings of all accounts in the workspace at once, keyed by account id.
    Json settings = state->with(call->device.email, call->workspace,
                                [](WorkspaceSocial& w) { return w.repost_settings; });
    send_json(res, 200, {{"settings", std::move(settings)}});
  });

  router.add("PUT", "/api/x/repost-settings", [state](const httplib::Request& req, httplib::Response& res, Context& ctx) {
    auto call = workspace_call(req, res, ctx);
    if (!call) return;
    auto account = string_member(call->body, "x_account_id");
    auto settings = call->body.find("settings");
    if (!account || settings == call->body.end())
      return invalid(res, "x_account_id and settings are required");
    // Carries the reason out of the callback, whose own result only says whether the account
    // exists.
    std::optional<std::string> refused;
    // Lookup, check and store share one callback, so the account list that the rules are checked
    // against cannot change before they are stored. A refusal leaves the former settings in place.
    const bool known = state->with(call->device.email, call->workspace, [&](WorkspaceSocial& w) {
      if (!SocialState::find_by_id(w.x_accounts, *account)) return false;
      auto checked = checked_settings(*settings, *account, w.x_accounts);
      if (auto* reason = std::get_if<std::string>(&checked))
        refused = *reason;
      else
        w.repost_settings[*account] = std::get<Json>(std::move(checked));
      return true;
    });
    if (!known) return account_not_found(res);
    if (refused) return invalid(res, *refused);
    send_json(res, 200, {{"ok", true}});
  });
}

// Control: places any of the lists of one account's workspace, and shows
// them with what was posted, scheduled and published.
void add_social_control(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("POST", "/_control/social", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    auto body = json_object_body(req, res);
    if (!body) return;
    auto email = string_member(*body, "email");
    auto workspace = string_member(*body, "workspace_uuid");
    if (!email || !workspace) return send_error(res, 400, "email and workspace_uuid are required");
    state->with(*email, *workspace, [&](WorkspaceSocial& w) {
      // Lists absent from the body stay as they are; given ones replace the old value whole and
      // are stored unchecked. The queue, the posts and the publishes cannot be set through this
      // route.
      for (auto [key, slot] : {std::pair{"x_accounts", &w.x_accounts},
                               std::pair{"zernio_accounts", &w.zernio_accounts},
                               std::pair{"drafts", &w.drafts},
                               std::pair{"repost_settings", &w.repost_settings}}) {
        if (auto it = body->find(key); it != body->end()) *slot = *it;
      }
    });
    send_json(res, 200, {{"ok", true}});
  });

  router.add("GET", "/_control/social", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    Json out = state->with(req.get_param_value("email"), req.get_param_value("workspace_uuid"),
                           [](WorkspaceSocial& w) {
                             return Json{{"x_accounts", w.x_accounts},
                                         {"zernio_accounts", w.zernio_accounts},
                                         {"drafts", w.drafts},
                                         {"repost_settings", w.repost_settings},
                                         {"scheduled", w.scheduled},
                                         {"posts", w.posts},
                                         {"publishes", w.publishes}};
                           });
    send_json(res, 200, out);
  });

  // Queue entries as tests want them: `posts` appended (each keeps its own
  // id and status; a missing id gets one, a missing status is "scheduled").
  router.add("POST", "/_control/scheduled", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    auto body = json_object_body(req, res);
    if (!body) return;
    auto email = string_member(*body, "email");
    auto workspace = string_member(*body, "workspace_uuid");
    auto posts = body->find("posts");
    if (!email || !workspace || posts == body->end() || !posts->is_array())
      return send_error(res, 400, "email, workspace_uuid and posts are required");
    Json ids = Json::array();
    state->with(*email, *workspace, [&](WorkspaceSocial& w) {
      // Each item is taken as a copy because members may be added before it is moved into the
      // queue.
      for (Json p : *posts) {
        // Items that are not objects are skipped without an id, so the reply may hold fewer ids
        // than the request had posts.
        if (!p.is_object()) continue;
        if (!p.contains("id")) p["id"] = base::uuid_v4();
        if (!p.contains("status")) p["status"] = "scheduled";
        // The id must be read before the next line moves the entry away.
        ids.push_back(p["id"]);
        w.scheduled.push_back(std::move(p));
      }
    });
    send_json(res, 200, {{"ids", std::move(ids)}});
  });

  // Moves one entry to another status ("posted" with a posted_url, "failed"
  // with an error, or any other).
  router.add("POST", "/_control/scheduled/status", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    auto body = json_object_body(req, res);
    if (!body) return;
    auto email = string_member(*body, "email");
    auto workspace = string_member(*body, "workspace_uuid");
    auto id = string_member(*body, "id");
    auto status = string_member(*body, "status");
    if (!email || !workspace || !id || !status)
      return send_error(res, 400, "email, workspace_uuid, id and status are required");
    const bool found = state->with(*email, *workspace, [&](WorkspaceSocial& w) {
      // Changes the first entry with this id and stops there.
      for (auto& p : w.scheduled) {
        if (!p.is_object() || p.value("id", Json()) != Json(*id)) continue;
        p["status"] = *status;
        // Copied only when given. A value from an earlier change stays, so an entry that goes from
        // "failed" to "posted" keeps its error unless the request sends another.
        for (const char* key : {"posted_url", "error"}) {
          if (auto it = body->find(key); it != body->end()) p[key] = *it;
        }
        return true;
      }
      return false;
    });
    if (!found) return send_error(res, 404, "scheduled post not found");
    send_json(res, 200, {{"ok", true}});
  });
}


// ---- Connecting through the browser ------------------------------------

std::int64_t now_secs() {
  return base::clock().now_unix_secs();
}

// The 302 makes the browser go on to the given address, which the connect routes use to hand the
// outcome back through a custom URL scheme.
void redirect(httplib::Response& res, const std::string& to) {
  res.status = 302;
  res.set_header("Location", to);
  res.set_content("", "text/plain");
}

void connect_failed(httplib::Response& res, std::string_view why) {
  // The reason travels in the query, so it is percent-encoded to keep its blanks from breaking the
  // address.
  redirect(res, "tessarvolde://social-error?error=" + base::percent_encode(why));
}

// GET /connect?platform=P&wt=T&workspace_uuid=W: the page with its Connect
// button; the token is spent only when the button is pressed.
void connect_page(const httplib::Request& req, httplib::Response& res, Context&) {
  const std::string platform = req.get_param_value("platform");
  const std::string token = req.get_param_value("wt");
  const std::string workspace = req.get_param_value("workspace_uuid");
  // The last argument is false here, so showing or reloading the page leaves the token usable; the
  // POST below passes true.
  if (platform.empty() || !WebTokens::get().user(token, now_secs(), false))
    return connect_failed(res, "invalid or expired link");
  // Platform, token and workspace come from the query string and are escaped before they go into
  // the markup. The hidden fields hand them on to the POST, as nothing is remembered between the
  // two requests.
  send_html(res, 200, "Connect an account",
            fmt::format("<p>Connect a {} account to Tessarvolde.</p>"
                        "<form method=\"post\" action=\"/connect\">"
                        "<input type=\"hidden\" name=\"platform\" value=\"{}\">"
                        "<input type=\"hidden\" name=\"wt\" value=\"{}\">"
                        "<input type=\"hidden\" name=\"workspace_uuid\" value=\"{}\">"
                        "<button id=\"connect\" type=\"submit\">Connect</button></form>",
                        html_escape(platform), html_escape(platform), html_escape(token), html_escape(workspace)));
}

// GET /account?wt=T&workspace_uuid=W: the web account page, where accounts
// are connected. The application opens it with a web token, as it opens the
// connect page; each platform's button is that page's form. Opened without a
// valid token (typed in, or the token spent) it says where to open it from.
constexpr std::pair<const char*, const char*> kAccountPlatforms[] = {
    {"x", "X / Twitter"}, {"instagram", "Instagram"}, {"tiktok", "TikTok"}, {"youtube", "YouTube"}};

void account_page(const httplib::Request& req, httplib::Response& res, Context&) {
  const std::string token = req.get_param_value("wt");
  const std::string workspace = req.get_param_value("workspace_uuid");
  // Looks at the token without spending it, like the connect page, but answers with a page of
  // instructions instead of a redirect, since the page may have been opened by hand.
  if (token.empty() || !WebTokens::get().user(token, now_secs(), false))
    return send_html(res, 200, "Your account",
                     "<p>Open this page from Tessarvolde to connect your social accounts: "
                     "\u201cConnect an account\u201d in a post, or Preferences \u2192 Social.</p>");
  std::string forms;
  // The platform ids and labels are constants from the table above and go in as they are; token
  // and workspace come from the request and are escaped. All forms carry the same token, so
  // pressing one button spends it for the others too.
  for (const auto& [id, label] : kAccountPlatforms)
    forms += fmt::format("<form method=\"post\" action=\"/connect\">"
                         "<input type=\"hidden\" name=\"platform\" value=\"{}\">"
                         "<input type=\"hidden\" name=\"wt\" value=\"{}\">"
                         "<input type=\"hidden\" name=\"workspace_uuid\" value=\"{}\">"
                         "<button id=\"connect-{}\" type=\"submit\">Connect {}</button></form>",
                         id, html_escape(token), html_escape(workspace), id, label);
  send_html(res, 200, "Your account", "<p>Connect a social account to Tessarvolde.</p>" + forms);
}

// The Connect button: X accounts join the X list, the others the
// publishing service's, in the workspace the page was opened for.
void add_connect_routes(Router& router, const std::shared_ptr<SocialState>& state) {
  router.add("GET", "/connect", connect_page);
  router.add("GET", "/account", account_page);
  // The publishing service's own pages, which the publish dialog links to.
  router.add("GET", "/dashboard", [](const httplib::Request&, httplib::Response& res, Context&) {
    send_html(res, 200, "Dashboard", "<p>Connect your social accounts here.</p>");
  });
  router.add("GET", "/dashboard/posts", [](const httplib::Request&, httplib::Response& res, Context&) {
    send_html(res, 200, "Posts", "<p>Your published posts and their delivery.</p>");
  });
  router.add("POST", "/connect", [state](const httplib::Request& req, httplib::Response& res, Context&) {
    const std::string platform = req.get_param_value("platform");
    const std::string workspace = req.get_param_value("workspace_uuid");
    // Spends the token, so a second press with the same one ends in the failure redirect. The user
    // comes from the token, not from the form.
    auto email = WebTokens::get().user(req.get_param_value("wt"), now_secs(), true);
    if (platform.empty() || !email) return connect_failed(res, "invalid or expired link");
    // One number serves both the id and the user name: with 7, platform "x" gives "x-7" and
    // "x_user7", and "tiktok" gives "z-7" and "tiktok_user7".
    const std::uint64_t n = state->next_number();
    const std::string username = fmt::format("{}_user{}", platform, n);
    state->with(*email, workspace, [&](WorkspaceSocial& w) {
      // The two lists hold differently shaped entries. The platform member of the second kind is
      // what the publish route compares with its targets.
      if (platform == "x")
        w.x_accounts.push_back(Json{{"id", fmt::format("x-{}", n)}, {"x_username", username}, {"x_name", username}});
      else
        w.zernio_accounts.push_back(Json{{"id", fmt::format("z-{}", n)},
                                         {"platform", platform},
                                         {"username", username},
                                         {"displayName", username},
                                         {"isActive", true}});
    });
    base::diag("local-backend", "connected {} account {} for {}", platform, username, *email);
    redirect(res, "tessarvolde://social-connected?username=" + base::percent_encode(username));
  });
  // The two disconnect routes differ only in the body member that holds the id and in the list
  // they search, so one handler is registered for each row.
  for (auto [path, key, list] : {std::tuple{"/api/x/disconnect", "id", &WorkspaceSocial::x_accounts},
                                 std::tuple{"/api/zernio/disconnect", "account_id", &WorkspaceSocial::zernio_accounts}}) {
    // The handler outlives this loop, so it takes its own copies of the key and the member
    // pointer.
    router.add("POST", path, [state, key = key, list = list](const httplib::Request& req, httplib::Response& res, Context& ctx) {
      auto device = require_device(req, res, ctx);
      if (!device) return;
      auto body = json_object_body(req, res);
      if (!body) return;
      auto id = string_member(*body, key);
      if (!id) return send_error(res, 400, fmt::format("{} is required", key));
      // Needs no workspace: the account is removed from all workspaces of the calling user, and
      // from no other user's.
      if (!state->remove_account(device->email, list, *id)) return send_error(res, 404, "account not found");
      send_json(res, 200, {{"ok", true}});
    });
  }
}

}  // namespace

// Loads the saved records once and shares that one state among all route groups. It must stay a
// single instance per folder, because each save writes the whole file from its own memory and
// would overwrite what another had saved.
void add_social_routes(Router& router, const std::filesystem::path& state_dir) {
  auto state = std::make_shared<SocialState>(state_dir);
  add_x_routes(router, state);
  add_queue_routes(router, state);
  add_zernio_routes(router, state);
  add_draft_routes(router, state);
  add_repost_routes(router, state);
  add_social_control(router, state);
  add_connect_routes(router, state);
}

}  // namespace localbackend
