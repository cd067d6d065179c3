// The local backend with a named model server: chat, grok-fill and
// transcription jobs answered by the loopback stand-in of an
// OpenAI-compatible server, each of the servers' differences smoothed over,
// hostile replies kept within their limits, bad settings refused at start.

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/fs.h"
#include "support/model_server_stand_in.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using testsupport::ModelServerStandIn;
using Json = base::json::Json;
namespace fs = std::filesystem;

// The session is created for this device id, and the same id goes along with the token on later
// requests. A test that sends another token still sends this id, so the token alone decides the
// refusal.
constexpr const char* kHw = "hw-models";
// Reaches the backend only through the key file, so finding it in the Authorization header shows
// that the file was read. The same text is searched for in the backend's log lines.
constexpr const char* kKey = "sk-test-0123456789";

// "required" and "minItems" matter beyond the forwarding checks: an answer without "topics" has to
// be refused, and the refusal texts further down quote this property's name.
const Json kTopicsSchema = Json::parse(R"({
  "type": "object", "additionalProperties": false, "required": ["topics"],
  "properties": {"topics": {"type": "array", "minItems": 1, "items": {
    "type": "object", "additionalProperties": false, "required": ["first_words", "last_words"],
    "properties": {"first_words": {"type": "string"}, "last_words": {"type": "string"}}}}}})");

const Json kTopicsAnswer = Json::parse(
    R"({"topics": [{"first_words": "good morning everyone", "last_words": "welcome to the show"}]})");

// The request chat_structured sends: one strict function tool, forced.
Json forced_tool_request() {
  // Two messages, so a re-ask that adds two more is seen as four. The effort "low" is there to be
  // overridden: the request that reaches the server must say "none". No temperature is set, which
  // leaves the backend to supply one.
  return Json{
      {"messages", Json::array({{{"role", "system"}, {"content", "Find the topics."}},
                                {{"role", "user"}, {"content", "good morning everyone and welcome"}}})},
      {"reasoning_effort", "low"},
      {"tools", Json::array({{{"type", "function"},
                              {"function", {{"name", "clip_topics"},
                                            {"parameters", kTopicsSchema},
                                            {"strict", true}}}}})},
      {"tool_choice", {{"type", "function"}, {"function", {{"name", "clip_topics"}}}}}};
}

class ModelServer : public ::testing::Test {
 protected:
  // The initialisers depend on members declared earlier: write_key() needs dir_, and options()
  // needs stand_in_ and key_file_. The default argument lets gtest construct the fixture itself,
  // while derived fixtures pass their limits through extra. The session can only be made in the
  // body, once the backend exists.
  explicit ModelServer(std::vector<std::string> extra = {})
      : key_file_(write_key()), backend_(options(std::move(extra))) {
    token_ = backend_.create_session("ana@example.com", kHw)["device_token"];
  }

  fs::path write_key() {
    fs::path p = dir_.path() / "key";
    // The newline at the end is part of the test: the Authorization header must carry the key
    // without it.
    EXPECT_TRUE(base::atomic_write(p, std::string(kKey) + "\n"));
    return p;
  }

  LocalBackend::Options options(std::vector<std::string> extra) {
    LocalBackend::Options o;
    o.args = {"--llm-url", stand_in_.url(), "--llm-model", "qwen-test", "--llm-key-file",
              key_file_.string(), "--speech-url", stand_in_.url(), "--speech-model", "whisper-test"};
    o.args.insert(o.args.end(), extra.begin(), extra.end());
    return o;
  }

  // Sends one request with the fixture's token and device id. A transport failure is recorded as a
  // non-fatal failure and gives back a default response, so the caller runs on and its own check
  // of the status fails too. An HTTP error status is an ordinary result here.
  tv::ApiResponse call(const std::string& method, const std::string& path,
                       const std::optional<Json>& body = std::nullopt) {
    // Holds the serialised body for the whole call, because the request is handed only a view into
    // this string. A missing body stays missing and is not sent as an empty text.
    std::optional<std::string> text;
    if (body) text = base::json::to_compact(*body);
    auto resp = tv::curl_api_request(method, backend_.url() + path, token_, kHw,
                                     text ? std::optional<std::string_view>(*text) : std::nullopt);
    EXPECT_TRUE(resp.ok()) << resp.error().chain();
    return resp.ok() ? *resp : tv::ApiResponse{};
  }

  // A body that is not JSON becomes a null value, so the comparison in the test reports the
  // mismatch.
  static Json json(const tv::ApiResponse& r) { return base::json::parse(r.body).value_or(Json()); }

  // The chat reply's message, or the error text of a failed call.
  struct Reply {
    int status = 0;
    Json message;
    std::string error;
  };
  // The message is read only from a 200 reply, because an error body has no "choices" to index
  // into. For other statuses message stays null and error holds the text the backend gave.
  Reply chat(const Json& request) {
    auto r = call("POST", "/api/llm/chat", request);
    Json j = json(r);
    Reply out{r.status, Json(), j.value("error", "")};
    if (r.status == 200) out.message = j["choices"][0]["message"];
    return out;
  }

  // Arguments of the reply's forced tool call.
  static Json arguments(const Reply& r) {
    // A reply without a tool call gives null, which fails the caller's comparison before anything
    // is indexed. The arguments come as a string holding JSON, as in the OpenAI format, so they
    // need a parse of their own.
    if (!r.message.contains("tool_calls")) return Json();
    const Json& f = r.message["tool_calls"][0]["function"];
    EXPECT_EQ(f["name"], "clip_topics");
    return base::json::parse(f["arguments"].get<std::string>()).value_or(Json());
  }

