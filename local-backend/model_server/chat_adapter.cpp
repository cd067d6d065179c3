#include "model_server/chat_adapter.h"

#include <atomic>

#include "base/log.h"
#include "base/unicode.h"
#include "model_server/http_call.h"
#include "model_server/model_choice.h"
#include "model_server/registry.h"
#include "model_server/schema_check.h"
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

// What the answer must be: a forced function's arguments, a response
// format's JSON, or free text.
struct Target {
  enum class Kind { Text, Tool, Format } kind = Kind::Text;
  std::string name;
  Json schema;
};

const Json* function_named(const Json& tools, const std::string& name) {
  if (!tools.is_array()) return nullptr;
  for (const auto& tool : tools) {
    if (!tool.is_object() || !tool.contains("function") || !tool["function"].is_object()) continue;
    const Json& f = tool["function"];
    if (name.empty() || f.value("name", "") == name) return &f;
  }
  return nullptr;
}

Target target_of(const Json& request) {
  Target t;
  const Json tools = request.value("tools", Json());
  const Json choice = request.value("tool_choice", Json());
  const Json* forced = nullptr;
  if (choice.is_object() && choice.contains("function") && choice["function"].is_object())
    forced = function_named(tools, choice["function"].value("name", ""));
  else if (choice == "required" && tools.is_array() && tools.size() == 1)
    forced = function_named(tools, "");
  if (forced) {
    t.kind = Target::Kind::Tool;
    t.name = forced->value("name", "answer");
    t.schema = forced->value("parameters", Json::object());
    return t;
  }
  const Json format = request.value("response_format", Json());
  if (format.is_object() && format.value("type", "") == "json_schema") {
    t.kind = Target::Kind::Format;
    // The nested form, or the flat one some clients write.
    const Json nested = format.value("json_schema", Json::object());
    t.name = nested.is_object() ? nested.value("name", "answer") : "answer";
    t.schema = nested.is_object() && nested.contains("schema") ? nested["schema"]
                                                               : format.value("schema", Json::object());
  }
  return t;
}

