#include "app/backend/chat.h"

#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/process.h"
#include "local_backend_fixture.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using Json = base::json::Json;
namespace fs = std::filesystem;

// The rest is trimmed after the blocks are cut. A block that never closes takes everything after
// its tag with it, as in a reply that broke off while thinking. Tags match in lower case only, and
// a closing tag without an opening one is plain text.
TEST(ChatText, StripThinkBlock) {
  EXPECT_EQ(strip_think_block("<think>plan</think>\n\nHello"), "Hello");
  EXPECT_EQ(strip_think_block("a<think>b</think>c<think>d</think>e"), "ace");
  EXPECT_EQ(strip_think_block("Hello <think>never closed"), "Hello");
  EXPECT_EQ(strip_think_block("<THINK>kept</THINK>"), "<THINK>kept</THINK>");
  EXPECT_EQ(strip_think_block("x</think>y"), "x</think>y");
}

// The header ends at the first line of three dashes that has a line before it. One at the very
// start is therefore kept, and later ones belong to the prompt.
TEST(ChatText, StripPromptHeader) {
  EXPECT_EQ(strip_prompt_header("# Title\n\nNotes\n\n---\n\nThe prompt."), "The prompt.");
  EXPECT_EQ(strip_prompt_header("  no separator  "), "no separator");
  EXPECT_EQ(strip_prompt_header("---\nbody"), "---\nbody");
  EXPECT_EQ(strip_prompt_header("h\n---\nA\n---\nB"), "A\n---\nB");
}

TEST(ChatText, PickPromptForLang) {
  EXPECT_EQ(pick_prompt_for_lang("video_title", "de"), "video_title_de");
  EXPECT_EQ(pick_prompt_for_lang("video_title", "fr"), "video_title_fr");
  EXPECT_EQ(pick_prompt_for_lang("video_title", "es"), "video_title_es");
  // The code is matched exactly: "FR" and "fr-CA" are not reduced to "fr" but get the base prompt,
  // as an unknown or empty code does.
  for (auto lang : {"en", "FR", "fr-CA", "it", ""})
    EXPECT_EQ(pick_prompt_for_lang("video_title", lang), "video_title") << lang;
  EXPECT_EQ(pick_prompt_for_lang("video_title", std::nullopt), "video_title");
}

// Unset members are left out, not written as null, while an empty content is still sent. Quotes
// are escaped and é stays as UTF-8.
TEST(ChatRequestBody, WrittenInFieldOrderWithoutUnsetMembers) {
  ChatRequest req;
  req.messages = {{"system", ""}, {"user", "héllo \"you\""}};
  req.reasoning_effort = Reasoning::Low;
  EXPECT_EQ(
      base::json::to_compact(req),
      R"({"messages":[{"role":"system","content":""},{"role":"user","content":"héllo \"you\""}],"reasoning_effort":"low"})");
}

class Chat : public ::testing::Test {
 protected:
  // ONLINE is process-wide, so each test sets it rather than inherit what an earlier one left.
  void SetUp() override { ONLINE = true; }

  // Stores a session for this machine's hardware UUID. Tests that don't call it send their
  // requests signed out.
  void sign_in() {
    auto reply = backend_.create_session("ana@example.com", *read_hardware_uuid());
    ASSERT_TRUE(save_session({reply["device_token"], reply["refresh_token"], {}, {}, {}}).ok());
  }

  Json log_rows() {
    auto path = local_log_path("logs.json");
    // No file yet means nothing was logged, so it counts as zero rows.
    if (!path || !fs::exists(*path)) return Json::array();
    return *base::json::parse(testsupport::read_text(*path));
  }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
};