  // Stores a small upload and starts a transcription job on it; the finished status.
  Json transcribe(const Json& options) {
    Json s = json(call("POST", "/api/transcribe/sign-upload", Json{{"ext", "m4a"}}));
    const fs::path audio = dir_.path() / "audio.m4a";
    EXPECT_TRUE(base::atomic_write(audio, "not really audio"));
    base::RunOptions put;
    // The empty "Expect:" stops curl from sending Expect: 100-continue and waiting for an interim
    // reply. With --fail an HTTP error becomes a failing exit code, which is what success() goes
    // by; without it a refused upload would look stored.
    put.argv = {"curl", "-sS", "--fail", "-H", "Expect:", "--upload-file", audio.string(),
                s["put_url"].get<std::string>()};
    auto stored = base::run(put);
    EXPECT_TRUE(stored && stored->success());
    Json body = options;
    body["audio_url"] = s["get_url"];
    const std::string id = json(call("POST", "/api/transcribe/start", body)).value("id", "");
    // The deadline only ends a job that hangs. On expiry the last reply is returned as it is,
    // still "queued" or "processing", and the caller's check of the status then shows it. It is
    // longer than the longest bound that the hostile-reply test puts on a job, 9.5 s.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    for (;;) {
      Json reply = json(call("GET", "/api/transcribe/status/" + id));
      const std::string status = reply.value("status", "");
      // A missing status reads as an empty string and also ends the loop, so a failed status call
      // is handed back at once and not polled until the deadline.
      if ((status != "queued" && status != "processing") || std::chrono::steady_clock::now() > deadline)
        return reply;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  static std::vector<std::string> texts(const Json& reply) {
    std::vector<std::string> out;
    for (const auto& w : reply.value("words", Json::array())) out.push_back(w["text"]);
    return out;
  }

  // Bodies of the chat requests in the order they arrived since the last reset. Speech uploads and
  // model listings are left out, so index 0 is the first chat request whatever else was sent. Each
  // call fetches the list anew; a copy taken earlier does not grow.
  Json chat_requests() {
    Json out = Json::array();
    for (auto& r : stand_in_.requests())
      if (r["path"] == "/v1/chat/completions") out.push_back(r["json"]);
    return out;
  }

  testsupport::TempDir dir_;
  ModelServerStandIn stand_in_;
  fs::path key_file_;
  LocalBackend backend_;
  std::string token_;
};

// Through a named server every translation can work; only a device asks.
TEST_F(ModelServer, EveryTranslationCanWorkAndOnlyADeviceIsTold) {
  auto r = call("GET", "/api/llm/translations");
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(json(r)["model_server"], true);
  // Goes round call(), which would send the valid token. The device id stays the right one, so the
  // 401 is about the token.
  auto refused = tv::curl_api_request("GET", backend_.url() + "/api/llm/translations", "not-a-token", kHw,
                                      std::nullopt);
  ASSERT_TRUE(refused.ok());
  EXPECT_EQ(refused->status, 401);
}

TEST_F(ModelServer, ForcedToolGoesAsNestedSchemaWithTemperatureAndReasoningOff) {
  Reply r = chat(forced_tool_request());
  ASSERT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(arguments(r)["topics"][0]["first_words"], "model server first_words");

  Json sent = chat_requests().at(0);
  EXPECT_EQ(sent["model"], "qwen-test");
  EXPECT_EQ(sent["response_format"]["type"], "json_schema");
  EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "clip_topics");
  EXPECT_EQ(sent["response_format"]["json_schema"]["schema"], kTopicsSchema);
  EXPECT_EQ(sent["response_format"]["json_schema"]["strict"], true);
  EXPECT_FALSE(sent.contains("tools"));
  EXPECT_FALSE(sent.contains("tool_choice"));
  // Only the type is checked, because the request set no temperature and the value is the
  // backend's choice. The plain request further down sets 0.7 and must get exactly that.
  EXPECT_TRUE(sent["temperature"].is_number());
  // The request asked for "low". Reasoning is switched off in two ways, by this field and by
  // chat_template_kwargs, as servers differ in which one they heed.
  EXPECT_EQ(sent["reasoning_effort"], "none");
  EXPECT_EQ(sent["chat_template_kwargs"]["enable_thinking"], false);
  EXPECT_EQ(stand_in_.requests()[0]["authorization"], std::string("Bearer ") + kKey);

  // The program's own temperature and max_tokens go as they are.
  Json plain = {{"messages", Json::array({{{"role", "user"}, {"content", "say hi to ana"}}})},
                {"temperature", 0.7},
                {"max_tokens", 50}};
  r = chat(plain);
  ASSERT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(r.message["content"], "Model server: say hi to ana");
  sent = chat_requests().at(1);
  EXPECT_EQ(sent["temperature"], 0.7);
  EXPECT_EQ(sent["max_tokens"], 50);
  // With neither a tool nor a format in the request, nothing may be added that would constrain the
  // answer.
  EXPECT_FALSE(sent.contains("response_format"));

  // Reasoning text never reaches the program.
  stand_in_.queue({{"chat", Json::array({"think"})}});
  r = chat(plain);
  ASSERT_EQ(r.status, 200) << r.error;
  // Compares the whole message, so a leftover field such as reasoning_content fails the test as
  // surely as a think block left in the text would.
  EXPECT_EQ(r.message, (Json{{"role", "assistant"}, {"content", "Model server: say hi to ana"}}));

  // The key is never written to the log.
  for (const auto& line : backend_.log_lines()) EXPECT_EQ(line.find(kKey), std::string::npos) << line;
}

TEST_F(ModelServer, StructuredAnswersInEveryShapeBecomeTheForcedToolCall) {
  struct Case {
    const char* behaviour;
    int requests;  // how many went to the server (a re-ask is one more)
  };
  // Four ways in which servers deliver the same answer. Each must come out as the same tool call
  // with an empty content, and from a single request: a count of 2 would mean that the backend had
  // failed to read the shape and asked again.
  const Case cases[] = {
      {"honour", 1},  // JSON content, as llama-server and Ollama give it
      {"tool_call", 1},  // a tool call, as vLLM gives a named tool choice
      {"prose", 1},      // JSON in prose and a code fence
      {"think", 1},      // a <think> block first, and reasoning_content
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    // Clears the recorded requests of the round before. Without it the count would add up over the
    // cases and the check against 1 would fail from the second one on.
    stand_in_.reset();
    stand_in_.queue({{"chat", Json::array({{{"behaviour", c.behaviour}, {"answer", kTopicsAnswer}}})}});
    Reply r = chat(forced_tool_request());
    ASSERT_EQ(r.status, 200) << r.error;
    EXPECT_EQ(arguments(r), kTopicsAnswer);
    EXPECT_EQ(r.message["content"], "");
    EXPECT_FALSE(r.message.contains("reasoning_content"));
    EXPECT_EQ(chat_requests().size(), static_cast<std::size_t>(c.requests));
  }

  // A program's own flat json_schema format is sent nested, so a server
  // that ignores the flat form still constrains the answer.
  stand_in_.reset();
  stand_in_.queue({{"chat", Json::array({"flat_ignored"})}});
  // Flat means that the schema stands directly beside "type". The request must leave the backend
  // with the schema one level deeper, under "json_schema", and the answer comes back as content,
  // since the program asked for no tool.
  Json flat = {{"messages", Json::array({{{"role", "user"}, {"content", "topics please"}}})},
               {"response_format", {{"type", "json_schema"}, {"schema", kTopicsSchema}}}};
  Reply r = chat(flat);
  ASSERT_EQ(r.status, 200) << r.error;
  auto content = base::json::parse(r.message["content"].get<std::string>());
  ASSERT_TRUE(content);
  EXPECT_TRUE((*content)["topics"].is_array());
  EXPECT_EQ(chat_requests()[0]["response_format"]["json_schema"]["schema"], kTopicsSchema);
}

