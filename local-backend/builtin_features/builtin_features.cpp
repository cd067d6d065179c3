/*
 * Answers chat requests from local language rules, picking the rule by feature name and returning
 * an assistant message. Tests steer it through the control routes: replies queued there are handed
 * out by take_scripted, and group sizes make calls wait for one another. A Call object counts as
 * in flight from construction to destruction, so it has to live as long as the request it stands
 * for. Counters, scripts and groups sit in one shared instance under one mutex, while message_for
 * reads just the request and takes no lock.
 */
#include "builtin_features/builtin_features.h"

#include <algorithm>
#include <chrono>
#include <regex>

#include "base/unicode.h"
#include "language/apertium_translator.h"
#include "language/clip_topics.h"
#include "language/filler_trim.h"
#include "language/language_detect.h"
#include "language/line_balance.h"
#include "language/post_text.h"
#include "language/punctuation_rules.h"
#include "language/titles.h"
#include "server.h"

namespace localbackend {
namespace {

using Json = base::json::Json;
using Words = std::vector<std::string>;

Words words_of(std::string_view text) {
  Words out;
  for (auto w : base::text::split_white_space(text)) out.emplace_back(w);
  return out;
}

// The range is half-open and cut at the end of the list, so npos as `to` means up to the last
// word; trimmed_speech relies on that.
std::string join(const Words& words, std::size_t from, std::size_t to, const char* sep = " ") {
  std::string out;
  for (std::size_t i = from; i < to && i < words.size(); ++i) {
    if (i > from) out += sep;
    out += words[i];
  }
  return out;
}

Json text_message(std::string content) {
  return Json{{"role", "assistant"}, {"content", std::move(content)}};
}

// Answers as a call of the first tool the request offers, named "tool" if that one has no usable
// name. The arguments travel as a string of JSON, as the chat completions format has it, not as a
// nested object.
Json tool_message(const Json& request, const Json& arguments) {
  std::string name = "tool";
  if (auto tools = request.find("tools"); tools != request.end() && tools->is_array() &&
                                          !tools->empty() && (*tools)[0].is_object()) {
    const Json& tool = (*tools)[0];
    if (tool.contains("function") && tool["function"].is_object())
      name = string_member(tool["function"], "name").value_or(name);
  }
  Json call = {{"id", "call_0"},
               {"type", "function"},
               {"function", {{"name", name}, {"arguments", base::json::to_compact(arguments)}}}};
  return Json{{"role", "assistant"}, {"content", ""}, {"tool_calls", Json::array({call})}};
}

// The clip-title prompt ends with a label line and the excerpt.
std::string clip_title_excerpt(const std::string& user) {
  // Holds the position just after the latest label. For "Transcript:\nHello" the label starts at 0
  // and is 12 long, so the excerpt starts at 12; a prompt without a label is used whole.
  std::size_t best = std::string::npos;
  for (const char* label : {"Transcript:\n", "Transcription :\n", "Transkript:\n",
                            "Transcripción:\n"}) {
    auto at = user.rfind(label);
    if (at != std::string::npos && (best == std::string::npos || at > best))
      best = at + std::string_view(label).size();
  }
  return best == std::string::npos ? user : user.substr(best);
}

// "Return exactly N clips" names how many topics to give; the passages come
// from the built-in topic segmenter.
Json clip_topics(const std::string& system, const std::string& user) {
  constexpr std::size_t kMostTopics = 200;  // the program asks for at most 40
  std::size_t wanted = 2;
  std::smatch m;
  // At most six digits match, so stoul can't overflow. "Return exactly 999999 clips" is cut to
  // 200, and a seven-digit count doesn't match, leaving 2.
  static const std::regex kCount("Return exactly (\\d{1,6}) clips");
  if (std::regex_search(system, m, kCount)) wanted = std::min<std::size_t>(std::stoul(m[1].str()), kMostTopics);
  Json topics = Json::array();
  for (const auto& topic : language::clip_topics(user, wanted))
    topics.push_back({{"first_words", topic.first_words}, {"last_words", topic.last_words}});
  return Json{{"topics", std::move(topics)}};
}

// The clean-up passes answer from the built-in rules, in the language the
// text is in.
std::string trimmed_speech(const std::string& user) {
  return join(language::trim_fillers(words_of(user), language::detect_language(user)), 0,
              std::string::npos);
}

std::string punctuated(const std::string& user) {
  const Words words = language::punctuate(words_of(user), language::detect_language(user));
  return join(words, 0, words.size());
}

std::string rewrapped(const std::string& system, const std::string& user) {
  std::string out;
  for (const auto& line :
       language::balance_lines(words_of(user), language::line_limits_from_prompt(system))) {
    if (!out.empty()) out += '\n';
    out += join(line, 0, line.size());
  }
  return out;
}

// The reply for a direction the offline translator lacks: a refusal, which
// the program shows, rather than text it would take for the translation.
Json refusal_message(std::string why) {
  return Json{{"role", "assistant"}, {"content", ""}, {"refusal", std::move(why)}};
}

// The prompt names only the target language ("into German."); the source is
// told from the sentence itself.
Json translated(const std::string& system, const std::string& user) {
  std::smatch m;
  // Captures up to the next full stop on the same line: "into German." gives "German".
  static const std::regex kLang("into ([^.\\n]+)\\.");
  const std::string language = std::regex_search(system, m, kLang) ? m[1].str() : "";
  auto text = language::apertium_translator().translate(user, language);
  if (!text) return refusal_message(text.error().chain());
  return text_message(*std::move(text));
}

}  // namespace

BuiltinFeatures& builtin_features() {
  static BuiltinFeatures instance;
  return instance;
}

// The first system message with string content wins, whereas user_text_of keeps going and returns
// the last user one, the latest turn. Content that isn't a string, such as a list of parts, is
// passed over in both.
std::string system_text_of(const Json& request) {
  if (auto messages = request.find("messages"); messages != request.end() && messages->is_array())
    for (const auto& m : *messages)
      if (m.is_object() && string_member(m, "role") == "system" && m.contains("content") &&
          m["content"].is_string())
        return m["content"].get<std::string>();
  return "";
}

std::string user_text_of(const Json& request) {
  std::string text;
  if (auto messages = request.find("messages"); messages != request.end() && messages->is_array())
    for (const auto& m : *messages)
      if (m.is_object() && string_member(m, "role") == "user" && m.contains("content") &&
          m["content"].is_string())
        text = m["content"].get<std::string>();
  return text;
}

BuiltinFeatures::Call::Call(BuiltinFeatures& owner, std::string feature)
    : owner_(owner), feature_(std::move(feature)) {
  std::unique_lock lk(owner_.mu_);
  auto& c = owner_.counters_[feature_];
  ++c.calls;
  // Counted before any wait below, so calls held in a group show up in the peak.
  c.peak = std::max(c.peak, ++c.in_flight);
  auto g = owner_.gathers_.find(feature_);
  if (g == owner_.gathers_.end() || g->second.sizes.empty()) return;
  Gather& gather = g->second;
  // The number of the group this call joins. With sizes {3} and whole at 1, two calls note 1 and
  // sleep; the third raises whole to 2 and wakes them. Testing `joined` instead would fail, since
  // it is back at 0 and the next group may already be filling it.
  const std::uint64_t group = gather.whole;
  if (++gather.joined >= gather.sizes.front()) {
    gather.sizes.pop_front();
    gather.joined = 0;
    ++gather.whole;
    owner_.group_whole_.notify_all();
    return;
  }
  // Bounded, so a caller that never has a whole group in flight fails its
  // test instead of hanging it.
  owner_.group_whole_.wait_for(lk, std::chrono::seconds(30), [&] { return gather.whole > group; });
}

BuiltinFeatures::Call::~Call() {
  std::lock_guard lk(owner_.mu_);
  --owner_.counters_[feature_].in_flight;
}

std::optional<ScriptedLlmReply> BuiltinFeatures::take_scripted(const std::string& feature,
                                                           const std::string& user_text) {
  std::lock_guard lk(mu_);
  auto it = scripts_.find(feature);
  if (it == scripts_.end()) return std::nullopt;
  auto& queue = it->second;
  // Takes the oldest match, not the oldest reply: with "cat" queued before a reply whose
  // `contains` is empty, a text about dogs takes the second and leaves the first waiting.
  auto hit = std::find_if(queue.begin(), queue.end(), [&](const ScriptedLlmReply& r) {
    return r.contains.empty() || user_text.find(r.contains) != std::string::npos;
  });
  if (hit == queue.end()) return std::nullopt;
  ScriptedLlmReply reply = std::move(*hit);
  queue.erase(hit);
  return reply;
}

// Gives nothing for a feature without a rule. Topics come back as a tool call and the others as
// plain text, except a failed translation, which becomes a refusal.
std::optional<Json> BuiltinFeatures::message_for(const std::string& feature,
                                             const Json& request) const {
  const std::string user = user_text_of(request);
  const std::string system = system_text_of(request);
  if (feature == "video-title") return text_message(language::video_title_for(user));
  if (feature == "clip-title")
    return text_message(language::clip_title_for(clip_title_excerpt(user)));
  if (feature == "clip-post-text") return text_message(language::post_text_for(system, user));
  if (feature == "clip-topics") return tool_message(request, clip_topics(system, user));
  if (feature == "subtitle-trim" || feature == "subtitle-redundant")
    return text_message(trimmed_speech(user));
  if (feature == "subtitle-punctuation") return text_message(punctuated(user));
  if (feature == "subtitle-rewrap") return text_message(rewrapped(system, user));
  if (feature == "subtitle-translate") return translated(system, user);
  return std::nullopt;
}

void BuiltinFeatures::queue(const std::string& feature, ScriptedLlmReply reply, int times) {
  std::lock_guard lk(mu_);
  for (int i = 0; i < times; ++i) scripts_[feature].push_back(reply);
}

// An empty list switches the waiting off, because a Call returns at once when no size is left.
// Sizes are used in order, one per group, and calls after the last group pass freely.
void BuiltinFeatures::set_gather(const std::string& feature, std::vector<std::int64_t> group_sizes) {
  std::lock_guard lk(mu_);
  Gather& gather = gathers_[feature];
  gather.sizes.assign(group_sizes.begin(), group_sizes.end());
  gather.joined = 0;
  ++gather.whole;  // calls still waiting in an earlier group go on
  group_whole_.notify_all();
}

Json BuiltinFeatures::stats() const {
  std::lock_guard lk(mu_);
  Json out = Json::object();
  for (const auto& [feature, c] : counters_)
    out[feature] = {{"calls", c.calls}, {"peak_in_flight", c.peak}};
  return out;
}

namespace {

void script_route(const httplib::Request& req, httplib::Response& res, Context&) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto feature = string_member(*body, "feature");
  if (!feature) return send_error(res, 400, "feature is required");
  ScriptedLlmReply reply;
  reply.contains = string_member(*body, "contains").value_or("");
  reply.status = member_or(*body, "status", 200);
  reply.content = string_member(*body, "content");
  if (auto a = body->find("arguments"); a != body->end())
    reply.arguments = a->is_string() ? a->get<std::string>() : base::json::to_compact(*a);
  reply.error = string_member(*body, "error").value_or(reply.error);
  // A count outside 1 to 10000 is pulled in: 0 queues one reply, 50000 queues 10000.
  builtin_features().queue(*feature, reply, std::clamp(member_or(*body, "times", 1), 1, 10000));
  send_json(res, 200, {{"ok", true}});
}

// {"feature": ..., "groups": [sizes]}
void gather_route(const httplib::Request& req, httplib::Response& res, Context&) {
  auto body = json_object_body(req, res);
  if (!body) return;
  auto feature = string_member(*body, "feature");
  if (!feature) return send_error(res, 400, "feature is required");
  std::vector<std::int64_t> sizes;
  // Sizes that aren't positive integers are skipped: [2, 0, "x", 3] gives {2, 3}. Without a groups
  // array the list is empty, which lifts any waiting set before.
  if (auto groups = body->find("groups"); groups != body->end() && groups->is_array())
    for (const auto& size : *groups)
      if (size.is_number_integer() && size.get<std::int64_t>() > 0)
        sizes.push_back(size.get<std::int64_t>());
  builtin_features().set_gather(*feature, std::move(sizes));
  send_json(res, 200, {{"ok", true}});
}

void stats_route(const httplib::Request&, httplib::Response& res, Context&) {
  send_json(res, 200, builtin_features().stats());
}

}  // namespace

// These handlers work on the process-wide instance and ignore the Context, so they rely on that
// instance's mutex, not the store lock.
void add_llm_control_routes(Router& router) {
  router.add("POST", "/_control/llm-script", script_route);
  router.add("POST", "/_control/llm-gather", gather_route);
  router.add("GET", "/_control/llm-stats", stats_route);
}

}  // namespace localbackend
