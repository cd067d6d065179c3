#pragma once
// The request plumbing shared by the route files: one router in front of
// httplib so that every request is logged and may be answered by a scripted
// reply before its real handler runs.

#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <httplib.h>

#include "control/control.h"
#include "objects/folder_store.h"
#include "realtime/realtime_channel.h"
#include "sign_in/mail_options.h"
#include "accounts/store.h"
#include "workspaces/workspace_records.h"

namespace localbackend {

struct Context {
  Store& store;
  std::mutex& store_mu;  // held by handlers around every use of `store`
  Control& control;
  std::string base_url;          // "http://127.0.0.1:8787", for links the backend hands out
  ObjectStore& objects;          // uploaded files; thread-safe by itself
  FolderStore* folder_objects;   // the same store when it is the folder engine, served here
  WorkspaceRecords& workspaces;  // cloud workspaces and sync rows; thread-safe by itself
  RealtimeChannel& realtime;     // the websocket service; thread-safe by itself
  std::string realtime_url;      // its base address, as the token reply names it
  // The routes of this machine alone (access/reach.h): on for a backend on
  // loopback without a mail relay, and then for loopback peers only.
  bool local_tools = true;
  // The mail relay and allow-list of a team backend; none on a single user's.
  SignInMail* sign_in_mail = nullptr;
};

// Whether this request may use the routes of this machine alone.
bool local_tools_answer(const httplib::Request& req, const Context& ctx);

using Route = std::function<void(const httplib::Request&, httplib::Response&, Context&)>;

class Router {
 public:
  void add(std::string method, std::string path, Route route);
  // Paths that start with `prefix` (page routes carrying an id).
  void add_prefix(std::string method, std::string prefix, Route route);
  // False when no route matches.
  bool dispatch(const httplib::Request& req, httplib::Response& res, Context& ctx) const;

 private:
  struct Entry {
    std::string method;
    std::string path;
    bool prefix;
    Route route;
  };
  std::vector<Entry> entries_;
};

void add_auth_routes(Router& router);
void add_device_routes(Router& router);
void add_chat_routes(Router& router);
void add_sync_routes(Router& router);
void add_workspace_routes(Router& router);
// The realtime token and the realtime service's control.
void add_realtime_routes(Router& router);
// Signed GETs and PUTs of the folder engine, the PUT streamed to disk;
// nothing with another engine, which clients reach directly.
void add_object_routes(Router& router, httplib::Server& server, Context& ctx);
void add_control_routes(Router& router);
// X and Zernio publishing, drafts and repost settings, with their control;
// the browser's connect page for social accounts, and their disconnects.
// Its records are kept in `state_dir`.
void add_social_routes(Router& router, const std::filesystem::path& state_dir);
void add_analytics_routes(Router& router);
// The update feed, and the archives of the releases folder it names.
void add_update_routes(Router& router, const std::filesystem::path& releases_dir);
// The video-extraction route; without a scripted reply the service is away.
void add_youtube_routes(Router& router);

// A request as the control log keeps it.
SeenRequest seen_from(const httplib::Request& req);

// Sends every method through the log, the scripts and the router.
void install(httplib::Server& server, const Router& router, Context& ctx);

void send_json(httplib::Response& res, int status, const base::json::Json& value);
void send_error(httplib::Response& res, int status, std::string_view message);
void send_html(httplib::Response& res, int status, std::string_view title, std::string_view body);

// The request body as a JSON object; sends 400 and gives nothing otherwise.
std::optional<base::json::Json> json_object_body(const httplib::Request& req,
                                                 httplib::Response& res);
// A string member of a JSON object, or nothing.
std::optional<std::string> string_member(const base::json::Json& obj, const char* key);
// A boolean or integer member, or `fallback` when it is missing or of another
// type (Json::value throws for that, which would answer 500).
template <class T>
T member_or(const base::json::Json& obj, const char* key, T fallback) {
  auto it = obj.find(key);
  if (it == obj.end()) return fallback;
  if constexpr (std::is_same_v<T, bool>) return it->is_boolean() ? it->template get<bool>() : fallback;
  else return it->is_number_integer() ? it->template get<T>() : fallback;
}
// The `workspace_uuid` member when it is a lower-case UUID; sends 400 otherwise.
std::optional<std::string> workspace_member(const base::json::Json& obj, httplib::Response& res);

// A call about one of the account's workspaces: the device, the JSON object
// body and its `workspace_uuid`. Sends 401 or 400 and gives nothing otherwise.
struct WorkspaceCall {
  AuthorisedDevice device;
  base::json::Json body;
  std::string workspace;
};
std::optional<WorkspaceCall> workspace_call(const httplib::Request& req, httplib::Response& res,
                                            Context& ctx);

// The same for a GET, which names its workspace in the query.
struct WorkspaceQuery {
  AuthorisedDevice device;
  std::string workspace;
};
std::optional<WorkspaceQuery> workspace_query(const httplib::Request& req, httplib::Response& res,
                                              Context& ctx);

// Whose the workspace is for the account; sends 403 and gives nothing when
// it is another account's.
std::optional<Ownership> workspace_ownership(const std::string& account,
                                             const std::string& workspace,
                                             httplib::Response& res, Context& ctx);

// The sign-in of the request's bearer token; nothing without a known one.
std::optional<std::string> session_of(const httplib::Request& req, Context& ctx);

// The device behind the bearer token and X-Device-UUID; sends 401 otherwise.
std::optional<AuthorisedDevice> require_device(const httplib::Request& req, httplib::Response& res,
                                               Context& ctx);

std::string html_escape(std::string_view text);

// Drops the request's connection without a reply (a scripted failure).
void close_connection(const httplib::Request& req);

}  // namespace localbackend