TEST_F(ModelServer, AnAnswerThatDoesNotFitIsAskedForOnceMoreThenRefused) {
  // Two entries for one call: the first answer breaks the schema and the second one fits. The
  // program sees only the good answer, with status 200, and learns nothing of the second request.
  stand_in_.queue({{"chat", Json::array({"invalid", {{"behaviour", "honour"}, {"answer", kTopicsAnswer}}})}});
  Reply r = chat(forced_tool_request());
  ASSERT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(arguments(r), kTopicsAnswer);
  Json sent = chat_requests();
  ASSERT_EQ(sent.size(), 2u);
  // The two original messages, then the refused answer as the assistant's turn, then a message
  // saying what was wrong with it. The model can thus correct its own answer; 2 + 2 gives the 4
  // expected here.
  const Json& again = sent[1]["messages"];
  EXPECT_EQ(again.size(), 4u);
  EXPECT_EQ(again[2]["role"], "assistant");
  EXPECT_NE(again[3]["content"].get<std::string>().find("'topics' is missing"), std::string::npos)
      << again[3]["content"];

  struct Case {
    const char* behaviour;
    const char* error;
  };
  // Calling the wrong tool is treated like a misfit: asked for once more, then refused with the
  // cause.
  const Case refused[] = {
      {"invalid", "does not fit the requested form: the answer: 'topics' is missing"},
      {"other_tool", "it called the tool 'other_tool', not 'clip_topics'"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(c.behaviour);
    stand_in_.reset();
    stand_in_.queue({{"chat", Json::array({c.behaviour, c.behaviour})}});
    r = chat(forced_tool_request());
    EXPECT_EQ(r.status, 502);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_EQ(chat_requests().size(), 2u);
  }

  // A cut-off answer is an error at once, never half a JSON parsed.
  stand_in_.reset();
  stand_in_.queue({{"chat", Json::array({"length"})}});
  r = chat(forced_tool_request());
  EXPECT_EQ(r.status, 502);
  EXPECT_NE(r.error.find("length limit"), std::string::npos) << r.error;
  EXPECT_EQ(chat_requests().size(), 1u);
}

TEST_F(ModelServer, AnswersAreCheckedAgainstTheWholeSchema) {
  // Puts the keywords together that kTopicsSchema lacks: enum, number bounds, anyOf with null,
  // maxItems, maxLength and integer. "items" is required at the top while "score" and "label" may
  // be left out, so a case can leave out what it is not about.
  const Json schema = Json::parse(R"({
    "type": "object", "required": ["kind", "items"], "additionalProperties": false,
    "properties": {
      "kind": {"enum": ["talk", "song"]},
      "score": {"type": "number", "minimum": 0, "maximum": 1},
      "label": {"anyOf": [{"type": "string", "maxLength": 5}, {"type": "null"}]},
      "items": {"type": "array", "minItems": 1, "maxItems": 2,
                "items": {"type": "object", "required": ["at"], "properties": {"at": {"type": "integer"}}}}}})");
  struct Case {
    const char* answer;
    const char* error;  // empty: it fits
  };
  // The first two sit on the edges of what fits: 3.0 counts as an integer, "short" has exactly the
  // 5 characters allowed, and null passes through the second branch of anyOf. The others break one
  // rule each, and the expected text gives the place as a path such as items[0].at, or "the
  // answer" for the root.
  const Case cases[] = {
      {R"({"kind":"talk","items":[{"at":3}],"label":null,"score":0.5})", ""},
      {R"({"kind":"song","items":[{"at":3.0}],"label":"short"})", ""},
      {R"({"kind":"poem","items":[{"at":1}]})", "kind: not one of the allowed values"},
      {R"({"kind":"talk","items":[]})", "items: fewer than 1 items"},
      {R"({"kind":"talk","items":[{"at":1},{"at":2},{"at":3}]})", "items: more than 2 items"},
      {R"({"kind":"talk","items":[{"at":"one"}]})", "items[0].at: expected integer"},
      {R"({"kind":"talk","items":[{}]})", "items[0]: 'at' is missing"},
      {R"({"kind":"talk","items":[{"at":1}],"score":2})", "score: above the maximum 1"},
      {R"({"kind":"talk","items":[{"at":1}],"label":"too long"})", "label: longer than 5 characters"},
      {R"({"kind":"talk","items":[{"at":1}],"extra":1})", "the answer: 'extra' is not expected"},
      {R"(["kind"])", "the answer: expected object"},
  };
  const Json request = {{"messages", Json::array({{{"role", "user"}, {"content", "classify"}}})},
                        {"response_format",
                         {{"type", "json_schema"}, {"json_schema", {{"name", "kind"}, {"schema", schema}}}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer);
    const Json answer = Json::parse(c.answer);
    // The same answer twice, because a misfit is asked for again and must fail again to be
    // refused. A fitting answer uses only the first copy; the reset at the end of the round drops
    // the other, which would otherwise answer the next case.
    stand_in_.queue({{"chat", Json::array({{{"behaviour", "honour"}, {"answer", answer}},
                                           {{"behaviour", "honour"}, {"answer", answer}}})}});
    Reply r = chat(request);
    if (std::string_view(c.error).empty()) {
      ASSERT_EQ(r.status, 200) << r.error;
      EXPECT_EQ(base::json::parse(r.message["content"].get<std::string>()).value_or(Json()), answer);
    } else {
      // An exact comparison, unlike the searches elsewhere, so nothing may come before or after
      // the cause.
      EXPECT_EQ(r.status, 502);
      // The cause names the server it is about.
      EXPECT_EQ(r.error, "the model server at " + stand_in_.url() + ": its answer does not fit the requested form: " +
                             c.error);
    }
    stand_in_.reset();
  }
}

TEST_F(ModelServer, EveryServersErrorBodyBecomesAShortCause) {
  struct Case {
    const char* name;
    int status;
    std::string body;
    std::string expected;
  };
  // Error bodies in the forms that different servers use. Where both the context size and the size
  // of the request can be found, the cause is one sentence with the two numbers; otherwise it is
  // the status and the server's message. In the vLLM case the number wanted is the total, 112946 +
  // 10000 = 122946, and not the messages' share. The megabyte case speaks of a context of 1 token
  // but gives no requested size, so it stays a plain HTTP 500.
  const std::vector<Case> cases = {
      {"llama-server context overflow", 400,
       R"({"error":{"code":400,"message":"request (13392 tokens) exceeds the available context size (8192 tokens), try increasing it","type":"exceed_context_size_error","n_prompt_tokens":13392,"n_ctx":8192}})",
       "the model server's context of 8192 tokens is too small for this transcript (13392 tokens)"},
      {"vLLM flat object, context text", 400,
       R"({"object":"error","message":"This model's maximum context length is 16384 tokens. However, you requested 122946 tokens (112946 in the messages, 10000 in the completion). Please reduce the length of the messages or completion.","type":"BadRequestError","param":null,"code":400})",
       "the model server's context of 16384 tokens is too small for this transcript (122946 tokens)"},
      {"Ollama OpenAI object", 404,
       R"({"error":{"message":"model \"qwen-test\" not found, try pulling it first","type":"not_found_error","param":null,"code":null}})",
       "HTTP 404: model \"qwen-test\" not found, try pulling it first"},
      {"whisper.cpp string", 400, R"({"error":"no 'file' field in the request"})",
       "HTTP 400: no 'file' field in the request"},
      {"FastAPI detail", 404, R"({"detail":"Model 'x' is not installed"})", "HTTP 404: Model 'x' is not installed"},
      {"FastAPI validation list", 422, R"({"detail":[{"loc":["body","model"],"msg":"field required"}]})",
       "HTTP 422: field required"},
      {"plain text while loading", 503, "Loading model\nplease wait", "HTTP 503: Loading model please wait"},
      {"empty body", 500, "", "HTTP 500"},
      {"a message of megabytes", 500, R"({"error":{"message":"maximum context length is 1 tokens)" +
                                          std::string(4 << 20, ' ') + R"("}})",
       "HTTP 500: maximum context length is 1 tokens"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    stand_in_.queue({{"chat", Json::array({{{"behaviour", "raw"}, {"status", c.status}, {"body", c.body}}})}});
    Reply r = chat(forced_tool_request());
    EXPECT_EQ(r.status, 502);
    EXPECT_NE(r.error.find(c.expected), std::string::npos) << r.error;
  }

  // Invalid UTF-8 in an error body reaches the program as valid text; in an
  // answer it is no answer.
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "raw"}, {"status", 500}, {"body_b64", "YmFkIP/+IGJ5dGVz"}},
                                         {{"behaviour", "raw"}, {"status", 200}, {"body_b64", "eyJhIjoi//4ifQ=="}}})}});
  Reply r = chat(forced_tool_request());
  EXPECT_EQ(r.status, 502);
  // EF BF BD is the UTF-8 form of U+FFFD, the replacement character. The readable part of the
  // message around it has to survive.
  EXPECT_NE(r.error.find("HTTP 500: bad \xEF\xBF\xBD\xEF\xBF\xBD bytes"), std::string::npos) << r.error;
  // Takes the second entry, a reply with status 200 whose bytes are not valid UTF-8. It is refused
  // as "not JSON" without being asked for again, although the status itself reported success.
  r = chat(forced_tool_request());
  EXPECT_EQ(r.status, 502);
  EXPECT_NE(r.error.find("not JSON"), std::string::npos) << r.error;

  // The root page and the control route show the last failure.
  Json models = backend_.control("GET", "/_control/models");
  EXPECT_EQ(models["features"]["chat"]["answered_by"], "server");
  EXPECT_EQ(models["features"]["chat"]["model"], "qwen-test");
  EXPECT_NE(models["features"]["chat"]["last_failure"].get<std::string>().find("not JSON"), std::string::npos);
}

