#pragma once
// One tessarvolde-local-backend per test: started on a free loopback port with
// its own state folder (optionally over HTTPS with a certificate made for the
// occasion), pointed at through TESSARVOLDE_BACKEND_URL while the fixture
// lives, and steered through its control interface.
//
// Header-only on purpose: any test executable can include it and needs only
// tv_base and tv_testsupport. The server binary is found through
// TESSARVOLDE_LOCAL_BACKEND, else next to the build tree's test executables.

#include <csignal>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/json.h"
#include "base/process.h"
#include "base/unicode.h"
#include "support/testsupport.h"

namespace backend_test {

namespace fs = std::filesystem;
using Json = base::json::Json;

// A request as the backend saw it.
struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;
  std::string body{};

  // Header value by case-insensitive name; nothing when absent.
  std::optional<std::string> header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (base::text::to_lower(k) == base::text::to_lower(name)) return v;
    }
    return std::nullopt;
  }
};

// A reply queued for the next request(s) to a method and path.
struct ScriptedReply {
  int status = 200;
  std::string body{};
  std::int64_t delay_ms = 0;
  bool close = false;  // drop the connection without replying
  int times = 1;
  std::string content_type = "application/json";
};

inline std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (!v) return std::nullopt;
  return std::string(v);
}

inline void restore_env(const char* name, const std::optional<std::string>& old) {
  if (old)
    setenv(name, old->c_str(), 1);
  else
    unsetenv(name);
}

// Sets (or, for nothing, unsets) variables for the length of a scope.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<const char*, std::optional<std::string>>& values) {
    for (const auto& [name, value] : values) {
      old_.emplace(name, env_value(name));
      if (value)
        setenv(name, value->c_str(), 1);
      else
        unsetenv(name);
    }
  }
  ~ScopedEnv() {
    for (const auto& [name, value] : old_) restore_env(name, value);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<const char*, std::optional<std::string>> old_;
};

inline fs::path local_backend_executable() {
  if (auto env = env_value("TESSARVOLDE_LOCAL_BACKEND"); env && !env->empty()) return *env;
  std::error_code ec;
  fs::path dir = fs::read_symlink("/proc/self/exe", ec).parent_path();
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    fs::path candidate = dir / "local-backend" / "tessarvolde-local-backend";
    if (fs::exists(candidate, ec)) return candidate;
  }
  throw std::runtime_error("tessarvolde-local-backend not found; set TESSARVOLDE_LOCAL_BACKEND");
}

class LocalBackend {
 public:
  struct Options {
    bool tls = false;
    // A state folder that outlives the fixture (restart tests); else its own.
    std::optional<fs::path> state_dir{};
    // More options, and the environment's changes, for the backend.
    std::vector<std::string> args{};
    std::map<std::string, std::optional<std::string>> env{};
  };

  LocalBackend() : LocalBackend(Options{}) {}
  explicit LocalBackend(Options opts)
      : state_dir_(opts.state_dir.value_or(dir_.path() / "state")),
        old_url_(env_value("TESSARVOLDE_BACKEND_URL")),
        old_ca_(env_value("CURL_CA_BUNDLE")) {
    std::vector<std::string> argv = {local_backend_executable().string(), "--port", "0", "--state",
                                     state_dir_.string()};
    if (opts.tls) {
      make_certificate();
      argv.insert(argv.end(), {"--tls-cert", cert_path().string(), "--tls-key",
                               (dir_.path() / "key.pem").string()});
    }
    argv.insert(argv.end(), opts.args.begin(), opts.args.end());
    base::Subprocess::Options p;
    p.argv = argv;
    p.env = opts.env;
    p.pipe_stdin = false;
    p.on_stderr_line = [this](std::string_view line) {
      std::lock_guard lock(log_mu_);
      log_.emplace_back(line);
    };
    auto started = base::Subprocess::start(std::move(p));
    if (!started) throw std::runtime_error("local backend: " + started.error().chain());
    proc_.emplace(std::move(*started));
    auto first = proc_->read_line();
    if (!first || first->empty()) throw std::runtime_error("local backend printed no URL");
    url_ = *first;
    setenv("TESSARVOLDE_BACKEND_URL", url_.c_str(), 1);
    if (opts.tls) setenv("CURL_CA_BUNDLE", cert_path().c_str(), 1);
  }

  ~LocalBackend() {
    restore_env("TESSARVOLDE_BACKEND_URL", old_url_);
    restore_env("CURL_CA_BUNDLE", old_ca_);
    proc_.reset();
  }

