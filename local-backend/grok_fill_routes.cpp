// The AI fill of a video's details. The real service searches the web; the
// stand-in answers from what it is sent: the title hint (else the excerpt's
// first words), no date, and notes quoting the excerpt. Tests script dates
// and failures through the control interface.

#include "base/unicode.h"
#include "llm_stand_ins.h"
#include "model_server/route_hooks.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

std::string first_words(std::string_view text, std::size_t n) {
  std::string out;
  auto words = base::text::split_white_space(text);
  for (std::size_t i = 0; i < words.size() && i < n; ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out;
}

void grok_fill(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  const std::string hint = string_member(*body, "title_hint").value_or("");
  const std::string excerpt = string_member(*body, "transcript_excerpt").value_or("");
  LlmStandIns::Call call(llm_stand_ins(), "grok-fill");
  if (grok_fill_through_named_server(hint, excerpt, res)) return;
  std::string title(base::text::trim(hint));
  if (title.empty()) title = first_words(excerpt, 6);
  send_json(res, 200,
            {{"title", title},
             {"date", nullptr},
             {"notes", "From the transcript: " + first_words(excerpt, 12)}});
}

}  // namespace

void add_grok_fill_routes(Router& router) {
  router.add("POST", "/api/llm/grok-fill", grok_fill);
}

}  // namespace localbackend