TEST_F(ModelServer, AServerThatRefusesTheReasoningFieldsIsAskedWithoutThem) {
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "refuse_reasoning"}, {"answer", kTopicsAnswer}}})}});
  Reply r = chat(forced_tool_request());
  ASSERT_EQ(r.status, 200) << r.error;
  EXPECT_EQ(arguments(r), kTopicsAnswer);
  Json sent = chat_requests();
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_FALSE(sent[1].contains("reasoning_effort"));
  // Remembered: the next call does not ask with them again.
  r = chat(forced_tool_request());
  EXPECT_EQ(r.status, 200);
  // Index 2 is the first request of the second call. Had the backend forgotten the refusal, this
  // request would carry reasoning_effort again.
  EXPECT_FALSE(chat_requests()[2].contains("reasoning_effort"));
}

TEST_F(ModelServer, GrokFillIsAPlainStructuredRequest) {
  // The answer comes wrapped in prose, so this route must dig out the JSON just as the chat route
  // does. The program gets the bare object with its three fields and no chat message around it.
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "prose"},
                                          {"answer", {{"title", "Morning Show"}, {"date", "2024-03-01"},
                                                      {"notes", "A welcome."}}}}})}});
  auto r = call("POST", "/api/llm/grok-fill",
                Json{{"title_hint", "show"}, {"transcript_excerpt", "good morning everyone"}});
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(json(r), (Json{{"title", "Morning Show"}, {"date", "2024-03-01"}, {"notes", "A welcome."}}));
  Json sent = chat_requests().at(0);
  EXPECT_EQ(sent["response_format"]["json_schema"]["name"], "video_details");
  EXPECT_NE(sent["messages"][1]["content"].get<std::string>().find("good morning everyone"), std::string::npos);

  // A failure of the server reaches the program as 502 with the server's own message, not as the
  // 503 that the server gave.
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "raw"}, {"status", 503}, {"body", R"({"error":{"code":503,"message":"Loading model","type":"unavailable_error"}})"}}})}});
  r = call("POST", "/api/llm/grok-fill", Json{{"title_hint", "show"}, {"transcript_excerpt", "x"}});
  EXPECT_EQ(r.status, 502);
  EXPECT_NE(json(r).value("error", "").find("Loading model"), std::string::npos) << r.body;
}

