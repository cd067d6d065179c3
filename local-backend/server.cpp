/*
 * Carries HTTP requests from the httplib server to a route and its answer back. install sends five
 * methods through handle, which screens control paths, lets a test script answer in the route's
 * place, and otherwise asks the Router. Routes build on the helpers further down: those that take
 * the response and return an optional have already sent the error when they come back empty, so
 * the caller only has to return. The session store is used under ctx.store_mu.
 */
#include "server.h"

#include <dirent.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <sys/socket.h>

#include "access/reach.h"
#include "base/encoding.h"
#include "base/log.h"
#include "objects/object_store.h"

namespace localbackend {
namespace {

constexpr std::string_view kControlPrefix = "/_control/";

}  // namespace

SeenRequest seen_from(const httplib::Request& req) {
  SeenRequest seen{req.method, req.path, "", {}, req.body};
  // The query is kept without its question mark: "/a?b=1" gives "b=1".
  if (auto q = req.target.find('?'); q != std::string::npos) seen.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    // httplib adds the peer's address as pseudo-headers; they were not sent.
    if (name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" ||
        name == "LOCAL_PORT")
      continue;
    auto [it, fresh] = seen.headers.emplace(name, value);
    // A header sent more than once becomes one entry, its values joined in the order they are met:
    // "a" and "b" read as "a, b".
    if (!fresh) it->second += ", " + value;
  }
  return seen;
}

namespace {

void handle(const httplib::Request& req, httplib::Response& res, const Router& router,
            Context& ctx) {
  bool control = req.path.starts_with(kControlPrefix);
  // A backend that faces a network neither keeps a log of requests (it
  // holds their bearer tokens) nor takes scripts; the control routes that
  // would show or set them answer the network as if they did not exist.
  const bool local = local_tools_answer(req, ctx);
  if (control && !local) return send_error(res, 404, "not found");
  // Control requests skip this block, so steering a test neither shows up in the request log nor
  // uses up a script.
  if (!control && ctx.local_tools) {
    ctx.control.record(seen_from(req));
    // Recording comes first, so a request that a script answers is logged too. The session is
    // passed as a function, which leaves the store lookup and its lock to the moment take asks for
    // it.
    if (auto scripted = ctx.control.take(req.method, req.path, [&] { return session_of(req, ctx); })) {
      // A wait that returns false ends the request without the scripted answer: the connection is
      // shut instead.
      if (scripted->delay_ms > 0 && !ctx.control.wait_delay(scripted->delay_ms)) {
        close_connection(req);
        return;
      }
      if (scripted->close_connection) {
        close_connection(req);
        return;
      }
      res.status = scripted->status;
      res.set_content(scripted->body, scripted->content_type.c_str());
      return;
    }
  }
  // A route that sent an error of its own still counts as dispatched; this 404 is for a path and
  // method that no entry matches.
  if (!router.dispatch(req, res, ctx)) send_error(res, 404, "not found");
}

// The socket of a plain connection, found by its peer port among our open
// descriptors (httplib does not hand it to handlers).
int find_socket(const httplib::Request& req) {
#ifdef CPPHTTPLIB_OPENSSL_SUPPORT
  if (req.ssl) return SSL_get_fd(req.ssl);
#endif
  DIR* dir = opendir("/proc/self/fd");
  if (!dir) return -1;
  int found = -1;
  while (dirent* e = readdir(dir)) {
    // The entries "." and ".." read as 0 and are skipped together with the standard streams.
    int fd = std::atoi(e->d_name);
    if (fd <= 2) continue;
    sockaddr_storage local{}, peer{};
    socklen_t llen = sizeof(local), plen = sizeof(peer);
    // Descriptors that are not sockets fail here, and listening sockets fail the next call because
    // they have no peer.
    if (getsockname(fd, reinterpret_cast<sockaddr*>(&local), &llen) != 0) continue;
    if (getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &plen) != 0) continue;
    auto port_of = [](const sockaddr_storage& a) -> int {
      if (a.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
      if (a.ss_family == AF_INET6) return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
      return -1;
    };
    // Both ports must match, each on its own side. If a client in this same process connects from
    // 50000 to 8080, its end has peer 8080 and local 50000, while the server's end has them the
    // other way round and is the one found.
    if (port_of(peer) == req.remote_port && port_of(local) == req.local_port) {
      found = fd;
      break;
    }
  }
  closedir(dir);
  return found;
}

}  // namespace

