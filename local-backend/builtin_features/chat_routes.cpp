// The language-model endpoint when no model server is named: features with a
// built-in answer (builtin_features.h) answer in their shape; any
// other plain request gets a short text drawn from the user's message, and a
// request that forces a function tool gets arguments that satisfy its schema.

#include "base/unicode.h"
#include "builtin_features/builtin_features.h"
#include "builtin_features/metadata_answers.h"
#include "language/apertium_translator.h"
#include "model_server/registry.h"
#include "model_server/route_hooks.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;

// Schemas come from the request: recursion is bounded.
constexpr int kMaxSchemaDepth = 24;

// Builds a value that fits the schema by walking it: enum, const and the first alternative are
// tried before the type. A level deeper than kMaxSchemaDepth, or a schema that isn't an object,
// gives null, so the walk ends however deeply the request nests. An object schema whose property n
// is an integer with minimum 2 yields {"n": 2}.
Json instance_of(const Json& schema, const std::string& name, int depth) {
  if (depth > kMaxSchemaDepth || !schema.is_object()) return nullptr;
  if (auto e = schema.find("enum"); e != schema.end() && e->is_array() && !e->empty())
    return e->front();
  if (auto c = schema.find("const"); c != schema.end()) return *c;
  // The first branch stands for the whole choice. It keeps the name, so a string inside it is
  // still labelled by its property.
  for (const char* key : {"anyOf", "oneOf", "allOf"}) {
    if (auto alt = schema.find(key); alt != schema.end() && alt->is_array() && !alt->empty())
      return instance_of(alt->front(), name, depth + 1);
  }
  std::string type;
  if (auto t = schema.find("type"); t != schema.end()) {
    if (t->is_string()) type = t->get<std::string>();
    // A type list yields its first entry other than "null": ["null", "string"] counts as a string.
    // A list of nothing but "null" leaves the type empty.
    if (t->is_array()) {
      for (const auto& each : *t) {
        if (each.is_string() && each != "null") {
          type = each.get<std::string>();
          break;
        }
      }
    }
  }
  // Properties without a type still mean an object. Every property is filled, whether or not the
  // schema lists it as required.
  if (type == "object" || (type.empty() && schema.contains("properties"))) {
    Json out = Json::object();
    if (auto props = schema.find("properties"); props != schema.end() && props->is_object()) {
      for (auto it = props->begin(); it != props->end(); ++it)
        out[it.key()] = instance_of(it.value(), it.key(), depth + 1);
    }
    return out;
  }
  if (type == "array") {
    Json out = Json::array();
    // One element even when minItems is absent or 0, so the caller has something to read, and at
    // most eight, so a request can't demand a huge list: 3 gives 3, 50 gives 8.
    std::size_t count = 1;
    if (auto m = schema.find("minItems"); m != schema.end() && m->is_number_unsigned())
      count = std::clamp<std::size_t>(m->get<std::size_t>(), 1, 8);
    // The schema is const and can't gain a missing key by indexing, hence the contains check.
    // Without items each element comes out as null.
    Json items = schema.contains("items") ? schema["items"] : Json::object();
    for (std::size_t i = 0; i < count; ++i) out.push_back(instance_of(items, name, depth + 1));
    return out;
  }
  if (type == "integer" || type == "number") {
    // The minimum is returned as it stands, so 0.5 stays 0.5.
    if (auto m = schema.find("minimum"); m != schema.end() && m->is_number()) return *m;
    return 0;
  }
  if (type == "boolean") return false;
  if (type == "string") return "stand-in " + (name.empty() ? std::string("text") : name);
  return nullptr;
}

// Each match overwrites the one before, so the last wins. A user message whose content isn't a
// string is passed over, leaving the text of an earlier one.
std::string last_user_text(const Json& messages) {
  std::string text;
  for (const auto& m : messages) {
    if (m.is_object() && string_member(m, "role") == "user" && m.contains("content") &&
        m["content"].is_string())
      text = m["content"].get<std::string>();
  }
  return text;
}

// The first few words of the user's message: deterministic and short.
std::string stand_in_reply(const std::string& user_text) {
  // At most eight words, rejoined by single spaces; a message without words gets the fixed
  // sentence.
  auto words = base::text::split_white_space(user_text);
  std::string out;
  for (std::size_t i = 0; i < words.size() && i < 8; ++i) {
    if (i) out += ' ';
    out += words[i];
  }
  return out.empty() ? "Stand-in reply." : out;
}

