/*
 * Keeps the model server endpoints chosen at start together with the outcome of the latest calls,
 * and renders both as JSON and as HTML. The record functions overwrite outcomes under one mutex,
 * so one result stays per kind and one per feature, with no history. status_json builds the report
 * under that lock, and status_html formats the same report instead of reading the fields, which
 * keeps the two views in step. configure and settings() take no lock, so configure has to finish
 * before other threads use the shared instance.
 */
#include "model_server/registry.h"

#include <ctime>

#include <fmt/format.h>

#include "base/log.h"
#include "model_server/model_choice.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Which of the features each server answers.
constexpr const char* kLlmFeatures[] = {"chat", "grok-fill"};
constexpr const char* kSpeechFeatures[] = {"transcription"};
// The program has a few dozen features; their names are short.
constexpr std::size_t kMaxFeatures = 64;
// Compared with std::string::size, so it counts bytes; a name of exactly 64 still fits.
constexpr std::size_t kMaxFeatureName = 64;

}  // namespace

void ModelServers::configure(ModelServerSettings settings) {
  settings_ = std::move(settings);
  // Tells that a key is set but not what it is, because this text goes to the log.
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
  // Any kind other than "speech" lands in the language slot.
  LastCall& last = kind == "speech" ? speech_ : llm_;
  last.failure.reset();
  last.at_unix = static_cast<std::int64_t>(std::time(nullptr));
}

void ModelServers::record_failure(const std::string& kind, const std::string& cause) {
  std::lock_guard lk(mu_);
  LastCall& last = kind == "speech" ? speech_ : llm_;
  // Stays until the next call recorded for this kind: a success clears it, another failure
  // replaces it.
  last.failure = cause;
  last.at_unix = static_cast<std::int64_t>(std::time(nullptr));
}

void ModelServers::record_call(const std::string& feature, const std::string& kind,
                               const std::optional<std::string>& failure) {
  const std::string name = feature.empty() ? std::string("chat") : feature;
  std::lock_guard lk(mu_);
  // The name comes with the request: a client naming endless features
  // grows no list.
  if (name.size() > kMaxFeatureName || (calls_.size() >= kMaxFeatures && !calls_.contains(name))) return;
  // Here the name is either known already or there is room for it. With 64 names stored a 65th is
  // dropped, while the 64 known ones still get their newest result.
  FeatureCall& call = calls_[name];
  call.kind = kind;
  call.last.failure = failure;
  call.last.at_unix = static_cast<std::int64_t>(std::time(nullptr));
}

Json ModelServers::status_json() const {
  std::lock_guard lk(mu_);
  Json features = Json::object();
  auto add = [&](const char* feature, const ServerEndpoint& e, const LastCall& last) {
    Json entry = Json::object();
    if (e.named()) {
      // The address tells the two kinds apart, so `e` has to be the member of settings_ itself; a
      // copy of the speech endpoint would be taken for "llm".
      const ModelChoice model = known_model(&e == &settings_.speech ? "speech" : "llm", e);
      entry["answered_by"] = "server";
      entry["url"] = e.url;
      entry["model"] = model.model;
      entry["model_source"] = model.source;
      entry["last_failure"] = last.failure ? Json(*last.failure) : Json(nullptr);
    } else {
      entry["answered_by"] = "built-in";
    }
    features[feature] = std::move(entry);
  };
  // Both language features are given the same llm_ record, so a failure stored there shows under
  // each of them.
  for (const char* f : kLlmFeatures) add(f, settings_.llm, llm_);
  for (const char* f : kSpeechFeatures) add(f, settings_.speech, speech_);
  Json calls = Json::object();
  // "ok" is derived from the missing failure, so a false "ok" comes with a string in "failure";
  // status_html relies on that when it reads the text.
  for (const auto& [feature, call] : calls_)
    calls[feature] = {{"server", call.kind},
                      {"ok", !call.last.failure},
                      {"at_unix", call.last.at_unix},
                      {"failure", call.last.failure ? Json(*call.last.failure) : Json(nullptr)}};
  return Json{{"features", std::move(features)},
              {"calls", std::move(calls)},
              {"limits",
               {{"connect_s", settings_.limits.connect_s},
                {"total_s", settings_.limits.total_s},
                {"idle_s", settings_.limits.idle_s}}}};
}

std::string ModelServers::status_html() const {
  // The report is a copy and the lock is free again by now, so slow formatting holds up no call
  // that wants to record its result.
  Json status = status_json();
  std::string items;
  for (auto it = status["features"].begin(); it != status["features"].end(); ++it) {
    const Json& e = it.value();
    std::string what = "built-in";
    // The address, model and failure keys are set for a named server alone, so they are read
    // inside this branch.
    if (e["answered_by"] == "server") {
      // Escaped piece by piece, because `what` goes into the list item as it is and carries its
      // own strong element.
      what = html_escape(e["url"].get<std::string>());
      const std::string source = e["model_source"].get<std::string>();
      if (!e["model"].get<std::string>().empty())
        what += ", model " + html_escape(e["model"].get<std::string>()) +
                (source == "listed" ? " (the only one the server lists)" : "");
      else if (!source.empty())
        what += ", no model named (" + html_escape(source) + ")";
      if (e["last_failure"].is_string())
        what += " — <strong>last call failed: " + html_escape(e["last_failure"].get<std::string>()) +
                "</strong>";
    }
    items += fmt::format("<li>{}: {}</li>", html_escape(it.key()), what);
  }
  std::string calls;
  for (auto it = status["calls"].begin(); it != status["calls"].end(); ++it) {
    const Json& c = it.value();
    char when[32] = "";
    const std::time_t at = c["at_unix"].get<std::int64_t>();
    std::tm tm{};
    // gmtime_r fills the local `tm`, where gmtime would share one buffer between threads. If the
    // time cannot be converted, `when` stays an empty string.
    if (gmtime_r(&at, &tm)) std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S UTC", &tm);
    calls += fmt::format("<li>{}: {} at {}</li>", html_escape(it.key()),
                         c["ok"].get<bool>() ? std::string("answered")
                                             : "failed: " + html_escape(c["failure"].get<std::string>()),
                         when);
  }
  return "<h2>Models</h2><ul id=\"models\">" + items + "</ul>" +
         (calls.empty() ? "" : "<h3>Last call of each feature</h3><ul id=\"model-calls\">" + calls + "</ul>");
}

ModelServers& model_servers() {
  // Built on the first call; the language makes that initialisation happen once even when several
  // threads arrive together.
  static ModelServers servers;
  return servers;
}

}  // namespace localbackend