// Short limits, so that stalls end in seconds; far enough apart that a
// loaded machine's delays do not make one look like the other.
class HostileModelServer : public ModelServer {
 protected:
  // 1 s of silence within a reply and 6 s for the whole of it. The speech jobs below are held to
  // the same two limits, though only the chat options are set here. Arguments for the backend go
  // through the base constructor because the backend is already running when this body starts.
  HostileModelServer() : ModelServer({"--llm-idle-s", "1", "--llm-timeout-s", "6"}) {}
};

TEST_F(HostileModelServer, HostileRepliesEndWithinTheirLimitsAndTheBackendGoesOn) {
  struct Case {
    const char* behaviour;
    double seconds;  // how long it stalls, or a trickle's pace
    const char* error;
    double max_seconds;
  };
  // A server that thinks for longer than the idle limit before it answers
  // (no streaming: not a byte until the answer) is waited for.
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "slow"}, {"seconds", 2.0}, {"answer", kTopicsAnswer}}})},
                   {"speech", Json::array({{{"behaviour", "slow"}, {"seconds", 2.0}}})}});
  // A delay of 2 s is over the idle limit of 1 s and under the total of 6 s. It passes only if the
  // idle limit starts to count with the first byte of the reply.
  EXPECT_EQ(arguments(chat(forced_tool_request())), kTopicsAnswer);
  EXPECT_EQ(transcribe({{"language_code", "en"}})["status"], "completed");

  // The bounds leave 3.5 s beyond the limit that should end the case: 1 + 3.5 and 6 + 3.5. As 4.5
  // is less than 6, a stall that only the total limit ended would fail. The trickle sends
  // something every 0.2 s, never idle for a full second, so only the total limit can stop it.
  const Case cases[] = {
      {"stall", 30, "the server sent nothing for 1 s", 4.5},  // once the reply has begun
      {"slow", 30, "no complete reply within 6 s", 9.5},      // never a byte
      {"trickle", 0.2, "no complete reply within 6 s", 9.5},
      {"deep", 0, "JSON nested too deeply", 4.5},
      {"close", 0, "the connection closed before the reply was complete", 4.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.behaviour);
    stand_in_.queue({{"chat", Json::array({{{"behaviour", c.behaviour}, {"seconds", c.seconds}}})}});
    const auto started = std::chrono::steady_clock::now();
    Reply r = chat(forced_tool_request());
    const double took = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    EXPECT_EQ(r.status, 502);
    EXPECT_NE(r.error.find(c.error), std::string::npos) << r.error;
    EXPECT_LT(took, c.max_seconds);
    stand_in_.reset();  // ends what the stand-in still holds open
  }
  // A transcription job ends within the limits too, with the cause.
  for (const auto& c : {cases[0], cases[1], cases[4]}) {  // a stall, silence, a closed connection
    SCOPED_TRACE(std::string("speech ") + c.behaviour);
    stand_in_.queue({{"speech", Json::array({{{"behaviour", c.behaviour}, {"seconds", c.seconds}}})}});
    const auto started = std::chrono::steady_clock::now();
    Json reply = transcribe({{"language_code", "en"}});
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count(), c.max_seconds);
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply.value("error", "").find(c.error), std::string::npos) << reply.dump();
    stand_in_.reset();
  }
  // Still answering.
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "honour"}, {"answer", kTopicsAnswer}}})}});
  EXPECT_EQ(arguments(chat(forced_tool_request())), kTopicsAnswer);
}

// The size limit is reached before the time limit however slowly a loaded
// machine hands the bytes over.
class OversizedModelServer : public ModelServer {
 protected:
  // With 60 s in all and 10 s between bytes, the size limit is the one to be met first. Under the
  // short limits of HostileModelServer a slow transfer could end with the time's message in place
  // of the size's.
  OversizedModelServer() : ModelServer({"--llm-idle-s", "10", "--llm-timeout-s", "60"}) {}
};

TEST_F(OversizedModelServer, RepliesOverTheSizeLimitEndAtTheLimit) {
  // The two need different checks: the first can be told from its declared length, while the
  // second announces nothing and has to be counted as it arrives.
  for (const char* behaviour : {"huge", "endless"}) {  // a declared length over it, a chunked body without end
    SCOPED_TRACE(behaviour);
    stand_in_.queue({{"chat", Json::array({{{"behaviour", behaviour}}})}});
    Reply r = chat(forced_tool_request());
    EXPECT_EQ(r.status, 502);
    EXPECT_NE(r.error.find("the reply is larger than 16 MiB"), std::string::npos) << r.error;
    stand_in_.reset();
  }
  stand_in_.queue({{"chat", Json::array({{{"behaviour", "honour"}, {"answer", kTopicsAnswer}}})}});
  EXPECT_EQ(arguments(chat(forced_tool_request())), kTopicsAnswer);
}

// Transcription jobs through the speech server: the upload posted as the
// server expects it, and each of the reply shapes turned into the job's words.
using SpeechServer = ModelServer;

