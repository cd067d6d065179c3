#pragma once
// The language-model chat call: one request to "/api/llm/chat" through curl,
// written to the local log, with the reply text (or, for the structured
// variant, the JSON arguments of a forced function tool) as the result.
// Both calls block for up to about six minutes; never call them on the UI thread.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "base/json.h"

namespace tv {

enum class Reasoning { Low, Medium };

struct ChatMessage {
  std::string role;
  std::string content;
};

struct ChatRequest {
  std::vector<ChatMessage> messages;
  std::optional<Reasoning> reasoning_effort;
  std::optional<float> temperature;
  std::optional<std::uint32_t> max_tokens;
  std::optional<base::json::Json> response_format;
  std::optional<base::json::Json> tools;
  std::optional<base::json::Json> tool_choice;
};

void write_json(base::json::Writer& w, const ChatMessage& m);
// Unset members are left out, never written as null.
void write_json(base::json::Writer& w, const ChatRequest& r);

struct FunctionCall {
  std::string arguments;
};
struct ToolCall {
  FunctionCall function;
};
struct ResponseMessage {
  std::string content;
  std::vector<ToolCall> tool_calls;
  // Why the server declined to answer (a direction it cannot translate):
  // the call fails with this text, which is meant for the user.
  std::string refusal;
};
struct Choice {
  ResponseMessage message;
};
struct ChatResponse {
  std::vector<Choice> choices;
  std::optional<base::json::Json> error;  // null counts as absent
};

void read_json(const base::json::Obj& o, FunctionCall& f);
void read_json(const base::json::Obj& o, ToolCall& t);
void read_json(const base::json::Obj& o, ResponseMessage& m);
void read_json(const base::json::Obj& o, Choice& c);
void read_json(const base::json::Obj& o, ChatResponse& r);

// Reasoning effort low, no tools; the reply's content without think blocks.
base::Result<std::string> chat_simple(std::string_view feature, std::string_view prompt,
                                      std::string_view system, std::string_view user);

// Forces one function tool with a strict JSON schema; returns the tool call's
// arguments, or the content (think blocks and a code fence removed) when the
// model answered in plain text.
base::Result<std::string> chat_structured(std::string_view feature, std::string_view prompt,
                                          std::string_view system, std::string_view user,
                                          std::string_view tool_name, base::json::Json schema,
                                          Reasoning reasoning);

// Sends one request; the first choice's message. Retries once, after 1.5 s,
// when curl timed out (exit 28).
base::Result<ResponseMessage> post_chat_request(std::string_view feature, std::string_view prompt,
                                                const ChatRequest& request);

// Drops every "<think>…</think>" block (an unclosed one to the end) and trims.
std::string strip_think_block(std::string_view reply);

// The part of a prompt document after its first "\n---\n", trimmed.
std::string strip_prompt_header(std::string_view document);

// `base` with "_fr", "_de" or "_es" for exactly those codes; else `base`.
std::string pick_prompt_for_lang(std::string_view base, std::optional<std::string_view> lang);

// The content of a structured reply that came as text: think blocks removed,
// an opening fence (with its language tag line) and a closing fence dropped.
std::string unfence_structured_content(std::string_view content);

}  // namespace tv
