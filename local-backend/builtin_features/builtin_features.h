#pragma once
// The language features' built-in answers, drawn by the language library
// (language/) from what each request sends, chosen by the request's
// X-Tessarvolde-Feature header and shaped as its caller checks for. Tests on a
// loopback backend can queue replies per feature (matched on the
// user text, so concurrent calls stay deterministic), hold a feature's calls
// until a group of them has gathered, and read how many ran at once.

#include <condition_variable>
#include <cstdint>
#include <deque>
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

class BuiltinFeatures {
 public:
  // Counts a call of `feature` while alive, after its group has gathered.
  class Call {
   public:
    Call(BuiltinFeatures& owner, std::string feature);
    ~Call();
    Call(const Call&) = delete;
    Call& operator=(const Call&) = delete;

   private:
    BuiltinFeatures& owner_;
    std::string feature_;
  };

  // The next queued reply for the feature whose `contains` is in `user_text`.
  std::optional<ScriptedLlmReply> take_scripted(const std::string& feature,
                                                const std::string& user_text);
  // The assistant message of the feature's built-in answer; nothing for
  // features without one.
  std::optional<base::json::Json> message_for(const std::string& feature,
                                              const base::json::Json& request) const;

  void queue(const std::string& feature, ScriptedLlmReply reply, int times);
  // Holds the feature's next calls in groups of these sizes, in order: a call
  // waits until its group is whole, so every call of a group is in flight at
  // once however slowly the caller starts them. Calls after the last group
  // pass straight through.
  void set_gather(const std::string& feature, std::vector<std::int64_t> group_sizes);
  // {feature: {calls, peak_in_flight}}
  base::json::Json stats() const;

 private:
  mutable std::mutex mu_;
  std::map<std::string, std::vector<ScriptedLlmReply>> scripts_;
  std::condition_variable group_whole_;
  struct Gather {
    std::deque<std::int64_t> sizes;  // the groups still to gather
    std::int64_t joined = 0;         // calls waiting in the group at the front
    std::uint64_t whole = 0;         // groups gathered so far
  };
  std::map<std::string, Gather> gathers_;
  struct Counters {
    std::int64_t calls = 0;
    std::int64_t in_flight = 0;
    std::int64_t peak = 0;
  };
  std::map<std::string, Counters> counters_;
};

// The process's built-in features, shared by the chat route and the control routes.
BuiltinFeatures& builtin_features();

class Router;
// /_control/llm-script, /_control/llm-gather and /_control/llm-stats.
void add_llm_control_routes(Router& router);
// POST /api/llm/grok-fill.
void add_grok_fill_routes(Router& router);

// Texts of a chat request's messages: the first system text and the last
// user text ("" when absent).
std::string system_text_of(const base::json::Json& request);
std::string user_text_of(const base::json::Json& request);

}  // namespace localbackend
