/*
 * Asks the backend which subtitle translations it can do and turns the JSON reply into a value
 * that answers questions about language pairs from memory. The fetch needs a loaded session and a
 * 200 reply before the body reaches the parser; a failure before that returns as an error.
 */
#include "app/backend/translation_reach.h"

#include <algorithm>

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/rest.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "base/json.h"

namespace tv {

// The match is exact and has a direction: with only (en, de) installed and no model server, asking
// for de to en gives false.
bool TranslationReach::can(std::string_view from, std::string_view to) const {
  if (model_server) return true;
  return std::any_of(offline.begin(), offline.end(),
                     [&](const auto& pair) { return pair.first == from && pair.second == to; });
}

base::Result<TranslationReach> parse_translation_reach(std::string_view body) {
  auto parsed = base::json::parse(body);
  if (!parsed || !parsed->is_object()) return base::Error("the backend's list of translations is not a JSON object");
  TranslationReach reach;
  if (auto m = parsed->find("model_server"); m != parsed->end() && m->is_boolean()) reach.model_server = m->get<bool>();
  if (auto o = parsed->find("offline"); o != parsed->end() && o->is_array()) {
    for (const auto& pair : *o) {
      const auto from = pair.is_object() ? optional_str_field(pair, "from") : std::nullopt;
      const auto to = pair.is_object() ? optional_str_field(pair, "to") : std::nullopt;
      // A pair lacking either code is dropped alone, so the rest of the list still counts.
      if (from && to) reach.offline.emplace_back(*from, *to);
    }
  }
  return reach;
}

base::Result<TranslationReach> fetch_translation_reach() {
  const auto session = load_session();
  if (!session) return base::Error("signed out");
  auto reply = api_request_with_refresh("GET", backend_endpoint("/api/llm/translations"), *session, std::nullopt);
  if (!reply) return reply.error();
  if (reply->status != 200)
    return base::Error(fmt::format("the backend's list of translations: HTTP {}: {}", reply->status,
                                   api_error_text(reply->body)));
  return parse_translation_reach(reply->body);
}

}  // namespace tv
