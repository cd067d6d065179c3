// Requests to the local backend, any method, path, headers and body, through
// the real router and handlers, against a fresh state folder per input.
// An input is one or more requests in HTTP's own layout
//
//   POST /api/devices/claim?x=1
//   Content-Type: application/json
//
//   {"claim_code":"@CLAIM@","hardware_uuid":"@DEVICE@"}
//
// separated by a line "=====", so that a sequence (an upload, then its
// download) reaches what one request alone cannot. Tokens, codes and signed
// addresses are random, so an input names them by placeholders (@TOKEN@,
// @CLAIM@, @PUT@...), filled in from the state every input starts from.
//
// Whatever arrives, a handler answers it itself: no exception reaches the
// server's catch-all (which would answer 500), the status is a real one, and
// a JSON reply parses.
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include <httplib.h>

#include "objects/folder_store.h"
#include "fuzz/support/fuzz_support.h"
#include "builtin_features/builtin_features.h"
#include "model_server/route_hooks.h"
#include "realtime/realtime_channel.h"
#include "server.h"
#include "accounts/store.h"
#include "transcription/transcribe_routes.h"
#include "workspaces/workspace_records.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kBaseUrl = "http://127.0.0.1:8787";
constexpr const char* kEmail = "fuzz@example.com";
constexpr const char* kDevice = "0f0e0d0c-0b0a-4908-8706-050403020100";
constexpr const char* kWorkspace = "11111111-2222-4333-8444-555555555555";
constexpr std::size_t kMaxRequests = 4;

// Routes that are test plumbing holding or keeping something beyond one
// input by design: a call held until a group gathers, replies queued in the
// process's stand-ins, a release naming any file of the machine.
bool held_out(const std::string& path) {
  return path.starts_with("/_control/llm-") || path == "/_control/release";
}