Json upstream_request(const Json& request, const Target& target, const ServerEndpoint& server,
                      const Json& messages) {
  Json out = Json::object();
  if (!server.model.empty()) out["model"] = server.model;
  out["messages"] = messages;
  out["stream"] = false;
  auto temperature = request.find("temperature");
  out["temperature"] = temperature != request.end() && temperature->is_number()
                           ? *temperature
                           : Json(kDefaultTemperature);
  if (auto m = request.find("max_tokens"); m != request.end() && m->is_number_unsigned())
    out["max_tokens"] = *m;
  if (!reasoning_fields_refused.load()) {
    out["reasoning_effort"] = "none";
    out["chat_template_kwargs"] = {{"enable_thinking", false}};
  }
  if (target.kind == Target::Kind::Text) {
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

// Drops every "<think>…</think>" block (an unclosed one to the end).
std::string without_think(std::string_view text) {
  std::string out;
  std::size_t pos = 0;
  for (;;) {
    auto open = text.find("<think>", pos);
    if (open == std::string_view::npos) {
      out.append(text.substr(pos));
      break;
    }
    out.append(text.substr(pos, open - pos));
    auto close = text.find("</think>", open);
    if (close == std::string_view::npos) break;
    pos = close + 8;
  }
  return std::string(base::text::trim(out));
}

std::string text_content(const Json& message) {
  auto c = message.find("content");
  if (c == message.end()) return {};
  if (c->is_string()) return c->get<std::string>();
  std::string out;
  if (c->is_array()) {  // content parts
    for (const auto& part : *c) {
      if (part.is_object() && part.value("type", "") == "text" && part.contains("text") &&
          part["text"].is_string())
        out += part["text"].get<std::string>();
    }
  }
  return out;
}

// The JSON in a text answer: as it is, inside a code fence, or the outermost
// braces of prose around it.
base::Result<Json> json_in(const std::string& text) {
  auto whole = base::json::parse(text);
  if (whole) return whole;
  std::string_view t = text;
  if (auto fence = t.find("```"); fence != std::string_view::npos) {
    std::string_view rest = t.substr(fence + 3);
    auto nl = rest.find('\n');
    auto end = rest.rfind("```");
    if (nl != std::string_view::npos && end != std::string_view::npos && end > nl) {
      if (auto inner = base::json::parse(base::text::trim(rest.substr(nl + 1, end - nl - 1))))
        return inner;
    }
  }
  auto open = t.find('{');
  auto close = t.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    if (auto inner = base::json::parse(t.substr(open, close - open + 1))) return inner;
  }
  return whole.error();
}

struct Attempt {
  Json message;          // the reply's message, reasoning removed
  std::string content;   // its text, think blocks removed
  std::string error;     // a failure that ends the call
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
  for (int round = 0; round < 2; ++round) {
    call.body = base::json::to_compact(body);
    HttpOutcome out = http_post(call);
    if (!out.replied()) {
      a.timed_out = out.timed_out;
      a.error = "the model server did not answer: " + out.failure;
      return a;
    }
    if (out.status == 400 && round == 0 && body.contains("reasoning_effort")) {
      const std::string cause = server_error_cause(out.status, out.body);
      if (cause.find("reasoning") != std::string::npos ||
          cause.find("chat_template_kwargs") != std::string::npos) {
        base::diag("local-backend", "the model server refuses the reasoning fields ({}); "
                   "asking without them from now on", cause);
        reasoning_fields_refused = true;
        body.erase("reasoning_effort");
        body.erase("chat_template_kwargs");
        continue;
      }
    }
    if (out.status < 200 || out.status >= 300) {
      a.error = "the model server refused: " + server_error_cause(out.status, out.body);
      return a;
    }
    auto reply = base::json::parse(out.body);
    if (!reply || !reply->is_object()) {
      a.error = "the model server's reply is not JSON (" +
                short_server_text(reply ? "not an object" : reply.error().message(), 120) + ")";
      return a;
    }
    if (reply->contains("error") && !(*reply)["error"].is_null()) {
      a.error = "the model server refused: " + server_error_cause(out.status, out.body);
      return a;
    }
    const Json choices = reply->value("choices", Json());
    if (!choices.is_array() || choices.empty() || !choices.front().is_object() ||
        !choices.front().contains("message") || !choices.front()["message"].is_object()) {
      a.error = "the model server's reply has no message";
      return a;
    }
    const Json& choice = choices.front();
    if (choice.value("finish_reason", Json()) == "length") {
      a.error = "the model server stopped at its length limit before the answer was complete";
      if (auto m = body.find("max_tokens"); m != body.end())
        a.error += fmt::format(" (max_tokens {})", m->dump());
      return a;
    }
    const Json& message = choice["message"];
    a.content = without_think(text_content(message));
    a.message = Json{{"role", "assistant"}, {"content", a.content}};
    if (auto calls = message.find("tool_calls"); calls != message.end() && calls->is_array() &&
                                                 !calls->empty())
      a.message["tool_calls"] = *calls;
    return a;
  }
  return a;
}

// The structured answer of an attempt, or why it does not fit.
base::Result<Json> structured_answer(const Attempt& a, const Target& target) {
  Json value;
  if (a.message.contains("tool_calls")) {
    const Json& call = a.message["tool_calls"].front();
    const Json function = call.is_object() ? call.value("function", Json()) : Json();
    if (!function.is_object()) return base::Error("a tool call without a function");
    const std::string name =
        function.contains("name") && function["name"].is_string() ? function["name"].get<std::string>() : "";
    if (target.kind == Target::Kind::Tool && name != target.name)
      return base::Error(fmt::format("it called the tool '{}', not '{}'",
                                     short_server_text(name, 60), target.name));
    const Json args = function.value("arguments", Json());
    if (args.is_object()) {
      value = args;
    } else if (args.is_string()) {
      auto parsed = json_in(args.get<std::string>());
      if (!parsed) return base::Error("its tool arguments are not JSON");
      value = *parsed;
    } else {
      return base::Error("its tool call has no arguments");
    }
  } else {
    auto parsed = json_in(a.content);
    if (!parsed) return base::Error("the answer is not JSON");
    value = *parsed;
  }
  if (auto violation = schema_violation(value, target.schema)) return base::Error(*violation);
  return value;
}

ChatOutcome failed(std::string error) {
  model_servers().record_failure("llm", error);
  base::diag("local-backend", "chat through the model server failed: {}", error);
  return ChatOutcome{Json(), std::move(error)};
}

ChatOutcome run(const Json& request, const Target& target, const ServerEndpoint& named,
                const ServerLimits& limits) {
  ServerEndpoint server = named;
  server.model = model_for("llm", named, limits).model;
  Json messages = request.value("messages", Json::array());
  Attempt first = ask(upstream_request(request, target, server, messages), server, limits);
  if (!first.error.empty()) return failed(first.error);
  if (target.kind == Target::Kind::Text) {
    model_servers().record_success("llm");
    return ChatOutcome{first.message, {}};
  }
  auto value = structured_answer(first, target);
  if (!value) {
    // Once more, with the refused answer and the reason in the conversation.
    const std::string reason = value.error().message();
    base::diag("local-backend", "the model server's answer did not fit ({}); asking once more", reason);
    std::string echo = first.content;
    if (echo.empty() && first.message.contains("tool_calls"))
      echo = base::json::to_compact(first.message["tool_calls"]);
    messages.push_back({{"role", "assistant"}, {"content", std::string(base::text::take_chars(echo, kReaskEchoChars))}});
    messages.push_back(
        {{"role", "user"},
         {"content", "That answer cannot be used: " + reason +
                         ". Answer again with only one JSON value that fits the schema, and no other text."}});
    Attempt second = ask(upstream_request(request, target, server, messages), server, limits);
    if (!second.error.empty()) return failed(second.error);
    value = structured_answer(second, target);
    if (!value)
      return failed("the model server's answer does not fit the requested form: " +
                    short_server_text(value.error().message(), 200));
  }
  model_servers().record_success("llm");
  const std::string arguments = base::json::to_compact(*value);
  if (target.kind == Target::Kind::Format)
    return ChatOutcome{Json{{"role", "assistant"}, {"content", arguments}}, {}};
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
  return run(request, target_of(request), server, limits);
}

ChatOutcome structured_through_server(const std::string& system, const std::string& user,
                                      const std::string& name, const Json& schema,
                                      const ServerEndpoint& server, const ServerLimits& limits) {
  Json request = {{"messages", Json::array({{{"role", "system"}, {"content", system}},
                                            {{"role", "user"}, {"content", user}}})}};
  Target target{Target::Kind::Format, name, schema};
  ChatOutcome out = run(request, target, server, limits);
  if (out.error.empty()) out.message = *base::json::parse(out.message["content"].get<std::string>());
  return out;
}

}  // namespace localbackend
