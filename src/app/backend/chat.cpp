/*
 * Sends chat requests to the backend through curl and reduces each reply to one message or one
 * error. chat_simple and chat_structured build a ChatRequest and pass it to post_chat_request,
 * which serialises it, runs curl, logs the exchange and checks the outcome in layers: process,
 * HTTP status, JSON, API error, refusal. The two callers then clean the text with
 * strip_think_block or unfence_structured_content. Each finished exchange also updates the shared
 * online or offline mark, except a curl failure that is_offline_error does not recognise. The
 * remaining helpers prepare prompt documents and names and send nothing.
 */
#include "app/backend/chat.h"

#include "app/backend/backend_url.h"
#include "app/backend/curl_command.h"
#include "app/backend/feature_request.h"
#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "app/local_logs.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {
namespace {

constexpr int kCurlTimedOut = 28;
constexpr std::int64_t kTimeoutRetryPauseMs = 1'500;
constexpr int kChatReplySeconds = 960;

std::string_view reasoning_text(Reasoning r) {
  return r == Reasoning::Medium ? "medium" : "low";
}

std::string trimmed(std::string_view s) {
  return std::string(base::text::trim(s));
}

struct ChatRun {
  base::RunResult result;
  std::string body;
  std::string status_text;
  std::string stderr_text;  // trimmed
};

// A body that does not parse, such as an HTML error page, is kept in the log as a plain JSON
// string instead of being lost.
base::json::Json log_value_of_body(const std::string& body) {
  auto parsed = base::json::parse(body);
  if (parsed) return *std::move(parsed);
  return base::json::Json(body);
}

// `ok` reflects only curl's own run, so a row can say true while the response holds an HTTP or API
// error.
void append_chat_log_row(std::string_view endpoint, std::string_view feature,
                         std::string_view prompt, const std::string& request_body,
                         const ChatRun& run) {
  base::json::Json row = base::json::Json::object();
  row["endpoint"] = std::string(endpoint);
  row["feature"] = std::string(feature);
  row["kind"] = "chat";
  row["ok"] = run.result.success();
  row["prompt"] = std::string(prompt);
  row["request"] = log_value_of_body(request_body);
  row["response"] = log_value_of_body(run.body);
  row["stderr"] =
      run.stderr_text.empty() ? base::json::Json(nullptr) : base::json::Json(run.stderr_text);
  append_log_event(std::move(row));
}

}  // namespace

void write_json(base::json::Writer& w, const ChatMessage& m) {
  w.begin_object().field("role", m.role).field("content", m.content).end_object();
}

void write_json(base::json::Writer& w, const ChatRequest& r) {
  w.begin_object();
  w.field("messages", r.messages);
  if (r.reasoning_effort) w.field("reasoning_effort", reasoning_text(*r.reasoning_effort));
  if (r.temperature) w.field("temperature", *r.temperature);
  if (r.max_tokens) w.field("max_tokens", static_cast<std::uint64_t>(*r.max_tokens));
  if (r.response_format) w.field("response_format", *r.response_format);
  if (r.tools) w.field("tools", *r.tools);
  if (r.tool_choice) w.field("tool_choice", *r.tool_choice);
  w.end_object();
}

void read_json(const base::json::Obj& o, FunctionCall& f) {
  o.opt("arguments", f.arguments);
}
void read_json(const base::json::Obj& o, ToolCall& t) {
  o.opt("function", t.function);
}
void read_json(const base::json::Obj& o, ResponseMessage& m) {
  o.opt("content", m.content);
  o.opt("tool_calls", m.tool_calls);
  // A refusal that is null or not a string leaves the member empty, which post_chat_request takes
  // as no refusal.
  if (const auto* r = o.find("refusal"); r && r->is_string()) m.refusal = r->get<std::string>();
}
void read_json(const base::json::Obj& o, Choice& c) {
  o.req("message", c.message);
}
void read_json(const base::json::Obj& o, ChatResponse& r) {
  o.req("choices", r.choices);
  if (const auto* e = o.find("error"); e && !e->is_null()) r.error = *e;
}

