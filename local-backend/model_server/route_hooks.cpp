/*
 * Passes language requests to the named server and turns the outcome into an HTTP response. Both
 * hand-over functions take the same path: stop at once when no language server is named, make the
 * call, record its outcome for the status report, then send an error or the answer. The result
 * tells the caller whether `res` has been filled, so a failed call gives true as well and the
 * built-in answer does not step in for it.
 */
#include "model_server/route_hooks.h"

#include "model_server/chat_adapter.h"
#include "model_server/model_choice.h"
#include "model_server/registry.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// A failure of the named server: the program shows the message as it shows
// any backend error.
constexpr int kServerFailedStatus = 502;

// Names the same three details as the schema in grok_fill_through_named_server, including the null
// date; a change to one needs the other.
const char* const kGrokFillSystem =
    "You fill in a video's details from its title hint and an excerpt of its transcript. "
    "Give a short title (at most 80 characters, in the transcript's language), the date the "
    "video was recorded as YYYY-MM-DD only when the text states it (else null), and notes of "
    "one to three sentences on what the video is about. Answer with JSON only.";

// The program shows the cause to the user, who may have named more than one
// server over time: the cause says which one it is about.
std::string naming_the_server(const std::string& cause, const ServerEndpoint& server) {
  // The trailing space keeps this from matching "the model server's ...", so the order of the two
  // tests does not matter. A cause such as "the model server's context of 4096 tokens is too
  // small" becomes "the model server at", the address, then ": its context of 4096 tokens is too
  // small".
  constexpr std::string_view kSubject = "the model server ";
  constexpr std::string_view kPossessive = "the model server's ";
  const std::string named = "the model server at " + server.url;
  if (cause.starts_with(kSubject)) return named + " " + cause.substr(kSubject.size());
  if (cause.starts_with(kPossessive)) return named + ": its " + cause.substr(kPossessive.size());
  return cause + " (" + named + ")";
}

}  // namespace

void add_model_server_routes(Router& router) {
  router.add("GET", "/_control/models", [](const httplib::Request&, httplib::Response& res, Context&) {
    send_json(res, 200, model_servers().status_json());
  });
}

bool chat_through_named_server(const Json& request, const std::string& feature, httplib::Response& res) {
  const auto& settings = model_servers().settings();
  if (!settings.llm.named()) return false;
  ChatOutcome out = chat_through_server(request, settings.llm, settings.limits);
  // An empty error means success. The cause is recorded before the address is added to it, as the
  // status report lists the address in a field of its own.
  model_servers().record_call(feature, "llm", out.error.empty() ? std::nullopt : std::optional(out.error));
  if (!out.error.empty()) {
    send_error(res, kServerFailedStatus, naming_the_server(out.error, settings.llm));
    return true;
  }
  // The answer is put in the shape of a chat completion with a single choice. The id and
  // finish_reason are fixed strings here, not values passed on from the server.
  send_json(res, 200,
            {{"id", "chat-model-server"},
             {"model", known_model("llm", settings.llm).model},
             {"choices", Json::array({{{"index", 0},
                                       {"message", std::move(out.message)},
                                       {"finish_reason", "stop"}}})}});
  return true;
}

bool grok_fill_through_named_server(const std::string& title_hint, const std::string& excerpt,
                                    httplib::Response& res) {
  const auto& settings = model_servers().settings();
  if (!settings.llm.named()) return false;
  // The date may be null but its key must be present, so "no date found" is told apart from a
  // forgotten field.
  const Json schema = {
      {"type", "object"},
      {"properties",
       {{"title", {{"type", "string"}}},
        {"date", {{"type", Json::array({"string", "null"})}}},
        {"notes", {{"type", "string"}}}}},
      {"required", Json::array({"title", "date", "notes"})},
      {"additionalProperties", false}};
  // The hint and the excerpt are labelled so that the model can tell which is which; an empty one
  // still leaves its label.
  const std::string user = "Title hint: " + title_hint + "\n\nTranscript excerpt:\n" + excerpt;
  ChatOutcome out =
      structured_through_server(kGrokFillSystem, user, "video_details", schema, settings.llm, settings.limits);
  model_servers().record_call("grok-fill", "llm", out.error.empty() ? std::nullopt : std::optional(out.error));
  if (!out.error.empty()) {
    send_error(res, kServerFailedStatus, naming_the_server(out.error, settings.llm));
    return true;
  }
  // Picks out the three fields by name, so nothing else in the message reaches the program.
  send_json(res, 200,
            {{"title", out.message["title"]}, {"date", out.message["date"]}, {"notes", out.message["notes"]}});
  return true;
}

}  // namespace localbackend