// Runs the same spoken sentence through three reply shapes and expects the same words, language
// and duration from each. Words must not overlap and must stay within 3200 ms; exact times are
// asked for only where the server gave times for words.
TEST_F(SpeechServer, EveryReplyShapeGivesTheJobsWordsInWholeRisingMilliseconds) {
  // The server wrote no marks: the job writes the sentence.
  const std::vector<std::string> spoken = {"Good", "morning", "everyone", "and", "welcome", "to", "the", "show."};
  struct Case {
    const char* shape;
    bool exact_times;  // segments only: times are shared out, not given
  };
  const Case cases[] = {{"words", true}, {"segment_words", true}, {"segments", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.shape);
    stand_in_.reset();
    stand_in_.queue({{"speech", Json::array({c.shape})}});
    Json reply = transcribe({{"language_detection", true}});
    ASSERT_EQ(reply["status"], "completed") << reply.dump();
    EXPECT_EQ(texts(reply), spoken);
    EXPECT_EQ(reply["language_code"], "en");
    // The duration is in whole seconds while the words are in milliseconds, which is why it reads
    // 3 beside an upper bound of 3200.
    EXPECT_EQ(reply["audio_duration"], 3);
    // Carries the end of the last word over to the next. With the second word at 300 to 800, the
    // first may end at 300 at the latest and the third may start at 800 at the earliest. A word
    // may start exactly where the one before it ended.
    std::int64_t floor = 0;
    for (const auto& w : reply["words"]) {
      ASSERT_TRUE(w["start"].is_number_integer() && w["end"].is_number_integer()) << w.dump();
      EXPECT_GE(w["start"].get<std::int64_t>(), floor);
      EXPECT_GE(w["end"], w["start"]);
      EXPECT_LE(w["end"].get<std::int64_t>(), 3200);
      floor = w["end"];
    }
    if (c.exact_times) {
      EXPECT_EQ(reply["words"][1]["start"], 300);
      EXPECT_EQ(reply["words"][1]["end"], 800);
    }
    EXPECT_FALSE(reply["utterances"].empty());
  }
  // The upload went as the whisper API wants it.
  Json fields = stand_in_.requests()[0]["fields"];
  EXPECT_EQ(fields["response_format"], Json::array({"verbose_json"}));
  EXPECT_NE(fields["timestamp_granularities[]"].dump().find("\"word\""), std::string::npos);
  EXPECT_EQ(fields["model"], Json::array({"whisper-test"}));
  EXPECT_FALSE(fields.contains("language"));
  EXPECT_EQ(stand_in_.requests()[0]["file_bytes"], 16);
}

TEST_F(SpeechServer, ASentenceTheServerWroteIsKeptAsItCame) {
  // Lower case after its full stop and a pause that would end a sentence:
  // the server's own reading stands.
  stand_in_.transcript({{"words", Json::array({Json::array({"well,", 0.0, 0.4}), Json::array({"it", 1.5, 1.7}),
                                               Json::array({"works.", 1.7, 2.0}), Json::array({"really", 2.1, 2.5})})},
                        {"language", "en"},
                        {"duration", 3.0}});
  Json reply = transcribe({{"language_detection", true}});
  ASSERT_EQ(reply["status"], "completed") << reply.dump();
  EXPECT_EQ(texts(reply), (std::vector<std::string>{"well,", "it", "works.", "really"}));
}

TEST_F(SpeechServer, LanguagesAndTimesBeyondTheAudio) {
  // OpenAI names the language; a word past the audio's end is brought inside.
  stand_in_.transcript({{"words", Json::array({Json::array({"Hola", 0.0, 0.5}), Json::array({"amigos", 0.4, 9.0})})},
                        {"language", "spanish"},
                        {"duration", 2.0}});
  Json reply = transcribe({{"language_detection", true}});
  ASSERT_EQ(reply["status"], "completed") << reply.dump();
  EXPECT_EQ(reply["language_code"], "es");
  EXPECT_EQ(reply["words"][1]["start"], 500);
  EXPECT_EQ(reply["words"][1]["end"], 2000);

  // A language the program names goes to the server, not refused as the
  // built-in recogniser refuses all but English.
  reply = transcribe({{"language_code", "es_mx"}});
  EXPECT_EQ(reply["status"], "completed") << reply.dump();
  EXPECT_EQ(reply["language_code"], "es_mx");
  EXPECT_EQ(stand_in_.requests().back()["fields"]["language"], Json::array({"es"}));

  // No language, or one the server is unsure of: the program asks the user.
  for (const Json& entry : {Json{{"behaviour", "words"}, {"language", nullptr}},
                            Json{{"behaviour", "words"}, {"language_probability", 0.05}}}) {
    SCOPED_TRACE(entry.dump());
    stand_in_.queue({{"speech", Json::array({entry})}});
    reply = transcribe({{"language_detection", true}, {"language_confidence_threshold", 0.1}});
    EXPECT_EQ(reply["status"], "error");
    EXPECT_NE(reply.value("error", "").find("language detection found no speech"), std::string::npos)
        << reply.dump();
  }

  // A refusal is the job's error, in the server's words.
  stand_in_.queue({{"speech", Json::array({{{"behaviour", "raw"}, {"status", 400},
                                            {"body", R"({"error":"no 'file' field in the request"})"}}})}});
  reply = transcribe({{"language_code", "en"}});
  EXPECT_EQ(reply["status"], "error");
  EXPECT_EQ(reply["error"], "the speech server refused: HTTP 400: no 'file' field in the request");
}

// Calls held for long by a slow server leave the other routes answering.
class SlowModelServer : public ModelServer {
 protected:
  // An idle limit of 60 s keeps the backend from ending the stalled calls by itself while the test
  // measures how fast another route answers.
  SlowModelServer() : ModelServer({"--llm-idle-s", "60"}) {}
};