// Replies that look alike end differently. A message without content is an empty answer, but
// content null is a parse error. A refusal text is an error, a null refusal is not. An error
// member is quoted when choices is an empty array; when choices is absent the whole reply fails to
// parse.
TEST_F(Chat, SimpleReplyRowsOfTheReplyTable) {
  struct Case {
    int status;
    std::string body;
    std::string result;  // the text, or the error message
    bool ok;
  } cases[] = {
      {200, R"({"choices":[{"message":{"content":"<think>x</think>\n\nHello"}}]})", "Hello", true},
      {200, R"({"choices":[{"message":{}}]})", "", true},
      {200, R"({"choices":[{"message":{"content":"","refusal":"No pair here."}}]})",
       "No pair here.", false},
      {200, R"({"choices":[{"message":{"content":"Hi","refusal":null}}]})", "Hi", true},
      {200, R"({"choices":[],"error":{"code":1,"message":"m"}})",
       R"(chat API error: {"code":1,"message":"m"})", false},
      {200, R"({"choices":[],"error":"quota"})", R"(chat API error: "quota")", false},
      {200, R"({"choices":[]})", "chat response had no choices", false},
      {200, R"({"choices":[],"error":null})", "chat response had no choices", false},
      {200, R"({"error":"x"})", R"(parse chat response (raw: {"error":"x"}))", false},
      {200, R"({"choices":[{"message":{"content":null}}]})",
       R"(parse chat response (raw: {"choices":[{"message":{"content":null}}]}))", false},
      {401, " denied ", "chat request returned HTTP 401: denied", false},
  };
  for (const auto& c : cases) {
    // Queued right before its call, so each row meets its own reply.
    backend_.script("POST", "/api/llm/chat", {.status = c.status, .body = c.body});
    auto r = chat_simple("clip-title", "clip_title", "sys", "user");
    EXPECT_EQ(r.ok(), c.ok) << c.body;
    EXPECT_EQ(r.ok() ? *r : r.error().message(), c.result) << c.body;
  }
  // Failed calls are logged as well, one row for each call.
  EXPECT_EQ(log_rows().size(), std::size(cases));
}

TEST_F(Chat, HeadersAndTheLogRow) {
  backend_.script("POST", "/api/llm/chat",
                  {.body = R"({"choices":[{"message":{"content":"hi"}}]})"});
  ASSERT_TRUE(chat_simple("clip-title", "clip_title", "S", "U").ok());
  sign_in();
  ASSERT_TRUE(chat_simple("clip-title", "clip_title", "S", "U").ok());

  auto sent = backend_.requests_to("/api/llm/chat");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[0].header("Authorization"));  // signed out: sent without it
  EXPECT_EQ(sent[1].header("Authorization"), "Bearer " + load_session()->device_token);
  for (const auto& s : sent) {
    EXPECT_EQ(s.header("X-Device-UUID"), *read_hardware_uuid());
    EXPECT_EQ(s.header("X-Computer-Name"), read_computer_name());
    EXPECT_EQ(s.header("X-Tessarvolde-Feature"), "clip-title");
    EXPECT_EQ(s.header("Content-Type"), "application/json");
    EXPECT_EQ(
        s.body,
        R"({"messages":[{"role":"system","content":"S"},{"role":"user","content":"U"}],"reasoning_effort":"low"})");
  }

  auto rows = log_rows();
  ASSERT_EQ(rows.size(), 2u);
  // Rows are in call order, so index 1 is the signed-in call.
  const Json& row = rows[1];
  EXPECT_EQ(row["endpoint"], backend_.url() + "/api/llm/chat");
  EXPECT_EQ(row["feature"], "clip-title");
  EXPECT_EQ(row["kind"], "chat");
  EXPECT_EQ(row["ok"], true);
  EXPECT_EQ(row["prompt"], "clip_title");
  EXPECT_EQ(row["request"]["reasoning_effort"], "low");
  EXPECT_EQ(row["response"]["choices"][0]["message"]["content"], "U");
  EXPECT_TRUE(row["stderr"].is_null());
  EXPECT_TRUE(row.contains("timestamp"));
}

