// The transcription stand-in of the local backend, driven over HTTP: signed
// storage, authorisation, recognition of spoken audio, the English-only
// rules, undecodable uploads and what stays served after the cleanup.

#include <gtest/gtest.h>

#include <cctype>
#include <chrono>
#include <optional>
#include <thread>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "base/encoding.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace {

using backend_test::LocalBackend;
using Json = base::json::Json;
namespace fs = std::filesystem;

constexpr const char* kSpoken = "Hello world. This is a simple test of the speech system.";

// Spoken audio, silence and a long tone for the whole binary, each made on
// first use: CTest runs every case in a program of its own, and a case that
// plays one of them should not wait for the others. Their content is kept
// per build (testsupport's media cache) and copied from there.
class Fixtures {
 public:
  const fs::path& dir() const { return dir_.path(); }
  const fs::path& speech() {
    return made(speech_, [&] { return testsupport::make_speech_audio(dir() / "speech.m4a", kSpoken); });
  }
  const fs::path& quiet() {
    return made(quiet_, [&] { return testsupport::make_speech_audio(dir() / "quiet.m4a", ""); });
  }
  // Half an hour of a tone: recognition of it takes far longer than a stop may.
  const fs::path& long_tone() {
    return made(long_tone_, [&] {
      const fs::path out = dir() / "tone.m4a";
      testsupport::run_ffmpeg_once(out, {"-f", "lavfi", "-i", "sine=frequency=440:duration=1800", "-ac", "1",
                                         "-ar", "16000", "-c:a", "aac", "-b:a", "16k"});
      return out;
    });
  }

 private:
  template <typename Make>
  static const fs::path& made(std::optional<fs::path>& file, Make make) {
    if (!file) file = make();
    return *file;
  }

  testsupport::TempDir dir_;
  std::optional<fs::path> speech_, quiet_, long_tone_;
};

Fixtures& fixtures() {
  static Fixtures f;
  return f;
}

struct Device {
  std::string token;
  std::string hw = "hw-transcribe";
};

class TranscribeRoutes : public ::testing::Test {
 protected:
  TranscribeRoutes() { device_.token = backend_.create_session("ana@example.com", device_.hw)["device_token"]; }

  tv::ApiResponse call(const std::string& method, const std::string& path,
                       std::optional<Json> body = std::nullopt, std::optional<Device> as = {}) {
    Device d = as.value_or(device_);
    std::optional<std::string> text;
    if (body) text = base::json::to_compact(*body);
    auto resp = tv::curl_api_request(method, backend_.url() + path, d.token, d.hw,
                                     text ? std::optional<std::string_view>(*text) : std::nullopt);
    EXPECT_TRUE(resp.ok()) << resp.error().chain();
    return resp.ok() ? *resp : tv::ApiResponse{};
  }

  static Json json(const tv::ApiResponse& r) { return base::json::parse(r.body).value_or(Json()); }

  // curl's status code of a plain transfer to a signed URL; the reply body
  // goes to `save_to` when given.
  static int transfer(const std::string& method, const std::string& url,
                      const std::optional<fs::path>& upload = std::nullopt,
                      const std::optional<fs::path>& save_to = std::nullopt) {
    base::RunOptions o;
    o.argv = {"curl", "-sS", "-X", method, "-w", "%{http_code}", "-H", "Expect:", "-o",
              save_to ? save_to->string() : "/dev/null"};
    if (upload) o.argv.insert(o.argv.end(), {"--upload-file", upload->string()});
    o.argv.push_back(url);
    auto r = base::run(o);
    EXPECT_TRUE(r && r->success()) << (r ? r->err : r.error().chain());
    return r ? static_cast<int>(base::parse_int(r->out).value_or(0)) : 0;
  }

  Json sign() { return json(call("POST", "/api/transcribe/sign-upload", Json{{"ext", "m4a"}})); }

  // Uploads a file and starts a job on it; the job id.
  std::string start(const fs::path& file, const Json& options, Json* signed_out = nullptr) {
    Json s = sign();
    EXPECT_EQ(transfer("PUT", s["put_url"], file), 200);
    Json body = options;
    body["audio_url"] = s["get_url"];
    auto resp = call("POST", "/api/transcribe/start", body);
    EXPECT_EQ(resp.status, 200) << resp.body;
    if (signed_out) *signed_out = s;
    return json(resp).value("id", "");
  }