TEST_F(SlowModelServer, LongCallsLeaveTheOtherRoutesAnswering) {
  constexpr int kHeld = 12;  // more than the library's default workers
  Json stalls = Json::array();
  for (int i = 0; i < kHeld; ++i) stalls.push_back({{"behaviour", "stall"}, {"seconds", 60}});
  stand_in_.queue({{"chat", stalls}});
  const fs::path body = dir_.path() / "request.json";
  ASSERT_TRUE(base::atomic_write(body, base::json::to_compact(Json{{"messages", Json::array()}})));
  const fs::path headers = dir_.path() / "headers.txt";
  // One header to a line, read by curl through -H @file, so that all the held calls share it. The
  // token and device id must match, or the calls would be refused before they reached the model
  // server.
  ASSERT_TRUE(base::atomic_write(headers, "Authorization: Bearer " + token_ + "\nX-Device-UUID: " + kHw +
                                              "\nContent-Type: application/json\n"));
  std::vector<base::Subprocess> held;
  for (int i = 0; i < kHeld; ++i) {
    // Separate processes, because call() would block the test until its reply came. Nothing is
    // piped to curl's input; the body comes from the file.
    base::Subprocess::Options o;
    o.argv = {"curl", "-sS", "-o", "/dev/null", "-X", "POST", "-H", "@" + headers.string(),
              "--data-binary", "@" + body.string(), backend_.url() + "/api/llm/chat"};
    o.pipe_stdin = false;
    auto started = base::Subprocess::start(std::move(o));
    ASSERT_TRUE(started);
    held.push_back(std::move(*started));
  }
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (chat_requests().size() < static_cast<std::size_t>(kHeld) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(chat_requests().size(), static_cast<std::size_t>(kHeld));

  const auto started = std::chrono::steady_clock::now();
  // No job has this id, so a 404 is the route's real answer and needs no job to be made first.
  // What counts is that it comes within 2 s while the chat calls hang.
  EXPECT_EQ(call("GET", "/api/transcribe/status/" + std::string(36, 'a')).status, 404);
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
  // Must come before the waits: it releases the stalled replies so that the curl processes finish.
  // Waiting first would last until a stall or a limit ran out. How the calls ended is not checked.
  stand_in_.reset();  // the held calls end
  for (auto& h : held) (void)h.wait();
}

TEST(ModelServerDown, AServerThatIsNotThereFailsVisiblyWithoutFallingBack) {
  // A port just freed: nothing listens there.
  std::string url;
  { testsupport::ModelServerStandIn gone; url = gone.url(); }
  LocalBackend::Options o;
  o.args = {"--llm-url", url};
  LocalBackend backend(o);
  const std::string token = backend.create_session("ana@example.com", kHw)["device_token"];
  auto r = tv::curl_api_request("POST", backend.url() + "/api/llm/chat", token, kHw,
                                base::json::to_compact(forced_tool_request()));
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(r->status, 502);
  EXPECT_NE(r->body.find("the connection was refused"), std::string::npos) << r->body;

  // Fetched after the failed chat, since the page reports the last call. It must tell the cause in
  // the same words that the program was given.
  base::RunOptions page;
  page.argv = {"curl", "-sS", backend.url() + "/"};
  auto html = base::run(page);
  ASSERT_TRUE(html && html->success());
  EXPECT_NE(html->out.find("last call failed: the model server did not answer: the connection was refused"),
            std::string::npos);
  EXPECT_NE(html->out.find("transcription: built-in"), std::string::npos);
}

// One chat call as the program makes it, naming its feature.
tv::ApiResponse feature_chat(const LocalBackend& backend, const std::string& token, const std::string& feature) {
  // Runs curl itself in order to add the feature header, under whose name the status then lists
  // the call. The body goes in through stdin, and -w makes curl print the status code on a line of
  // its own after the reply.
  base::RunOptions run;
  run.argv = {"curl", "-sS", "-w", "\n%{http_code}", "-H", "Authorization: Bearer " + token, "-H",
              std::string("X-Device-UUID: ") + kHw, "-H", "X-Tessarvolde-Feature: " + feature, "-H",
              "Content-Type: application/json", "--data-binary", "@-", backend.url() + "/api/llm/chat"};
  run.stdin_data = base::json::to_compact(forced_tool_request());
  auto done = base::run(run);
  tv::ApiResponse r;
  // If curl could not be run or failed, the response keeps its default status, and the caller's
  // comparison with 200 or 502 fails.
  if (!done || !done->success()) return r;
  // Searches from the back because the body may hold newlines itself, while the last one is always
  // the one from -w. For {"a":1}, a newline and 200, the newline is at index 7: the status is read
  // from index 8 and the body is the first 7 characters.
  const auto nl = done->out.rfind('\n');
  r.status = std::stoi(done->out.substr(nl + 1));
  r.body = done->out.substr(0, nl);
  return r;
}

std::string root_page(const LocalBackend& backend) {
  base::RunOptions page;
  page.argv = {"curl", "-sS", backend.url() + "/"};
  auto html = base::run(page);
  // A page that could not be fetched is an empty string, so a search in it finds nothing and the
  // test fails there.
  return html && html->success() ? html->out : std::string();
}

// No model set: a server that lists one gets it named in every request
// (servers that require the field refuse a request without it), asked for
// once; one that lists several is named none, and the status says why.
// The status shows each feature's last call, not one line for all.
TEST(ModelServerUnset, TheOneListedModelIsUsedAndEachFeaturesLastCallShown) {
  ModelServerStandIn stand_in;
  LocalBackend::Options o;
  o.args = {"--llm-url", stand_in.url()};
  LocalBackend backend(o);
  const std::string token = backend.create_session("ana@example.com", kHw)["device_token"];
  // Two entries for two calls under different feature names, one answered and one failed. If the
  // status kept a single result for all of chat, the failure would hide the success before it.
  stand_in.queue(Json{{"chat", Json::array({Json{{"behaviour", "honour"}, {"answer", kTopicsAnswer}},
                                           Json{{"behaviour", "raw"}, {"status", 500},
                                                {"body", R"({"error":{"message":"out of memory"}})"}}})}});
  EXPECT_EQ(feature_chat(backend, token, "clip_topics").status, 200);
  EXPECT_EQ(feature_chat(backend, token, "video_title").status, 502);

  std::vector<std::string> paths, models;
  for (const auto& r : stand_in.requests()) {
    paths.push_back(r["path"]);
    if (r["path"] == "/v1/chat/completions") models.push_back(r["json"].value("model", "(none)"));
  }
  // The exact order matters: the list is fetched before the first chat request, which already
  // carries the name, and is not fetched again for the second call.
  EXPECT_EQ(paths, (std::vector<std::string>{"/v1/models", "/v1/chat/completions", "/v1/chat/completions"}));
  EXPECT_EQ(models, (std::vector<std::string>{"stand-in-only", "stand-in-only"}));

  const Json status = backend.control("GET", "/_control/models");
  EXPECT_EQ(status["features"]["chat"]["model"], "stand-in-only");
  EXPECT_EQ(status["features"]["chat"]["model_source"], "listed");
  EXPECT_EQ(status["calls"]["clip_topics"]["ok"], true);
  EXPECT_EQ(status["calls"]["video_title"]["ok"], false);
  EXPECT_EQ(status["calls"]["video_title"]["failure"], "the model server refused: HTTP 500: out of memory");
  const std::string html = root_page(backend);
  EXPECT_NE(html.find("model stand-in-only (the only one the server lists)"), std::string::npos) << html;
  EXPECT_NE(html.find("<li>clip_topics: answered at "), std::string::npos) << html;
  EXPECT_NE(html.find("<li>video_title: failed: the model server refused: HTTP 500: out of memory at "),
            std::string::npos)
      << html;
}

TEST(ModelServerUnset, AServerListingSeveralModelsIsNamedNoneAndTheStatusSaysWhy) {
  ModelServerStandIn stand_in;
  stand_in.control("POST", "/_stand_in/models", Json{{"ids", Json::array({"a-model", "b-model"})}});
  LocalBackend::Options o;
  o.args = {"--llm-url", stand_in.url()};
  LocalBackend backend(o);
  const std::string token = backend.create_session("ana@example.com", kHw)["device_token"];
  stand_in.queue(Json{{"chat", Json::array({Json{{"behaviour", "honour"}, {"answer", kTopicsAnswer}}})}});
  EXPECT_EQ(feature_chat(backend, token, "clip_topics").status, 200);
  for (const auto& r : stand_in.requests()) {
    if (r["path"] == "/v1/chat/completions") {
      // The field must be missing altogether; an empty name would still be a name for the server
      // to look up.
      EXPECT_FALSE(r["json"].contains("model"));
    }
  }
  const Json status = backend.control("GET", "/_control/models");
  EXPECT_EQ(status["features"]["chat"]["model"], "");
  // When no model is chosen, this field holds the reason in place of a source such as "listed",
  // and the root page repeats the same words.
  EXPECT_EQ(status["features"]["chat"]["model_source"], "the server lists 2 models; set one");
  EXPECT_NE(root_page(backend).find("no model named (the server lists 2 models; set one)"), std::string::npos);
}

TEST(ModelServerTls, AnHttpsServersCertificateIsCheckedAndSslCertFileNamesItsCa) {
  LocalBackend::Options tls;
  tls.tls = true;
  // A second backend serves as the https side. It has no chat route, so a request that gets
  // through the TLS handshake ends in a 404, and that 404 is the sign that the certificate was
  // accepted.
  LocalBackend https_server(tls);  // any https server: it has no model routes
  const auto old_ca = backend_test::env_value("SSL_CERT_FILE");
  for (bool trusted : {false, true}) {
    SCOPED_TRACE(trusted ? "with its CA named" : "untrusted");
    // In the first round the variable is removed, not just left alone, so that a value in the
    // tester's own environment cannot name a CA and spoil the untrusted case.
    if (trusted)
      setenv("SSL_CERT_FILE", https_server.cert_path().c_str(), 1);
    else
      unsetenv("SSL_CERT_FILE");
    LocalBackend::Options o;
    o.args = {"--llm-url", https_server.url() + "/v1"};
    LocalBackend backend(o);
    // The variable has to be in place only while the backend is being created. Restoring it here,
    // ahead of the first assertion that can leave the test, means that no later test inherits it.
    backend_test::restore_env("SSL_CERT_FILE", old_ca);
    const std::string token = backend.create_session("ana@example.com", kHw)["device_token"];
    auto r = tv::curl_api_request("POST", backend.url() + "/api/llm/chat", token, kHw,
                                  base::json::to_compact(forced_tool_request()));
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(r->status, 502);
    // Both rounds give 502, so only the text tells them apart: a refusal by the server behind the
    // accepted certificate, or a certificate that was not accepted at all.
    EXPECT_NE(r->body.find(trusted ? "refused: HTTP 404" : "its TLS certificate is not trusted"),
              std::string::npos)
        << r->body;
  }
}

TEST(ModelServerSettings, BadSettingsStopTheBackendWithOneLineNamingThem) {
  testsupport::TempDir dir;
  const fs::path empty_key = dir.path() / "empty";
  // A file with nothing but a newline must count as empty, since the newline is not part of a key.
  ASSERT_TRUE(base::atomic_write(empty_key, "\n"));
  struct Case {
    std::vector<std::string> args;
    std::map<std::string, std::optional<std::string>> env;
    std::string line;
  };
  // The message has to name the setting the way it was given, as an option or as an environment
  // variable, so both spellings occur. A model without a server and a misspelt option are errors
  // too; passing over them would start a backend that quietly ignores what it was told.
  const std::vector<Case> cases = {
      {{"--llm-url", "ftp://h/v1"}, {}, "--llm-url must be an http:// or https:// address, not 'ftp://h/v1'"},
      {{}, {{"TESSARVOLDE_SPEECH_URL", "127.0.0.1:9000"}},
       "TESSARVOLDE_SPEECH_URL must be an http:// or https:// address"},
      {{"--llm-url", "http://127.0.0.1:1/v1", "--llm-key-file", (dir.path() / "missing").string()}, {},
       "--llm-key-file: cannot read the key file"},
      {{}, {{"TESSARVOLDE_LLM_URL", "http://127.0.0.1:1/v1"}, {"TESSARVOLDE_LLM_KEY_FILE", empty_key.string()}},
       "TESSARVOLDE_LLM_KEY_FILE: the key file " + empty_key.string() + " is empty"},
      {{}, {{"TESSARVOLDE_LLM_MODEL", "m"}}, "TESSARVOLDE_LLM_MODEL names no server: set TESSARVOLDE_LLM_URL too"},
      {{}, {{"TESSARVOLDE_LLM_IDLE_S", "soon"}}, "TESSARVOLDE_LLM_IDLE_S must be a number of seconds above 0"},
      {{"--llm-modle", "m"}, {}, "unknown option --llm-modle"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    base::RunOptions run;
    // Starts the executable directly, because here it is expected to exit with an error and not to
    // stay up. Port 0 lets the system choose a free port, so a clash of ports cannot be what stops
    // it.
    run.argv = {backend_test::local_backend_executable().string(), "--port", "0", "--state",
                (dir.path() / "state").string()};
    run.argv.insert(run.argv.end(), c.args.begin(), c.args.end());
    run.env = c.env;
    auto r = base::run(run);
    ASSERT_TRUE(r);
    EXPECT_FALSE(r->success());
    EXPECT_TRUE(r->out.empty()) << r->out;  // never listened
    EXPECT_NE(r->err.find(c.line), std::string::npos) << r->err;
  }
}

}  // namespace
