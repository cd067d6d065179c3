/*
 * Sends a chat request to the model server and turns the reply into an outcome holding a message
 * or an error. Both entry points go through run, which settles the model name, builds the body and
 * sends it with ask; for a tool or format target it then checks the answer and may ask a second
 * time. Each result is recorded in the server registry under "llm". The flag about reasoning
 * fields is shared by all requests in the process, so one refusal changes the ones built later.
 */
#include "model_server/chat_adapter.h"

#include <atomic>

#include "base/log.h"
#include "base/unicode.h"
#include "model_server/chat_reply.h"
#include "model_server/http_call.h"
#include "model_server/model_choice.h"
#include "model_server/registry.h"
#include "model_server/server_errors.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Without a temperature Ollama's OpenAI path samples at 1.0.
constexpr double kDefaultTemperature = 0.2;
// The part of a refused answer shown back to the model when asking again.
constexpr std::size_t kReaskEchoChars = 2000;

// Servers that refuse the fields turning reasoning off (a hosted model
// without reasoning) are remembered, so they are asked once only.
std::atomic<bool> reasoning_fields_refused{false};

// Builds the body afresh, so only the request fields picked out here reach the server. The
// messages come separately because the second ask sends a longer conversation than the request
// holds.
Json upstream_request(const Json& request, const ChatTarget& target, const ServerEndpoint& server,
                      const Json& messages) {
  Json out = Json::object();
  if (!server.model.empty()) out["model"] = server.model;
  out["messages"] = messages;
  out["stream"] = false;
  auto temperature = request.find("temperature");
  out["temperature"] = temperature != request.end() && temperature->is_number()
                           ? *temperature
                           : Json(kDefaultTemperature);
  // A negative or non-integer limit is dropped, which leaves the length to the server.
  if (auto m = request.find("max_tokens"); m != request.end() && m->is_number_unsigned())
    out["max_tokens"] = *m;
  if (!reasoning_fields_refused.load()) {
    out["reasoning_effort"] = "none";
    out["chat_template_kwargs"] = {{"enable_thinking", false}};
  }
  // Free text passes the tool fields on unchanged. For a tool or format target they are left out,
  // and the schema alone shapes the answer.
  if (target.kind == ChatTarget::Kind::Text) {
    for (const char* key : {"tools", "tool_choice", "response_format"}) {
      if (auto it = request.find(key); it != request.end()) out[key] = *it;
    }
  } else {
    // The nested form: llama-server reads only json_schema.schema and
    // leaves the flat form unconstrained without a word.
    out["response_format"] = {
        {"type", "json_schema"},
        {"json_schema", {{"name", target.name}, {"schema", target.schema}, {"strict", true}}}};
  }
  return out;
}

// A reply as read, and whether the call ran out of time.
struct Attempt : ChatAnswer {
  bool timed_out = false;
};

Attempt ask(const Json& upstream, const ServerEndpoint& server, const ServerLimits& limits) {
  Attempt a;
  HttpCall call;
  call.base_url = server.url;
  call.path = "/chat/completions";
  call.key = server.key;
  call.limits = limits;
  Json body = upstream;
  // The second round exists only to resend without the reasoning fields; every other path returns
  // in the round it is in.
  for (int round = 0; round < 2; ++round) {
    call.body = base::json::to_compact(body);
    HttpOutcome out = http_post(call);
    if (!out.replied()) {
      a.timed_out = out.timed_out;
      a.error = "the model server did not answer: " + out.failure;
      return a;
    }
    // Only a body that still carries the fields can be refused because of them. A 400 with another
    // cause falls through and is read as an ordinary refusal.
    if (out.status == 400 && round == 0 && body.contains("reasoning_effort")) {
      const std::string cause = server_error_cause(out.status, out.body);
      if (cause.find("reasoning") != std::string::npos ||
          cause.find("chat_template_kwargs") != std::string::npos) {
        base::diag("local-backend", "the model server refuses the reasoning fields ({}); "
                   "asking without them from now on", cause);
        // The flag affects only bodies built after this, so the fields must also be erased from
        // the one in hand.
        reasoning_fields_refused = true;
        body.erase("reasoning_effort");
        body.erase("chat_template_kwargs");
        continue;
      }
    }
    // Assigns just the ChatAnswer part of the attempt; timed_out keeps its value.
    static_cast<ChatAnswer&>(a) = read_chat_answer(out.status, out.body);
    if (a.cut_off) {
      if (auto m = body.find("max_tokens"); m != body.end())
        a.error += fmt::format(" (max_tokens {})", m->dump());
    }
    return a;
  }
  return a;
}