  // Polls until the job leaves queued/processing (generous deadline). Each
  // look is a curl child; recognition takes seconds, so a look every 200 ms
  // costs little time and a quarter of the processes of a look every 50 ms.
  Json finished(const std::string& id) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    for (;;) {
      Json reply = json(call("GET", "/api/transcribe/status/" + id));
      const std::string status = reply.value("status", "");
      if (status != "queued" && status != "processing") return reply;
      if (std::chrono::steady_clock::now() > deadline) {
        ADD_FAILURE() << "job " << id << " still " << status;
        return reply;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  }

  LocalBackend backend_;
  Device device_;
};

TEST_F(TranscribeRoutes, SignedStorageKeepsTheBytesAndRefusesOtherSignatures) {
  Json s = sign();
  EXPECT_EQ(s["content_type"], "audio/mp4");
  const std::string key = s["key"];
  EXPECT_TRUE(key.starts_with("audio/") && key.ends_with(".m4a")) << key;

  const std::string put = s["put_url"], get = s["get_url"];
  EXPECT_EQ(transfer("PUT", get, fixtures().speech()), 403);  // a GET signature cannot store
  EXPECT_EQ(transfer("PUT", put + "0", fixtures().speech()), 403);
  EXPECT_EQ(transfer("GET", get), 404);  // signed, but nothing stored yet
  EXPECT_EQ(transfer("PUT", put, fixtures().speech()), 200);

  testsupport::TempDir out;
  EXPECT_EQ(transfer("GET", get, std::nullopt, out.path() / "back.m4a"), 200);
  EXPECT_TRUE(testsupport::read_text(out.path() / "back.m4a") ==
              testsupport::read_text(fixtures().speech()));
  EXPECT_EQ(transfer("GET", put), 403);
  // A signature for another key does not open this one.
  Json other = sign();
  const std::string other_sig = std::string(other["get_url"]).substr(std::string(other["get_url"]).find('?'));
  EXPECT_EQ(transfer("GET", get.substr(0, get.find('?')) + other_sig), 403);
  // An upload carries no device headers, so none is logged for it.
  for (const auto& r : backend_.requests_to("/storage/" + key))
    EXPECT_FALSE(r.header("Authorization").has_value());
}

TEST_F(TranscribeRoutes, UploadsOverFourGibibytesAreRefusedBeforeTheyAreStored) {
  Json s = sign();
  base::RunOptions o;
  o.argv = {"curl", "-sS", "-X", "PUT", "-o", "/dev/null", "-w", "%{http_code}", "-H",
            "Content-Length: 4294967297", "-H", "Expect:", "--data-binary", "x", s["put_url"]};
  auto r = base::run(o);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->out, "413");
  EXPECT_EQ(transfer("GET", s["get_url"]), 404);
}

TEST_F(TranscribeRoutes, CallsWithoutTheDeviceAreRefusedAndChangeNothing) {
  Json s = sign();
  ASSERT_EQ(transfer("PUT", s["put_url"], fixtures().speech()), 200);
  const std::vector<Device> strangers = {{"", device_.hw}, {device_.token, "other-hw"},
                                         {"dev_wrong", device_.hw}};
  for (const auto& who : strangers) {
    EXPECT_EQ(call("POST", "/api/transcribe/sign-upload", Json{{"ext", "m4a"}}, who).status, 401);
    EXPECT_EQ(call("POST", "/api/transcribe/cleanup", Json{{"key", s["key"]}}, who).status, 401);
    EXPECT_EQ(call("POST", "/api/transcribe/start", Json{{"audio_url", s["get_url"]}}, who).status,
              401);
    EXPECT_EQ(call("GET", "/api/transcribe/status/x", std::nullopt, who).status, 401);
  }
  EXPECT_EQ(transfer("GET", s["get_url"]), 200);  // the refused cleanup removed nothing
}