TEST_F(Chat, AMegabytePromptGoesThrough) {
  sign_in();
  // The prompt passes 1 MiB, more than common systems accept as a single process argument, and has
  // quotes and é throughout to test the escaping at that size.
  std::string prompt = "first words of a long prompt";
  while (prompt.size() < 1024 * 1024 + 10) prompt += " lorem \"ipsum\" é";
  auto reply = chat_simple("metadata", "metadata", "system", prompt);
  ASSERT_TRUE(reply.ok()) << reply.error().chain();
  // Six words of the opening and two of the first repeat.
  EXPECT_EQ(*reply, "first words of a long prompt lorem \"ipsum\"");  // the stand-in echoes 8 words
  auto sent = backend_.requests_to("/api/llm/chat");
  ASSERT_EQ(sent.size(), 1u);
  // The echo proves only the first words; the recorded body proves that the whole prompt arrived.
  EXPECT_EQ((*base::json::parse(sent[0].body))["messages"][1]["content"], prompt);
}

TEST_F(Chat, StructuredFallsBackToFencedContent) {
  // Tool arguments win when they are not blank, and come back untouched, outer spaces included.
  // Blank ones, as in the first case, give way to the content, from which think blocks and a code
  // fence are removed. A fence with no line break after its opening yields an empty string, still
  // as a success.
  Json schema = {{"type", "object"},
                 {"properties", {{"title", {{"type", "string"}}}}},
                 {"required", {"title"}},
                 {"additionalProperties", false}};
  struct Case {
    Json message;
    std::string result;
  } cases[] = {
      {{{"content", "```json\n{\"title\":\"A\"}\n```"},
        {"tool_calls", {{{"function", {{"arguments", "  "}}}}}}},
       R"({"title":"A"})"},
      {{{"content", "```{\"title\":\"A\"}```"}}, ""},
      {{{"content", "plain"}, {"tool_calls", {{{"function", {{"arguments", " {\"t\":1} "}}}}}}},
       " {\"t\":1} "},
      {{{"content", "<think>hm</think> {\"title\":\"B\"}"}}, R"({"title":"B"})"},
  };
  for (const auto& c : cases) {
    Json reply = {{"choices", {{{"message", c.message}}}}};
    backend_.script("POST", "/api/llm/chat", {.body = reply.dump()});
    auto r = chat_structured("f", "p", "s", "u", "set_title", schema, Reasoning::Medium);
    ASSERT_TRUE(r.ok()) << r.error().chain();
    EXPECT_EQ(*r, c.result) << c.message.dump();
  }
  auto sent = backend_.requests_to("/api/llm/chat");
  ASSERT_FALSE(sent.empty());
  // The top level keeps the field order, tools before tool_choice, while the keys inside the tool
  // objects are sorted.
  EXPECT_NE(
      sent[0].body.find(
          R"("reasoning_effort":"medium","tools":[{"function":{"name":"set_title","parameters":{"additionalProperties":false,"properties":{"title":{"type":"string"}},"required":["title"],"type":"object"},"strict":true},"type":"function"}],"tool_choice":{"function":{"name":"set_title"},"type":"function"}})"),
      std::string::npos)
      << sent[0].body;

  // The stand-in model answers through the tool, in the schema's shape.
  sign_in();
  auto stand_in = chat_structured("f", "p", "s", "u", "set_title", schema, Reasoning::Low);
  ASSERT_TRUE(stand_in.ok()) << stand_in.error().chain();
  auto args = base::json::parse(*stand_in);
  ASSERT_TRUE(args.ok());
  EXPECT_TRUE((*args)["title"].is_string());
}