// `prompt` goes only into the log row; what the model gets is in `request`. When the command
// cannot be built or curl cannot be launched, the function returns before any row is written.
base::Result<ResponseMessage> post_chat_request(std::string_view feature, std::string_view prompt,
                                                const ChatRequest& request) {
  std::string body = base::json::to_compact(request);
  std::string endpoint = backend_endpoint("/api/llm/chat");

  // Longer than the local backend's own limit on a named model server's
  // reply (15 minutes by default, as a CPU server may take that long): the
  // backend then answers with the cause before this gives up, and a long
  // prompt is not sent a second time while the server still works on it.
  const CurlRequest req = feature_post_request(feature, endpoint, body, kChatReplySeconds);
  auto cmd = build_curl_command(req);
  if (!cmd) return cmd.error();

  base::RunOptions opts;
  opts.argv = cmd->argv;
  opts.stdin_data = cmd->config;
  auto run = base::run(opts);
  if (!run) return run.error().wrap("could not launch curl for chat request");
  // Only a timeout is tried again, with the same arguments and input. A second timeout is not
  // retried: it falls through to the failure branch below. The log row describes the last run
  // alone.
  if (run->exit_code == kCurlTimedOut) {
    base::clock().sleep_ms(kTimeoutRetryPauseMs);
    run = base::run(opts);
    if (!run) return run.error().wrap("could not launch curl for chat request (retry)");
  }

  ChatRun last;
  last.result = *std::move(run);
  std::string out = base::text::lossy_utf8(last.result.out);
  // The status is read from after the last newline, so line breaks inside the body do no harm: a
  // body, a newline and 200 split into that body and "200". Output without a newline leaves the
  // status empty, which fails the "200" test below.
  if (auto nl = out.rfind('\n'); nl != std::string::npos) {
    last.status_text = trimmed(std::string_view(out).substr(nl + 1));
    last.body = out.substr(0, nl);
  } else {
    last.body = std::move(out);
  }
  last.stderr_text = trimmed(base::text::lossy_utf8(last.result.err));
  // Logged before the checks, so that failed exchanges leave a row too.
  append_chat_log_row(endpoint, feature, prompt, body, last);

  if (!last.result.success()) {
    if (is_offline_error(last.stderr_text)) mark_offline();
    return base::Error(
        fmt::format("chat request failed: {} | body: {}", last.stderr_text, trimmed(last.body)));
  }
  // Set before the status is looked at: a reply that gets this far proves the backend was reached,
  // even if its status is an error.
  mark_online();
  if (last.status_text != "200") {
    return base::Error(
        fmt::format("chat request returned HTTP {}: {}", last.status_text, reply_in_words(trimmed(last.body))));
  }
  auto reply = base::json::read_record<ChatResponse>(last.body);
  if (!reply) return reply.error().wrap(fmt::format("parse chat response (raw: {})", last.body));
  if (reply->error) {
    return base::Error(fmt::format("chat API error: {}", base::json::to_compact(*reply->error)));
  }
  // Must come before the front() calls below, which are undefined on an empty vector. Later
  // choices are ignored.
  if (reply->choices.empty()) return base::Error("chat response had no choices");
  if (const std::string& refusal = reply->choices.front().message.refusal; !refusal.empty())
    return base::Error(refusal);
  return std::move(reply->choices.front().message);
}

base::Result<std::string> chat_simple(std::string_view feature, std::string_view prompt,
                                      std::string_view system, std::string_view user) {
  ChatRequest req;
  req.messages = {{"system", std::string(system)}, {"user", std::string(user)}};
  req.reasoning_effort = Reasoning::Low;
  auto message = post_chat_request(feature, prompt, req);
  if (!message) return message.error();
  return strip_think_block(message->content);
}