bool local_tools_answer(const httplib::Request& req, const Context& ctx) {
  return local_tools_answer(ctx.local_tools, req.remote_addr);
}

void Router::add(std::string method, std::string path, Route route) {
  entries_.push_back({std::move(method), std::move(path), false, std::move(route)});
}

void Router::add_prefix(std::string method, std::string prefix, Route route) {
  entries_.push_back({std::move(method), std::move(prefix), true, std::move(route)});
}

// Entries are tried in the order they were added and the first match wins, so a prefix added early
// hides a longer path added after it.
bool Router::dispatch(const httplib::Request& req, httplib::Response& res, Context& ctx) const {
  for (const auto& e : entries_) {
    if (e.method != req.method) continue;
    if (e.prefix ? req.path.starts_with(e.path) : req.path == e.path) {
      e.route(req, res, ctx);
      return true;
    }
  }
  return false;
}

// The handlers hold references to the router and the context, so both must outlive the server.
void install(httplib::Server& server, const Router& router, Context& ctx) {
  auto h = [&router, &ctx](const httplib::Request& req, httplib::Response& res) {
    handle(req, res, router, ctx);
  };
  server.Get(".*", h);
  server.Post(".*", h);
  server.Put(".*", h);
  server.Patch(".*", h);
  server.Delete(".*", h);
  server.set_exception_handler(
      [](const httplib::Request& req, httplib::Response& res, std::exception_ptr ep) {
        // Stays "unknown" when the thrown object is not a std::exception; the reason goes to the
        // log and the caller gets a fixed text.
        std::string what = "unknown";
        try {
          std::rethrow_exception(ep);
        } catch (const ObjectStoreUnavailable& e) {
          // The engine's address and reason stay in this machine's log; the
          // caller learns that the storage, not the request, failed, and
          // retries.
          base::diag("local-backend", "{} {}: the object storage is unavailable: {}", req.method, req.path,
                     e.what());
          send_error(res, 503, "object storage unavailable");
          return;
        } catch (const std::exception& e) {
          what = e.what();
        } catch (...) {
        }
        base::diag("local-backend", "{} {} failed: {}", req.method, req.path, what);
        send_error(res, 500, "internal error");
      });
}

void send_json(httplib::Response& res, int status, const base::json::Json& value) {
  res.status = status;
  res.set_content(base::json::to_compact(value), "application/json");
}

void send_error(httplib::Response& res, int status, std::string_view message) {
  send_json(res, status, base::json::Json::object({{"error", std::string(message)}}));
}

// The title is escaped here but the body goes in as it is, so the caller must pass finished HTML
// and run html_escape over any plain text in it.
void send_html(httplib::Response& res, int status, std::string_view title, std::string_view body) {
  res.status = status;
  res.set_content(fmt::format("<!doctype html><html><head><meta charset=\"utf-8\"><title>{}"
                              "</title></head><body><h1>{}</h1>{}</body></html>",
                              html_escape(title), html_escape(title), body),
                  "text/html; charset=utf-8");
}

std::optional<base::json::Json> json_object_body(const httplib::Request& req,
                                                 httplib::Response& res) {
  auto parsed = base::json::parse(req.body);
  // Valid JSON of another shape, such as [1], is refused like text that does not parse.
  if (!parsed || !parsed->is_object()) {
    send_error(res, 400, "request body must be a JSON object");
    return std::nullopt;
  }
  return *std::move(parsed);
}