TEST_F(Chat, CurlFailures) {
  // The connection closes without a reply, which curl reports as error 52; the message ends in an
  // empty body.
  backend_.script("POST", "/api/llm/chat", {.close = true});
  auto dropped = chat_simple("f", "p", "s", "u");
  ASSERT_FALSE(dropped.ok());
  EXPECT_EQ(dropped.error().message(),
            "chat request failed: curl: (52) Empty reply from server | body: ");
  auto rows = log_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["ok"], false);
  EXPECT_EQ(rows[0]["stderr"], "curl: (52) Empty reply from server");

  testsupport::FakeTools tools;
  // PATH now names only a folder to which no curl was added, so the launch itself fails. This
  // comes last because the call above needs the real program.
  setenv("PATH", tools.dir().c_str(), 1);
  auto missing = chat_simple("f", "p", "s", "u");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "could not launch curl for chat request");
  EXPECT_EQ(log_rows().size(), 1u);  // nothing logged for a launch failure
}

// curl's 180-second limit cut to two seconds so that a scripted slow reply
// makes it exit 28 quickly; everything else is the real curl.
class ChatTimeout : public Chat {
 protected:
  void SetUp() override {
    Chat::SetUp();
    // Looked up before the wrapper is added; afterwards the name could lead to the wrapper, which
    // would then exec itself.
    auto real = base::find_program("curl");
    ASSERT_TRUE(real);
    // curl takes the last --max-time it is given, so the one appended here overrides the caller's.
    tools_.add_script("curl", "exec '" + *real + "' \"$@\" --max-time 2");
    base::set_clock(&clock_);
  }
  // The global clock pointer must be cleared before clock_ is destroyed with the fixture.
  void TearDown() override { base::set_clock(nullptr); }

  // Runs the call on a thread and lets the retry pause pass on the fake clock.
  base::Result<std::string> call_through_pause() {
    // The call blocks in its pause until the clock moves, so this thread must stay free to move
    // it.
    auto pending = std::async(std::launch::async, [] { return chat_simple("f", "p", "s", "u"); });
    // Real time, so that a call that never pauses fails the check below instead of spinning here
    // for good.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (clock_.sleepers() == 0 && std::chrono::steady_clock::now() < deadline)
      std::this_thread::yield();
    EXPECT_EQ(clock_.sleepers(), 1);
    // 1,499 ms leave the call asleep and the backend with one request; the last millisecond
    // reaches 1,500 and releases the retry.
    clock_.advance_ms(1'499);
    EXPECT_EQ(clock_.sleepers(), 1);  // not yet: the pause is 1.5 s, not 0.5 s
    EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), 1u);
    clock_.advance_ms(1);
    return pending.get();
  }

  testsupport::FakeTools tools_;
  base::FakeClock clock_;
};

TEST_F(ChatTimeout, RetriesOnceAfterThePause) {
  // Ten seconds is well past the two-second limit, so the first try times out and the second gets
  // the next reply.
  backend_.script("POST", "/api/llm/chat", {.body = "{}", .delay_ms = 10'000});
  backend_.script("POST", "/api/llm/chat",
                  {.body = R"({"choices":[{"message":{"content":"late"}}]})"});
  auto r = call_through_pause();
  ASSERT_TRUE(r.ok()) << r.error().chain();
  EXPECT_EQ(*r, "late");
  // One row for the call, not one for each try.
  EXPECT_EQ(log_rows().size(), 1u);
  // A timeout that the retry makes good must not mark the app offline.
  EXPECT_TRUE(ONLINE.load());
}

TEST_F(ChatTimeout, SecondTimeoutIsTheError) {
  // The slow reply serves both tries.
  backend_.script("POST", "/api/llm/chat", {.body = "{}", .delay_ms = 10'000, .times = 2});
  auto r = call_through_pause();
  ASSERT_FALSE(r.ok());
  // Only the start is compared, since curl's text goes on with measured times.
  EXPECT_TRUE(r.error().message().starts_with("chat request failed: curl: (28) "))
      << r.error().message();
  EXPECT_EQ(backend_.requests_to("/api/llm/chat").size(), 2u);
  backend_.reset();
}

}  // namespace
}  // namespace tv