  LocalBackend(const LocalBackend&) = delete;
  LocalBackend& operator=(const LocalBackend&) = delete;

  const std::string& url() const { return url_; }
  const fs::path& state_dir() const { return state_dir_; }
  fs::path cert_path() const { return dir_.path() / "cert.pem"; }
  pid_t pid() const { return proc_->pid(); }
  // Sends SIGTERM and waits up to `limit_ms` for the backend to end; whether
  // it did.
  bool terminate_within(int limit_ms) {
    ::kill(proc_->pid(), SIGTERM);
    auto ended = proc_->wait_for(limit_ms);
    return ended.ok() && ended->has_value();
  }

  void script(const std::string& method, const std::string& path, const ScriptedReply& reply) {
    Json body = {{"method", method},           {"path", path},
                 {"status", reply.status},     {"body", reply.body},
                 {"delay_ms", reply.delay_ms}, {"close", reply.close},
                 {"times", reply.times},       {"content_type", reply.content_type}};
    control("POST", "/_control/script", body);
  }

  std::vector<SeenRequest> requests() {
    std::vector<SeenRequest> out;
    for (const auto& r : control("GET", "/_control/requests")) {
      SeenRequest seen{r.at("method"), r.at("path"), r.at("query"), {}, r.at("body")};
      for (auto it = r.at("headers").begin(); it != r.at("headers").end(); ++it)
        seen.headers[it.key()] = it.value().get<std::string>();
      out.push_back(std::move(seen));
    }
    return out;
  }

  std::vector<SeenRequest> requests_to(const std::string& path) {
    std::vector<SeenRequest> out;
    for (auto& r : requests()) {
      if (r.path == path) out.push_back(std::move(r));
    }
    return out;
  }

  // Clears scripts and the request log, and releases scripted delays.
  void reset() { control("POST", "/_control/reset", Json::object()); }

  // Pending sign-in links: email, via, claim_code, url, deep_link.
  Json magic_links() { return control("GET", "/_control/magic-links"); }

  // Signs a device in without a link; the reply has the claim reply's members.
  Json create_session(const std::string& email, const std::string& hardware_uuid) {
    return control("POST", "/_control/sessions",
                   Json{{"email", email}, {"hardware_uuid", hardware_uuid}});
  }

  Json sync_deletions() { return control("GET", "/_control/sync-deletions"); }

  std::vector<std::string> log_lines() const {
    std::lock_guard lock(log_mu_);
    return log_;
  }

  // One control call through curl; fails the test on any error.
  Json control(const std::string& method, const std::string& path,
               const std::optional<Json>& body = std::nullopt) {
    base::RunOptions run;
    run.argv = {"curl", "-sS", "--fail-with-body", "-X", method, "--config", "-"};
    std::string config = "url = \"" + url_ + path + "\"\n";
    if (body) {
      config += "header = \"Content-Type: application/json\"\n";
      std::string text = base::json::to_compact(*body);
      std::string quoted;
      for (char c : text) {
        if (c == '\\' || c == '"') quoted.push_back('\\');
        quoted.push_back(c);
      }
      config += "data-binary = \"" + quoted + "\"\n";
    }
    run.stdin_data = config;
    auto result = base::run(run);
    if (!result || !result->success()) {
      ADD_FAILURE() << "control call " << method << " " << path
                    << " failed: " << (result ? result->err + result->out : result.error().chain());
      return Json();
    }
    auto parsed = base::json::parse(result->out);
    if (!parsed) {
      ADD_FAILURE() << "control reply is not JSON: " << result->out;
      return Json();
    }
    return *parsed;
  }

 private:
  void make_certificate() {
    base::RunOptions run;
    run.argv = {"openssl",  "req",
                "-x509",    "-newkey",
                "rsa:2048", "-nodes",
                "-days",    "2",
                "-subj",    "/CN=127.0.0.1",
                "-addext",  "subjectAltName=IP:127.0.0.1",
                "-keyout",  (dir_.path() / "key.pem").string(),
                "-out",     cert_path().string()};
    auto result = base::run(run);
    if (!result || !result->success())
      throw std::runtime_error("openssl could not make a certificate");
  }

  testsupport::TempDir dir_;
  fs::path state_dir_;
  std::optional<std::string> old_url_;
  std::optional<std::string> old_ca_;
  mutable std::mutex log_mu_;
  std::vector<std::string> log_;
  std::optional<base::Subprocess> proc_;
  std::string url_;
};

}  // namespace backend_test