// The error is recorded and logged before it is moved into the outcome; after the move its text
// could no longer be relied on.
ChatOutcome failed(std::string error) {
  model_servers().record_failure("llm", error);
  base::diag("local-backend", "chat through the model server failed: {}", error);
  return ChatOutcome{Json(), std::move(error)};
}

ChatOutcome run(const Json& request, const ChatTarget& target, const ServerEndpoint& named,
                const ServerLimits& limits) {
  ServerEndpoint server = named;
  // The name may still be empty here, in which case upstream_request leaves the field out.
  server.model = model_for("llm", named, limits).model;
  Json messages = request.value("messages", Json::array());
  Attempt first = ask(upstream_request(request, target, server, messages), server, limits);
  // An unanswered call, a refusal or a cut-off reply ends here. Only an answer that arrived whole
  // but does not fit earns a second ask.
  if (!first.error.empty()) return failed(first.error);
  if (target.kind == ChatTarget::Kind::Text) {
    model_servers().record_success("llm");
    return ChatOutcome{first.message, {}};
  }
  auto value = structured_answer(first, target);
  if (!value) {
    // Once more, with the refused answer and the reason in the conversation.
    const std::string reason = value.error().message();
    base::diag("local-backend", "the model server's answer did not fit ({}); asking once more", reason);
    // A tool call often comes with empty content, so the calls themselves are shown back as text;
    // otherwise the model would see an empty answer being rejected.
    std::string echo = first.content;
    if (echo.empty() && first.message.contains("tool_calls"))
      echo = base::json::to_compact(first.message["tool_calls"]);
    messages.push_back({{"role", "assistant"}, {"content", std::string(base::text::take_chars(echo, kReaskEchoChars))}});
    messages.push_back(
        {{"role", "user"},
         {"content", "That answer cannot be used: " + reason +
                         ". Answer again with only one JSON value that fits the schema, and no other text."}});
    // The body is built again rather than reused, so it has the two added messages and leaves out
    // the reasoning fields if the first ask saw them refused.
    Attempt second = ask(upstream_request(request, target, server, messages), server, limits);
    if (!second.error.empty()) return failed(second.error);
    value = structured_answer(second, target);
    if (!value)
      return failed("the model server's answer does not fit the requested form: " +
                    short_server_text(value.error().message(), 200));
  }
  model_servers().record_success("llm");
  // Written out from the checked value, so any code fence or prose around the model's JSON is
  // gone.
  const std::string arguments = base::json::to_compact(*value);
  if (target.kind == ChatTarget::Kind::Format)
    return ChatOutcome{Json{{"role", "assistant"}, {"content", arguments}}, {}};
  // The caller forced a tool, so it gets a tool call even if the server answered in plain content.
  // Arguments are a JSON string, not an object, as in OpenAI's format; the fixed id is enough for
  // a single call.
  return ChatOutcome{Json{{"role", "assistant"},
                          {"content", ""},
                          {"tool_calls", Json::array({{{"id", "call_0"},
                                                       {"type", "function"},
                                                       {"function", {{"name", target.name},
                                                                     {"arguments", arguments}}}}})}},
                     {}};
}

}  // namespace

ChatOutcome chat_through_server(const Json& request, const ServerEndpoint& server,
                                const ServerLimits& limits) {
  return run(request, chat_target_of(request), server, limits);
}

ChatOutcome structured_through_server(const std::string& system, const std::string& user,
                                      const std::string& name, const Json& schema,
                                      const ServerEndpoint& server, const ServerLimits& limits) {
  Json request = {{"messages", Json::array({{{"role", "system"}, {"content", system}},
                                            {{"role", "user"}, {"content", user}}})}};
  ChatTarget target{ChatTarget::Kind::Format, name, schema};
  ChatOutcome out = run(request, target, server, limits);
  // For a Format target run leaves the checked value as JSON text in content; this turns it back
  // into the value itself. On an error the message stays null.
  if (out.error.empty()) out.message = *base::json::parse(out.message["content"].get<std::string>());
  return out;
}

}  // namespace localbackend
