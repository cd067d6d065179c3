/*
 * Works out what form a request wants its answer in, and reads the server's reply in two steps.
 * read_chat_answer turns the status and body into an assistant message or an error;
 * structured_answer then takes the JSON value from that message and checks it against the target's
 * schema. The error of the first step has to be looked at before the second, because a failed
 * answer carries no message. Nothing is kept between calls.
 */
#include "model_server/chat_reply.h"

#include <fmt/format.h>

#include "base/unicode.h"
#include "model_server/schema_check.h"
#include "model_server/server_errors.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// A string member, or `fallback` when it is missing or of another type
// (Json::value would throw for the latter).
std::string text_or(const Json& obj, const char* key, std::string fallback) {
  auto it = obj.find(key);
  return it != obj.end() && it->is_string() ? it->get<std::string>() : fallback;
}

// The result points into `tools`, so it is valid only while that value lives. An empty name
// matches the first entry that has a function object.
const Json* function_named(const Json& tools, const std::string& name) {
  if (!tools.is_array()) return nullptr;
  for (const auto& tool : tools) {
    if (!tool.is_object() || !tool.contains("function") || !tool["function"].is_object()) continue;
    const Json& f = tool["function"];
    if (name.empty() || text_or(f, "name", "") == name) return &f;
  }
  return nullptr;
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
    // Text before the unclosed block has already been appended and is kept.
    if (close == std::string_view::npos) break;
    // 8 is the length of "</think>", so "<think>a</think> {}" comes out as "{}" after the trim.
    pos = close + 8;
  }
  return std::string(base::text::trim(out));
}

// Null content, usual beside tool calls, gives an empty string. Text parts are joined with nothing
// between them, and other parts are skipped.
std::string text_content(const Json& message) {
  auto c = message.find("content");
  if (c == message.end()) return {};
  if (c->is_string()) return c->get<std::string>();
  std::string out;
  if (c->is_array()) {  // content parts
    for (const auto& part : *c) {
      if (part.is_object() && text_or(part, "type", "") == "text" && part.contains("text") &&
          part["text"].is_string())
        out += part["text"].get<std::string>();
    }
  }
  return out;
}

// The JSON in a text answer: as it is, inside a code fence, or the outermost
// braces of prose around it.
base::Result<Json> json_in(const std::string& text) {
  // The whole text goes first, so valid JSON whose strings contain a fence or braces is never cut
  // up.
  auto whole = base::json::parse(text);
  if (whole) return whole;
  std::string_view t = text;
  if (auto fence = t.find("```"); fence != std::string_view::npos) {
    std::string_view rest = t.substr(fence + 3);
    // The rest of the opening fence's line, such as a language tag, is skipped. The closing fence
    // is searched from the end, so backticks inside the JSON do not end it early.
    auto nl = rest.find('\n');
    auto end = rest.rfind("```");
    if (nl != std::string_view::npos && end != std::string_view::npos && end > nl) {
      if (auto inner = base::json::parse(base::text::trim(rest.substr(nl + 1, end - nl - 1))))
        return inner;
    }
  }
  // For example, 'Here: {"a":1}. Done' gives {"a":1}. An array in prose is not looked for as such.
  auto open = t.find('{');
  auto close = t.rfind('}');
  if (open != std::string_view::npos && close != std::string_view::npos && close > open) {
    if (auto inner = base::json::parse(t.substr(open, close - open + 1))) return inner;
  }
  // When every attempt fails, the error reported is the one for the whole text.
  return whole.error();
}

}  // namespace