base::Result<std::string> chat_structured(std::string_view feature, std::string_view prompt,
                                          std::string_view system, std::string_view user,
                                          std::string_view tool_name, base::json::Json schema,
                                          Reasoning reasoning) {
  using Json = base::json::Json;
  // The tool's name appears twice, in the definition and in tool_choice, and the two must agree
  // for the choice to point at this tool.
  Json function = Json::object();
  function["name"] = std::string(tool_name);
  function["parameters"] = std::move(schema);
  function["strict"] = true;
  Json tool = Json::object();
  tool["type"] = "function";
  tool["function"] = std::move(function);
  Json choice = Json::object();
  choice["type"] = "function";
  choice["function"] = Json::object({{"name", std::string(tool_name)}});

  ChatRequest req;
  req.messages = {{"system", std::string(system)}, {"user", std::string(user)}};
  req.reasoning_effort = reasoning;
  req.tools = Json::array({std::move(tool)});
  req.tool_choice = std::move(choice);
  auto message = post_chat_request(feature, prompt, req);
  if (!message) return message.error();

  // Only the first tool call counts. Blank arguments are treated like no call, and the message
  // content is used instead. Neither way is the text checked against the schema here, so the
  // caller has to parse it.
  if (!message->tool_calls.empty()) {
    const std::string& args = message->tool_calls.front().function.arguments;
    if (!base::text::trim(args).empty()) return args;
  }
  return unfence_structured_content(message->content);
}

std::string unfence_structured_content(std::string_view content) {
  // Think blocks go first, because a fence is recognised only at the very start of the text.
  std::string text = trimmed(strip_think_block(content));
  if (!text.starts_with("```")) return text;
  std::string_view rest = std::string_view(text).substr(3);
  auto nl = rest.find('\n');
  // The opening fence line is dropped up to its newline, language tag included: a line ```json, a
  // line {"a":1} and a line ``` give {"a":1}. With no newline after the opening fence the result
  // is empty; a missing closing fence is accepted.
  if (nl == std::string_view::npos) return {};
  rest = rest.substr(nl + 1);
  if (rest.ends_with("```")) rest.remove_suffix(3);
  return trimmed(rest);
}

std::string strip_think_block(std::string_view reply) {
  constexpr std::string_view kOpen = "<think>";
  constexpr std::string_view kClose = "</think>";
  std::string out;
  std::size_t pos = 0;
  // Copies the text between blocks and jumps over the blocks: a<think>b</think>c gives ac. Blocks
  // do not nest; the first closing tag ends one.
  while (pos < reply.size()) {
    auto open = reply.find(kOpen, pos);
    if (open == std::string_view::npos) {
      out.append(reply.substr(pos));
      break;
    }
    out.append(reply.substr(pos, open - pos));
    auto close = reply.find(kClose, open + kOpen.size());
    // The text before the unclosed tag is already in `out`, so stopping here drops only the rest.
    if (close == std::string_view::npos) break;
    pos = close + kClose.size();
  }
  return trimmed(out);
}

std::string strip_prompt_header(std::string_view document) {
  constexpr std::string_view kSeparator = "\n---\n";
  // Without a separator the whole document is kept. A "---" on the very first line is no match,
  // since the separator starts with a newline.
  auto at = document.find(kSeparator);
  if (at != std::string_view::npos) document.remove_prefix(at + kSeparator.size());
  return trimmed(document);
}

std::string pick_prompt_for_lang(std::string_view base, std::optional<std::string_view> lang) {
  std::string_view code = lang.value_or("en");
  // The comparison is exact: "fr" turns "summary" into "summary_fr", while "FR" or "fr-CA" keeps
  // "summary", as does no language at all.
  if (code == "fr" || code == "de" || code == "es") return fmt::format("{}_{}", base, code);
  return std::string(base);
}

}  // namespace tv
