#include "model_server/model_choice.h"

#include <algorithm>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "base/json.h"
#include "base/log.h"
#include "model_server/http_call.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// The list is short; a server that takes longer to give it is asked again
// at the next call rather than holding this one up.
constexpr double kListTotalSeconds = 20;

std::mutex mu;
std::map<std::string, ModelChoice> found;  // by kind, once a list was read

// The ids the reply lists: OpenAI's {"data": [{"id"}]}; Ollama's older
// {"models": [{"name"}]} too.
std::vector<std::string> listed_ids(const Json& reply) {
  std::vector<std::string> ids;
  auto take = [&](const char* list, const char* key) {
    auto it = reply.find(list);
    if (it == reply.end() || !it->is_array()) return;
    for (const Json& m : *it)
      if (m.is_object() && m.contains(key) && m[key].is_string() && !m[key].get<std::string>().empty())
        ids.push_back(m[key].get<std::string>());
  };
  take("data", "id");
  if (ids.empty()) take("models", "name");
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

}  // namespace

ModelChoice known_model(const std::string& kind, const ServerEndpoint& server) {
  if (!server.model.empty()) return {server.model, "set"};
  std::lock_guard lk(mu);
  auto it = found.find(kind);
  return it == found.end() ? ModelChoice{} : it->second;
}

ModelChoice model_for(const std::string& kind, const ServerEndpoint& server, const ServerLimits& limits) {
  if (!server.model.empty()) return {server.model, "set"};
  {
    std::lock_guard lk(mu);
    if (auto it = found.find(kind); it != found.end()) return it->second;
  }
  HttpCall call;
  call.method = "GET";
  call.base_url = server.url;
  call.path = "/models";
  call.key = server.key;
  call.limits = limits;
  call.limits.total_s = std::min(limits.total_s, kListTotalSeconds);
  call.max_reply_bytes = 1 << 20;
  const HttpOutcome out = http_post(call);
  if (!out.replied() || out.status < 200 || out.status >= 300) return {};
  auto reply = base::json::parse(out.body);
  if (!reply || !reply->is_object()) return {};
  const std::vector<std::string> ids = listed_ids(*reply);
  ModelChoice choice;
  if (ids.size() == 1) {
    choice = {ids.front(), "listed"};
    base::diag("local-backend", "no model set for {}; the server lists one, {}, which requests now name",
               server.url, ids.front());
  } else {
    choice.source = fmt::format("the server lists {} models; set one", ids.size());
  }
  std::lock_guard lk(mu);
  found[kind] = choice;
  return choice;
}

}  // namespace localbackend