ChatTarget chat_target_of(const Json& request) {
  ChatTarget t;
  // A local copy that `forced` points into, so it must outlive the last use of that pointer.
  const Json tools = request.value("tools", Json());
  // A choice object picks its tool by name, while "required" forces one only if the list holds
  // exactly one. With "auto", or "required" and two tools, `forced` stays null and the response
  // format decides.
  const Json choice = request.value("tool_choice", Json());
  const Json* forced = nullptr;
  if (choice.is_object() && choice.contains("function") && choice["function"].is_object())
    forced = function_named(tools, text_or(choice["function"], "name", ""));
  else if (choice == "required" && tools.is_array() && tools.size() == 1)
    forced = function_named(tools, "");
  if (forced) {
    t.kind = ChatTarget::Kind::Tool;
    t.name = text_or(*forced, "name", "answer");
    t.schema = forced->value("parameters", Json::object());
    return t;
  }
  const Json format = request.value("response_format", Json());
  if (format.is_object() && text_or(format, "type", "") == "json_schema") {
    t.kind = ChatTarget::Kind::Format;
    // The nested form, or the flat one some clients write.
    const Json nested = format.value("json_schema", Json::object());
    t.name = nested.is_object() ? text_or(nested, "name", "answer") : "answer";
    // A nested form without a schema also falls back to the flat one; with neither, the schema is
    // an empty object.
    t.schema = nested.is_object() && nested.contains("schema") ? nested["schema"]
                                                               : format.value("schema", Json::object());
  }
  return t;
}

ChatAnswer read_chat_answer(int status, std::string_view body) {
  ChatAnswer a;
  if (status < 200 || status >= 300) {
    a.error = "the model server refused: " + server_error_cause(status, body);
    return a;
  }
  auto reply = base::json::parse(body);
  if (!reply || !reply->is_object()) {
    a.error = "the model server's reply is not JSON (" +
              short_server_text(reply ? "not an object" : reply.error().message(), 120) + ")";
    return a;
  }
  // Some servers report a failure with a success status, so the body is checked too. A null error
  // member counts as none.
  if (reply->contains("error") && !(*reply)["error"].is_null()) {
    a.error = "the model server refused: " + server_error_cause(status, body);
    return a;
  }
  const Json choices = reply->value("choices", Json());
  if (!choices.is_array() || choices.empty() || !choices.front().is_object() ||
      !choices.front().contains("message") || !choices.front()["message"].is_object()) {
    a.error = "the model server's reply has no message";
    return a;
  }
  const Json& choice = choices.front();
  // Checked before the message is read, so a partial text is never passed on as an answer.
  if (choice.value("finish_reason", Json()) == "length") {
    a.error = "the model server stopped at its length limit before the answer was complete";
    a.cut_off = true;
    return a;
  }
  const Json& message = choice["message"];
  a.content = without_think(text_content(message));
  // The message is built anew from role and content, which drops other members such as separate
  // reasoning text.
  a.message = Json{{"role", "assistant"}, {"content", a.content}};
  // An empty list is left out; structured_answer relies on this when it takes the first call.
  if (auto calls = message.find("tool_calls"); calls != message.end() && calls->is_array() &&
                                               !calls->empty())
    a.message["tool_calls"] = *calls;
  return a;
}

base::Result<Json> structured_answer(const ChatAnswer& a, const ChatTarget& target) {
  Json value;
  // Tool calls take precedence over content, and only the first is read. For a Format target its
  // name is not compared, so a server that answers through a tool is still accepted.
  if (a.message.contains("tool_calls")) {
    const Json& call = a.message["tool_calls"].front();
    const Json function = call.is_object() ? call.value("function", Json()) : Json();
    if (!function.is_object()) return base::Error("a tool call without a function");
    const std::string name =
        function.contains("name") && function["name"].is_string() ? function["name"].get<std::string>() : "";
    if (target.kind == ChatTarget::Kind::Tool && name != target.name)
      return base::Error(fmt::format("it called the tool '{}', not '{}'",
                                     short_server_text(name, 60), target.name));
    // Servers send arguments as an object or as JSON text; the text may carry a fence or prose,
    // which json_in strips.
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
  // The violation's text becomes the reason quoted to the model when it is asked again.
  if (auto violation = schema_violation(value, target.schema)) return base::Error(*violation);
  return value;
}

}  // namespace localbackend
