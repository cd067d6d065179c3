// The AI fill of a video's details. The real service searches the web; the
// built-in one answers from what it is sent: the title hint (else a title
// from the excerpt's keyphrases), no date, and notes summing up the excerpt
// with its topics. Tests script dates and failures through the control
// interface.

#include "base/unicode.h"
#include "language/metadata_fields.h"
#include "language/titles.h"
#include "builtin_features/builtin_features.h"
#include "model_server/route_hooks.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

constexpr std::size_t kNotesSummaryChars = 300;
constexpr std::size_t kNotesTopics = 5;

// "<central sentences>\nTopics: a, b, c"
std::string notes_of(std::string_view excerpt) {
  std::string notes = language::summary_of(excerpt, kNotesSummaryChars);
  std::string topics;
  for (const auto& tag : language::topic_names_of(excerpt, kNotesTopics))
    topics += (topics.empty() ? "" : ", ") + tag;
  if (!topics.empty()) notes += (notes.empty() ? "" : "\n") + std::string("Topics: ") + topics;
  return notes;
}

void grok_fill(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  const std::string hint = string_member(*body, "title_hint").value_or("");
  const std::string excerpt = string_member(*body, "transcript_excerpt").value_or("");
  BuiltinFeatures::Call call(builtin_features(), "grok-fill");
  if (grok_fill_through_named_server(hint, excerpt, res)) return;
  std::string title(base::text::trim(hint));
  if (title.empty()) title = language::video_title_for(excerpt);
  send_json(res, 200, {{"title", title}, {"date", nullptr}, {"notes", notes_of(excerpt)}});
}

}  // namespace

void add_grok_fill_routes(Router& router) {
  router.add("POST", "/api/llm/grok-fill", grok_fill);
}

}  // namespace localbackend