TEST_F(TranscribeRoutes, UnknownAudioUrlsAndIdsAreRefused) {
  Json s = sign();  // signed but never uploaded
  for (const std::string& url :
       {std::string(s["get_url"]), std::string(s["put_url"]), backend_.url() + "/storage/x",
        std::string("file:///etc/passwd"), std::string("")}) {
    EXPECT_EQ(call("POST", "/api/transcribe/start", Json{{"audio_url", url}}).status, 400) << url;
  }
  EXPECT_EQ(call("GET", "/api/transcribe/status/nope").status, 404);
  EXPECT_EQ(call("GET", "/api/transcribe/paragraphs/nope").status, 404);
  EXPECT_EQ(call("POST", "/api/transcribe/cleanup", Json{{"key", "../../state.json"}}).status, 400);
}

TEST_F(TranscribeRoutes, SpeechIsRecognisedAndStaysServedAfterTheCleanup) {
  Json s;
  const std::string id = start(fixtures().speech(), Json{{"language_detection", true},
                                                       {"language_confidence_threshold", 0.1}},
                               &s);
  Json reply = finished(id);
  ASSERT_EQ(reply["status"], "completed") << reply.dump();
  EXPECT_EQ(reply["language_code"], "en");
  EXPECT_GE(reply["audio_duration"].get<double>(), 3.0);

  std::vector<std::string> heard;
  std::int64_t previous = -1;
  for (const auto& w : reply["words"]) {
    heard.push_back(w["text"]);
    EXPECT_EQ(w["speaker"], "A");
    EXPECT_TRUE(w["start"].is_number_integer());
    EXPECT_GE(w["start"].get<std::int64_t>(), previous);
    EXPECT_LT(w["start"].get<std::int64_t>(), w["end"].get<std::int64_t>());
    EXPECT_GE(w["confidence"].get<double>(), 0.0);
    EXPECT_LE(w["confidence"].get<double>(), 1.0);
    EXPECT_EQ(w["text"].get<std::string>().find('('), std::string::npos);  // no "(2)" marks
    previous = w["start"];
  }
  const auto expected = testsupport::split_words(kSpoken);
  EXPECT_GE(testsupport::words_heard_in_order(expected, heard) * 2, expected.size())
      << reply["text"];
  ASSERT_FALSE(heard.empty());
  EXPECT_GE(reply["words"][0]["start"].get<std::int64_t>(), 900);  // after the leading silence
  EXPECT_LE(reply["words"].back()["end"].get<std::int64_t>(),
            static_cast<std::int64_t>(reply["audio_duration"].get<double>() * 1000) + 1000);
  ASSERT_FALSE(reply["utterances"].empty());
  EXPECT_EQ(reply["utterances"][0]["speaker"], "A");
  // Written as sentences: a capital first, a mark last, times as heard.
  const std::string first = reply["words"][0]["text"], last = reply["words"].back()["text"];
  EXPECT_TRUE(std::isupper(static_cast<unsigned char>(first[0]))) << reply["text"];
  EXPECT_TRUE(last.ends_with('.') || last.ends_with('?')) << reply["text"];
  // A full stop only where a sentence ends: the next word opens one.
  for (std::size_t i = 0; i + 1 < reply["words"].size(); ++i) {
    const std::string word = reply["words"][i]["text"], next = reply["words"][i + 1]["text"];
    if (word.ends_with('.')) {
      EXPECT_TRUE(std::isupper(static_cast<unsigned char>(next[0]))) << reply["text"];
    }
  }
  for (const auto& u : reply["utterances"]) {
    const std::string end_word = u["words"].back()["text"];
    EXPECT_TRUE(end_word.ends_with('.') || end_word.ends_with('?')) << u.dump();  // whole sentences
  }

  // The same audio gives the same words, however the decoder's pipe splits it.
  EXPECT_EQ(finished(start(fixtures().speech(), Json{{"language_code", "en"}}))["words"], reply["words"]);

  EXPECT_EQ(json(call("POST", "/api/transcribe/cleanup", Json{{"key", s["key"]}}))["deleted"], true);
  EXPECT_EQ(transfer("GET", s["get_url"]), 404);
  EXPECT_EQ(json(call("GET", "/api/transcribe/status/" + id))["status"], "completed");
  auto paragraphs = call("GET", "/api/transcribe/paragraphs/" + id);
  EXPECT_EQ(paragraphs.status, 200);
  EXPECT_EQ(json(paragraphs)["paragraphs"], reply["utterances"]);
}