// A member of another type counts as absent: for {"size": 5}, asking for "size" gives nothing.
std::optional<std::string> string_member(const base::json::Json& obj, const char* key) {
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

namespace {

// Workspace ids name folders on the real service: only the canonical form is taken.
std::optional<std::string> checked_workspace(std::optional<std::string> id, httplib::Response& res) {
  if (!id || !base::is_uuid_lower(*id)) {
    send_error(res, 400, "workspace_uuid must be a lower-case UUID");
    return std::nullopt;
  }
  return id;
}

}  // namespace

std::optional<std::string> workspace_member(const base::json::Json& obj, httplib::Response& res) {
  return checked_workspace(string_member(obj, "workspace_uuid"), res);
}

std::optional<WorkspaceCall> workspace_call(const httplib::Request& req, httplib::Response& res,
                                            Context& ctx) {
  // The device is checked before the body, so a caller without a valid token gets 401 whatever it
  // sent.
  auto device = require_device(req, res, ctx);
  if (!device) return std::nullopt;
  auto body = json_object_body(req, res);
  if (!body) return std::nullopt;
  auto workspace = workspace_member(*body, res);
  if (!workspace) return std::nullopt;
  return WorkspaceCall{std::move(*device), std::move(*body), std::move(*workspace)};
}

std::optional<WorkspaceQuery> workspace_query(const httplib::Request& req, httplib::Response& res,
                                              Context& ctx) {
  auto device = require_device(req, res, ctx);
  if (!device) return std::nullopt;
  // A missing parameter reads as empty text and gets the same 400 as a malformed id.
  auto workspace = checked_workspace(req.get_param_value("workspace_uuid"), res);
  if (!workspace) return std::nullopt;
  return WorkspaceQuery{std::move(*device), std::move(*workspace)};
}

// Only a workspace of another account is refused. Any other ownership is returned, so the caller
// can still tell those cases apart.
std::optional<Ownership> workspace_ownership(const std::string& account,
                                             const std::string& workspace,
                                             httplib::Response& res, Context& ctx) {
  const Ownership owner = ctx.workspaces.ownership(account, workspace);
  if (owner == Ownership::Others) {
    send_error(res, 403, "workspace of another account");
    return std::nullopt;
  }
  return owner;
}

// Sends no error of its own, so the caller decides what a missing session means; the realtime
// token route falls back to the device id. It takes ctx.store_mu itself.
std::optional<std::string> session_of(const httplib::Request& req, Context& ctx) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string auth = req.get_header_value("Authorization");
  // The match is exact, case and space included: "Bearer abc" yields "abc", while "bearer abc"
  // yields nothing.
  if (!auth.starts_with(kBearer)) return std::nullopt;
  std::lock_guard lock(ctx.store_mu);
  return ctx.store.session_of(auth.substr(kBearer.size()));
}

std::optional<AuthorisedDevice> require_device(const httplib::Request& req, httplib::Response& res,
                                               Context& ctx) {
  constexpr std::string_view kBearer = "Bearer ";
  std::string auth = req.get_header_value("Authorization");
  std::optional<AuthorisedDevice> device;
  // The lock covers only the store call and is released before any error is written. A missing
  // header and a refused token end in the same 401.
  if (auth.starts_with(kBearer)) {
    std::lock_guard lock(ctx.store_mu);
    device =
        ctx.store.authorise(auth.substr(kBearer.size()), req.get_header_value("X-Device-UUID"));
  }
  if (!device) send_error(res, 401, "invalid or expired device token");
  return device;
}

// Works in one pass over the input, so the ampersands it writes are not escaped again. Text that
// is already escaped is, though: "&lt;" becomes "&amp;lt;", so apply it once.
std::string html_escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out.push_back(c);
    }
  }
  return out;
}

void close_connection(const httplib::Request& req) {
  int fd = find_socket(req);
  // Shuts the socket down without closing the descriptor, which httplib still owns; closing it
  // here could let its number be reused before httplib closes it as well. When no socket is found,
  // nothing happens.
  if (fd >= 0) shutdown(fd, SHUT_RDWR);
}

}  // namespace localbackend
