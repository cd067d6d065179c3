#pragma once
// The loopback stand-in of an OpenAI-compatible model server
// (model_server_stand_in.py), started for a test and steered through its
// control routes. The script's path comes from TV_MODEL_SERVER_STAND_IN, a
// definition of the target using this header.

#include <stdexcept>
#include <string>

#include "base/json.h"
#include "base/process.h"

namespace testsupport {

class ModelServerStandIn {
 public:
  using Json = base::json::Json;

  ModelServerStandIn() {
    base::Subprocess::Options p;
    p.argv = {"python3", TV_MODEL_SERVER_STAND_IN};
    p.pipe_stdin = false;
    auto started = base::Subprocess::start(std::move(p));
    if (!started) throw std::runtime_error("model server stand-in: " + started.error().chain());
    proc_.emplace(std::move(*started));
    auto first = proc_->read_line();
    if (!first || first->empty()) throw std::runtime_error("model server stand-in printed no URL");
    url_ = *first;
    root_ = url_.substr(0, url_.size() - 3);  // without "/v1"
  }

  // "http://127.0.0.1:PORT/v1"
  const std::string& url() const { return url_; }

  // {"chat": [...], "speech": [...]}: behaviours of the next calls.
  void queue(const Json& entries) { control("POST", "/_stand_in/queue", entries); }
  void transcript(const Json& t) { control("POST", "/_stand_in/transcript", t); }
  Json requests() { return control("GET", "/_stand_in/requests"); }
  void reset() { control("POST", "/_stand_in/reset", Json::object()); }

  Json control(const std::string& method, const std::string& path,
               const std::optional<Json>& body = std::nullopt) {
    base::RunOptions run;
    run.argv = {"curl", "-sS", "--fail-with-body", "-X", method, root_ + path};
    if (body) {
      run.argv.insert(run.argv.end(), {"-H", "Content-Type: application/json", "--data-binary", "@-"});
      run.stdin_data = base::json::to_compact(*body);
    }
    auto result = base::run(run);
    if (!result || !result->success())
      throw std::runtime_error("stand-in control " + path + " failed");
    return base::json::parse(result->out).value_or(Json());
  }

 private:
  std::optional<base::Subprocess> proc_;
  std::string url_;
  std::string root_;
};

}  // namespace testsupport