TEST_F(TranscribeRoutes, OnlyEnglishIsSpokenAndSilenceNeedsALanguage) {
  struct Case {
    fs::path file;
    Json options;
    std::string status;
    std::string error_part;
  };
  const std::vector<Case> cases = {
      {fixtures().speech(), {{"language_code", "fr"}}, "error", "no speech model for language 'fr'"},
      {fixtures().speech(), {{"language_code", "pt_BR"}}, "error", "no speech model for language 'pt_BR'"},
      {fixtures().quiet(), {{"language_detection", true}}, "error", "confidence threshold"},
      {fixtures().quiet(), {{"language_code", "EN-us"}}, "completed", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.options.dump());
    Json s;
    Json reply = finished(start(c.file, c.options, &s));
    EXPECT_EQ(reply["status"], c.status);
    if (c.status == "error") {
      EXPECT_NE(reply.value("error", "").find(c.error_part), std::string::npos) << reply.dump();
      EXPECT_EQ(transfer("GET", s["get_url"]), 200);  // a failed job leaves the audio
    } else {
      EXPECT_EQ(reply["words"], Json::array());
      EXPECT_EQ(reply["language_code"], "EN-us");
    }
  }
}

TEST_F(TranscribeRoutes, AStopDoesNotWaitForTheRecordingInProgress) {
  const std::string id = start(fixtures().long_tone(), Json{{"language_code", "en"}});
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (json(call("GET", "/api/transcribe/status/" + id)).value("status", "") == "queued" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(json(call("GET", "/api/transcribe/status/" + id)).value("status", ""), "processing");
  // Callers give a stop ten seconds before they kill (an idle connection of
  // theirs may hold it five); recognising the whole recording would take
  // minutes. The bound leaves room for a loaded machine between the two.
  EXPECT_TRUE(backend_.terminate_within(20000));
}

// The client removes its upload when the import is cancelled; recognising it
// on would keep every core busy for nothing.
TEST_F(TranscribeRoutes, RemovingTheAudioStopsItsJobAtOnce) {
  Json s;
  const std::string id = start(fixtures().long_tone(), Json{{"language_code", "en"}}, &s);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (json(call("GET", "/api/transcribe/status/" + id)).value("status", "") == "queued" &&
         std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  EXPECT_EQ(json(call("POST", "/api/transcribe/cleanup", Json{{"key", s["key"]}}))["deleted"], true);
  // Well before the half hour of sound could be recognised.
  const Json reply = finished(id);
  EXPECT_EQ(reply["status"], "error");
  // Removed before the job opened it, the audio is simply gone.
  const std::string error = reply.value("error", "");
  EXPECT_TRUE(error == "transcription cancelled: the uploaded audio was removed" ||
              error == "the uploaded audio is gone")
      << error;
}

TEST_F(TranscribeRoutes, UploadsThatDoNotDecodeEndInAnErrorAndTheBackendKeepsServing) {
  const fs::path dir = fixtures().dir();
  testsupport::write_text(dir / "empty.m4a", "");
  testsupport::write_text(dir / "text.m4a", "this is not audio at all\n");
  testsupport::make_test_image(dir / "image.png", 32, 32);
  const std::string whole = testsupport::read_text(fixtures().speech());
  testsupport::write_text(dir / "cut.m4a", whole.substr(0, whole.size() / 3));
  for (const char* name : {"empty.m4a", "text.m4a", "image.png", "cut.m4a"}) {
    SCOPED_TRACE(name);
    Json reply = finished(start(dir / name, Json{{"language_code", "en"}}));
    EXPECT_EQ(reply["status"], "error") << reply.dump();
    EXPECT_FALSE(reply.value("error", "").empty());
  }
  EXPECT_EQ(sign()["content_type"], "audio/mp4");
}

}  // namespace
