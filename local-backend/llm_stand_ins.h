#pragma once
// Deterministic stand-ins for the language-model features, chosen by the
// request's X-Tessarvolde-Feature header, each answering in the shape its
// caller checks for. Tests can queue replies per feature (matched on the
// user text, so concurrent calls stay deterministic), slow a feature down and
// read how many of its calls ran at once.

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "base/json.h"

namespace localbackend {

struct ScriptedLlmReply {
  std::string contains;  // empty: any user text
  int status = 200;
  std::optional<std::string> content;    // the message text
  std::optional<std::string> arguments;  // a forced tool call's arguments
  std::string error = "scripted failure";
};

class LlmStandIns {
 public:
  // Counts a call of `feature` while alive, after waiting out its delay.
  class Call {
   public:
    Call(LlmStandIns& owner, std::string feature);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    LlmStandIns& owner_;
    std::string feature_;
  };

  // The next queued reply for the feature whose `contains` is in `user_text`.
  std::optional<ScriptedLlmReply> take_scripted(const std::string& feature,
                                                const std::string& user_text);
  // The assistant message of the feature's stand-in; nothing for features
  // without one.
  std::optional<base::json::Json> message_for(const std::string& feature,
                                              const base::json::Json& request) const;

  void queue(const std::string& feature, ScriptedLlmReply reply, int times);
  void set_delay(const std::string& feature, std::int64_t ms);
  // {feature: {calls, peak_in_flight}}
  base::json::Json stats() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::vector<ScriptedLlmReply>> scripts_;
  std::map<std::string, std::int64_t> delays_;
  struct Counters {
    std::int64_t calls = 0;
    std::int64_t in_flight = 0;
    std::int64_t peak = 0;
  };
  std::map<std::string, Counters> counters_;
};

// The process's stand-ins, shared by the chat route and the control routes.
LlmStandIns& llm_stand_ins();

class Router;
// /_control/llm-script, /_control/llm-delay and /_control/llm-stats.
void add_llm_control_routes(Router& router);
// POST /api/llm/grok-fill.
void add_grok_fill_routes(Router& router);

// Texts of a chat request's messages: the first system text and the last
// user text ("" when absent).
std::string system_text_of(const base::json::Json& request);
std::string user_text_of(const base::json::Json& request);

}  // namespace localbackend