// Made once per process: the state every input starts from (a signed-in
// device with a workspace, a pending sign-in link, addresses of one object
// of that workspace), copied afresh for each input, and the realtime
// service, whose listener and thread a broadcast needs.
struct Process {
  Process() {
    // The state is synced to disk at every change: kept in memory where the
    // machine offers it, an input takes microseconds instead of milliseconds.
    std::error_code ec;
    const fs::path parent = fs::is_directory("/dev/shm", ec) ? fs::path("/dev/shm") : fs::temp_directory_path(ec);
    std::string templ = (parent / "tv-fuzz-backend-XXXXXX").string();
    if (::mkdtemp(templ.data()) == nullptr) std::abort();
    root = templ;
    realtime_url = realtime.start("127.0.0.1").value_or("http://127.0.0.1:1");
    make_first_state();
  }
  ~Process() {
    realtime.stop();
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A fresh copy of the first state, for one input.
  fs::path fresh_state() const {
    const fs::path state = root / "state";
    std::error_code ec;
    fs::remove_all(state, ec);
    fs::copy(root / "first", state, fs::copy_options::recursive, ec);
    if (ec) std::abort();
    return state;
  }

  fs::path root;
  localbackend::RealtimeChannel realtime{std::nullopt};
  std::string realtime_url;
  std::vector<std::pair<std::string_view, std::string>> placeholders;

 private:
  void make_first_state();
};

// The path and query of an address the backend made.
std::string local_part(const std::string& url) {
  return url.starts_with(kBaseUrl) ? url.substr(std::string_view(kBaseUrl).size()) : url;
}

void Process::make_first_state() {
  using namespace localbackend;
  const fs::path dir = root / "first";
  Store store(dir);
  FolderStore objects(dir / "objects", kBaseUrl);
  WorkspaceRecords workspaces(dir);
  const auto [email, tokens] = store.sign_in_directly(kEmail, {{"hardware_uuid", kDevice}});
  const SignInLink link = store.create_sign_in_link(kEmail, "magic-link");
  workspaces.register_workspace(kEmail, kWorkspace, "Fuzz");
  const std::string key = sync_object_key(kEmail, kWorkspace, "clips/a/params.json");
  placeholders = {
      {"@TOKEN@", tokens.device_token},
      {"@REFRESH@", tokens.refresh_token},
      {"@DEVICE@", kDevice},
      {"@CLAIM@", link.claim_code},
      {"@LINK@", link.link_token},
      {"@WS@", kWorkspace},
      {"@PUT@", local_part(objects.presign_put(key, std::nullopt, std::nullopt).url)},
      {"@GET@", local_part(objects.presign_get(key))},
  };
}

Process& process() {
  static Process p;
  return p;
}

void replace_all(std::string& text, std::string_view from, const std::string& to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

// One request in HTTP's layout, as httplib hands it to a handler: the path
// decoded, the query's and a form body's parameters parsed.
httplib::Request request_of(std::string_view text) {
  httplib::Request req;
  auto line_end = text.find('\n');
  std::string_view first = text.substr(0, line_end);
  text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
  if (first.ends_with('\r')) first.remove_suffix(1);
  auto space = first.find(' ');
  req.method = std::string(first.substr(0, space));
  req.target = space == std::string_view::npos ? "/" : std::string(first.substr(space + 1));
  auto q = req.target.find('?');
  req.path = httplib::detail::decode_url(req.target.substr(0, q), false);
  if (q != std::string::npos) httplib::detail::parse_query_text(req.target.substr(q + 1), req.params);
  while (!text.empty()) {
    line_end = text.find('\n');
    std::string_view line = text.substr(0, line_end);
    text = line_end == std::string_view::npos ? std::string_view() : text.substr(line_end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (line.empty()) break;
    auto colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
    req.headers.emplace(std::string(line.substr(0, colon)), std::string(value));
  }
  req.body = std::string(text);
  if (req.get_header_value("Content-Type").starts_with("application/x-www-form-urlencoded"))
    httplib::detail::parse_query_text(req.body, req.params);
  // From loopback, which every route answers.
  req.remote_addr = "127.0.0.1";
  req.local_addr = "127.0.0.1";
  req.local_port = 8787;
  return req;
}

void check_reply(const httplib::Response& res) {
  tv::fuzz::require(res.status == -1 || (res.status >= 100 && res.status <= 599), "a real status");
  if (res.get_header_value("Content-Type") == "application/json" && !res.body.empty())
    tv::fuzz::require(base::json::parse(res.body).ok(), "a JSON reply parses");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace localbackend;
  Process& p = process();
  const fs::path state = p.fresh_state();

  Store store(state);
  std::mutex store_mu;
  Control control;
  FolderStore objects(state / "objects", kBaseUrl);
  WorkspaceRecords workspaces(state);
  httplib::Server server;  // takes the streaming upload handler, never listens
  Context ctx{store,   store_mu,   control,    kBaseUrl, objects,
              &objects, workspaces, p.realtime, p.realtime_url};

  Router router;
  add_auth_routes(router);
  add_device_routes(router);
  add_chat_routes(router);
  add_sync_routes(router);
  add_workspace_routes(router);
  add_realtime_routes(router);
  add_object_routes(router, server, ctx);
  add_control_routes(router);
  add_social_routes(router, state);
  add_analytics_routes(router);
  add_update_routes(router, state / "releases");
  add_youtube_routes(router);
  add_llm_control_routes(router);
  add_grok_fill_routes(router);
  add_model_server_routes(router);
  auto transcribe = add_transcribe_routes(router, ctx, state);

  std::string text(tv::fuzz::text_of(data, size));
  for (const auto& [name, value] : p.placeholders) replace_all(text, name, value);
  std::string_view rest = text;
  constexpr std::string_view kSeparator = "\n=====\n";
  for (std::size_t n = 0; n < kMaxRequests && !rest.empty(); ++n) {
    auto cut = rest.find(kSeparator);
    const httplib::Request req = request_of(rest.substr(0, cut));
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kSeparator.size());
    if (held_out(req.path)) continue;
    httplib::Response res;
    try {
      if (!router.dispatch(req, res, ctx)) send_error(res, 404, "not found");
    } catch (const ObjectStoreUnavailable&) {
      // An engine that cannot be asked is answered with a 5xx on purpose.
    } catch (const std::exception& e) {
      std::fprintf(stderr, "%s %s threw: %s\n", req.method.c_str(), req.path.c_str(), e.what());
      std::abort();
    }
    check_reply(res);
  }
  return 0;
}
