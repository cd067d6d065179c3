#include "model_server/registry.h"

#include <ctime>

#include <fmt/format.h>

#include "base/log.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Which of the features each server answers.
constexpr const char* kLlmFeatures[] = {"chat", "grok-fill"};
constexpr const char* kSpeechFeatures[] = {"transcription"};

}  // namespace

void ModelServers::configure(ModelServerSettings settings) {
  settings_ = std::move(settings);
  auto describe = [](const ServerEndpoint& e) {
    if (!e.named()) return std::string("built-in");
    return e.url + (e.model.empty() ? "" : " (model " + e.model + ")") +
           (e.key.empty() ? "" : " with a key");
  };
  base::diag("local-backend", "language features: {}; speech: {}", describe(settings_.llm),
             describe(settings_.speech));
}

void ModelServers::record_success(const std::string& kind) {
  std::lock_guard lk(mu_);
  LastCall& last = kind == "speech" ? speech_ : llm_;
  last.failure.reset();
  last.at_unix = static_cast<std::int64_t>(std::time(nullptr));
}

void ModelServers::record_failure(const std::string& kind, const std::string& cause) {
  std::lock_guard lk(mu_);
  LastCall& last = kind == "speech" ? speech_ : llm_;
  last.failure = cause;
  last.at_unix = static_cast<std::int64_t>(std::time(nullptr));
}

Json ModelServers::status_json() const {
  std::lock_guard lk(mu_);
  Json features = Json::object();
  auto add = [&](const char* feature, const ServerEndpoint& e, const LastCall& last) {
    Json entry = Json::object();
    if (e.named()) {
      entry["answered_by"] = "server";
      entry["url"] = e.url;
      entry["model"] = e.model;
      entry["last_failure"] = last.failure ? Json(*last.failure) : Json(nullptr);
    } else {
      entry["answered_by"] = "built-in";
    }
    features[feature] = std::move(entry);
  };
  for (const char* f : kLlmFeatures) add(f, settings_.llm, llm_);
  for (const char* f : kSpeechFeatures) add(f, settings_.speech, speech_);
  return Json{{"features", std::move(features)},
              {"limits",
               {{"connect_s", settings_.limits.connect_s},
                {"total_s", settings_.limits.total_s},
                {"idle_s", settings_.limits.idle_s}}}};
}

std::string ModelServers::status_html() const {
  Json status = status_json();
  std::string items;
  for (auto it = status["features"].begin(); it != status["features"].end(); ++it) {
    const Json& e = it.value();
    std::string what = "built-in";
    if (e["answered_by"] == "server") {
      what = html_escape(e["url"].get<std::string>());
      if (!e["model"].get<std::string>().empty())
        what += ", model " + html_escape(e["model"].get<std::string>());
      if (e["last_failure"].is_string())
        what += " — <strong>last call failed: " + html_escape(e["last_failure"].get<std::string>()) +
                "</strong>";
    }
    items += fmt::format("<li>{}: {}</li>", html_escape(it.key()), what);
  }
  return "<h2>Models</h2><ul id=\"models\">" + items + "</ul>";
}

ModelServers& model_servers() {
  static ModelServers servers;
  return servers;
}

}  // namespace localbackend