void send_completion(httplib::Response& res, const Json& message) {
  send_json(res, 200,
            {{"id", "chat-local"},
             {"model", "local-stand-in"},
             {"choices",
              Json::array({{{"index", 0}, {"message", message}, {"finish_reason", "stop"}}})}});
}

// Tries its sources in a fixed order, and the first that answers ends the request: a scripted
// reply, the named server, the feature's built-in message, a filled-in tool call, and last a short
// text.
void chat(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto messages = body->find("messages");
  if (messages == body->end() || !messages->is_array())
    return send_error(res, 400, "messages must be a list");

  // A feature with a built-in answer answers in its caller's shape.
  const std::string feature = req.get_header_value("X-Tessarvolde-Feature");
  // Lives until the handler returns by whichever path, so a call stays counted while a named
  // server works on it. Requests refused above are not counted.
  BuiltinFeatures::Call call(builtin_features(), feature);
  Json message = {{"role", "assistant"}};
  // Scripts are asked before the named server, so a test's reply wins even when a server is set.
  if (auto scripted = builtin_features().take_scripted(feature, user_text_of(*body))) {
    if (scripted->status != 200) return send_error(res, scripted->status, scripted->error);
    // Scripted arguments win over scripted content. They go out as the text they were queued as,
    // unparsed, so a test can also send arguments that are not valid JSON.
    if (scripted->arguments) {
      message["content"] = "";
      message["tool_calls"] = Json::array(
          {{{"id", "call_0"},
            {"type", "function"},
            {"function", {{"name", "tool"}, {"arguments", *scripted->arguments}}}}});
    } else {
      message["content"] = scripted->content.value_or("");
    }
    return send_completion(res, message);
  }
  // True means the request has been answered and res must be left alone; false falls through to
  // the local answers.
  if (chat_through_named_server(*body, feature, res)) return;
  if (auto built_in = builtin_features().message_for(feature, *body))
    return send_completion(res, *built_in);

  // Points into the body, which outlives it, to spare a copy. Only the first tool is used, and its
  // presence alone counts as forcing it.
  const Json* tools = body->contains("tools") ? &(*body)["tools"] : nullptr;
  if (tools && tools->is_array() && !tools->empty() && tools->front().is_object() &&
      tools->front().contains("function") && tools->front()["function"].is_object()) {
    const Json& function = tools->front()["function"];
    Json schema = function.contains("parameters") ? function["parameters"] : Json::object();
    // The metadata features get answers drawn from their transcript.
    auto arguments = metadata_answer(feature, schema, last_user_text(*messages));
    // The arguments are JSON text inside the JSON reply, as in the chat completions format, hence
    // to_compact. Metadata answers are preferred, and other features get an instance of the
    // schema.
    Json call = {{"id", "call_0"},
                 {"type", "function"},
                 {"function",
                  {{"name", string_member(function, "name").value_or("tool")},
                   {"arguments",
                    base::json::to_compact(arguments ? *arguments : instance_of(schema, "", 0))}}}};
    message["content"] = "";
    message["tool_calls"] = Json::array({call});
  } else {
    message["content"] = stand_in_reply(last_user_text(*messages));
  }
  send_completion(res, message);
}

// Which translations can work: every one through a named server, else the
// offline translator's installed pairs, so the program offers only those.
void translations(const httplib::Request& req, httplib::Response& res, Context& ctx) {
  if (!require_device(req, res, ctx)) return;
  Json offline = Json::array();
  for (auto& [from, to] : language::apertium_translator().language_pairs())
    offline.push_back({{"from", std::move(from)}, {"to", std::move(to)}});
  // The offline pairs are listed even when a model server is named, leaving the choice to the
  // program.
  send_json(res, 200, {{"model_server", model_servers().settings().llm.named()}, {"offline", std::move(offline)}});
}

}  // namespace

void add_chat_routes(Router& router) {
  router.add("POST", "/api/llm/chat", chat);
  router.add("GET", "/api/llm/translations", translations);
}

}  // namespace localbackend
