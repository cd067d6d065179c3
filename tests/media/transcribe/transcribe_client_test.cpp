// The transcription client against the local backend through real curl
// children: the reply split, headers, status codes, the poll's progress on an
// injected clock, and the audio extraction with real and killed ffmpeg.

#include "media/transcribe/transcribe_client.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/process.h"
#include "media/media_fixtures.h"
#include "media/transcribe/audio_extract.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;
using backend_test::LocalBackend;

// The reply is cut at its last newline. Just one newline goes, so "body\n\n201" keeps a newline in
// the body; text ending in a newline gives an empty code, and " 404 " stays in the body. Without a
// newline everything is body.
TEST(SplitCurlReply, TheLastLineIsTheStatus) {
  struct Case {
    std::string out, body, code;
  } cases[] = {
      {"{\"a\":1}\n200", "{\"a\":1}", "200"},
      {"line one\nline two\n 404 \n", "line one\nline two\n 404 ", ""},
      {"body\n\n201", "body\n", "201"},
      {"no status line at all", "no status line at all", ""},
      {"", "", ""},
      {"\n204", "", "204"},
  };
  for (const auto& c : cases) {
    const CurlReply r = split_curl_reply(c.out);
    EXPECT_EQ(r.body, c.body) << c.out;
    EXPECT_EQ(r.code, c.code) << c.out;
  }
}

TEST(TranscribeHeaders, TokenFirstAndOnlyWhenSignedIn) {
  TranscribeRequestContext ctx{"hw-1", "Desk", std::string("tok"), nullptr};
  EXPECT_EQ(transcribe_request_headers(ctx),
            (std::vector<std::string>{"Authorization: Bearer tok", "X-Device-UUID: hw-1",
                                      "X-Computer-Name: Desk"}));
  // With no token the header is left out altogether, not sent with an empty bearer value.
  ctx.device_token.reset();
  EXPECT_EQ(transcribe_request_headers(ctx),
            (std::vector<std::string>{"X-Device-UUID: hw-1", "X-Computer-Name: Desk"}));
}

TEST(LanguageDetectionError, MatchesEitherPhraseInAnyCase) {
  // The last two rows hold one of the words alone, which must not pass for a detection failure.
  const std::pair<const char*, bool> cases[] = {
      {"AssemblyAI transcription error: below the Confidence Threshold", true},
      {"LANGUAGE CONFIDENCE too low", true},
      {"AssemblyAI transcription error: no speech model for language 'fr'", false},
      {"confidence", false},
  };
  for (auto [text, expected] : cases)
    EXPECT_EQ(is_language_detection_error(base::Error(text)), expected) << text;
}

// Sleeps advance the monotonic time by the next scripted step (the last one
// repeats) and return at once.
class SteppingClock final : public base::Clock {
 public:
  explicit SteppingClock(std::vector<std::int64_t> steps) : steps_(std::move(steps)) {}
  // Wall time is built on mono_ms, so both clocks move together. It takes no lock itself: mono_ms
  // does, and std::mutex must not be locked twice by one thread.
  std::int64_t now_unix_ms() override { return 1'700'000'000'000 + mono_ms(); }
  std::int64_t mono_ms() override {
    std::lock_guard lock(mu_);
    return mono_;
  }
  // The requested length is ignored, so the test alone decides how far time moves.
  void sleep_ms(std::int64_t) override {
    std::lock_guard lock(mu_);
    // With steps 15000 and 30000 the sleeps add 15000, 30000, 30000 and so on. The list must not
    // be empty, since size() - 1 would wrap around.
    mono_ += steps_[std::min(next_++, steps_.size() - 1)];
  }

 private:
  // Guards mono_ and next_; steps_ does not change after construction.
  std::mutex mu_;
  std::vector<std::int64_t> steps_;
  std::size_t next_ = 0;
  std::int64_t mono_ = 0;
};

// Puts a clock in use for a scope and unsets it at the end. The clock is not owned and has to be
// declared before the scope, so that it is destroyed after it.
class ClockScope {
 public:
  explicit ClockScope(base::Clock* c) { base::set_clock(c); }
  ~ClockScope() { base::set_clock(nullptr); }
};

class TranscribeClient : public ::testing::Test {
 protected:
  // The order matters: the context takes its token from the session that signing in leaves behind.
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
    ctx_ = transcribe_request_context();
  }

  // Serves the job t1, so a test that starts a job itself has to script that id in the start
  // reply. Scripted replies are used in turn, times being how often one repeats.
  void script_status(const Json& body, int times = 1) {
    backend_.script("GET", "/api/transcribe/status/t1", {200, body.dump(), 0, false, times});
  }

  // Declared first, so that the temporary home is in place before the rest is built and goes last.
  testsupport::TempHome home_;
  LocalBackend backend_;
  TranscribeRequestContext ctx_;
};

TEST_F(TranscribeClient, SignUploadStoreAndCleanupCarryTheRightHeaders) {
  testsupport::TempDir dir;
  const fs::path audio = dir.path() / "clip-audio.m4a";
  testsupport::write_text(audio, "pretend audio bytes");
  auto signed_upload = sign_audio_upload(audio, ctx_);
  ASSERT_TRUE(signed_upload.ok()) << signed_upload.error().chain();
  EXPECT_EQ(signed_upload->content_type, "audio/mp4");
  ASSERT_TRUE(put_audio_to_storage(audio, *signed_upload).ok());
  base::RunOptions get;
  // Fetched by a plain curl with no headers added, which shows that the signed URL is enough and
  // that the bytes arrived whole.
  get.argv = {"curl", "-sS", "--fail", signed_upload->get_url};
  auto stored = base::run(get);
  ASSERT_TRUE(stored && stored->success());
  EXPECT_EQ(stored->out, "pretend audio bytes");
  ASSERT_TRUE(delete_uploaded_audio(signed_upload->key, ctx_).ok());

  auto sign = backend_.requests_to("/api/transcribe/sign-upload");
  ASSERT_EQ(sign.size(), 1u);
  EXPECT_EQ(sign[0].header("Authorization"), "Bearer " + *ctx_.device_token);
  EXPECT_EQ(sign[0].header("X-Device-UUID"), ctx_.hardware_uuid);
  EXPECT_EQ(sign[0].header("X-Computer-Name"), ctx_.computer_name);
  // The body holds the extension without its dot and nothing else; the file's name and content
  // stay out of the signing call.
  EXPECT_EQ(*base::json::parse(sign[0].body), (Json{{"ext", "m4a"}}));
  // The store is reached with the signed URL alone.
  bool saw_put = false;
  // saw_put keeps the loop from passing without having met an upload.
  for (const auto& r : backend_.requests()) {
    if (r.method != "PUT") continue;
    saw_put = true;
    EXPECT_FALSE(r.header("Authorization"));
    EXPECT_FALSE(r.header("X-Device-UUID"));
    EXPECT_FALSE(r.header("X-Computer-Name"));
    EXPECT_EQ(r.header("Content-Type"), "audio/mp4");
  }
  EXPECT_TRUE(saw_put);
}

TEST_F(TranscribeClient, OnlyTheListedStatusCodesSucceed) {
  testsupport::TempDir dir;
  const fs::path audio = dir.path() / "a-audio.m4a";
  testsupport::write_text(audio, "x");
  const std::string sign_url = transcribe_api_url(TranscribeEndpoint::sign_upload());
  // A 201 is refused even though it is a 2xx code and its body is JSON.
  backend_.script("POST", "/api/transcribe/sign-upload", {201, R"({"put_url":"x"})"});
  auto created = sign_audio_upload(audio, ctx_);
  ASSERT_FALSE(created.ok());
  EXPECT_EQ(created.error().message(),
            "sign-upload " + sign_url + R"( returned HTTP 201: {"put_url":"x"})");

  backend_.script("POST", "/api/transcribe/sign-upload", {200, R"({"put_url":"p","key":"k"})"});
  auto missing = sign_audio_upload(audio, ctx_);
  ASSERT_FALSE(missing.ok());
  // The reply is quoted after parsing, so its keys appear sorted, key before put_url, not in the
  // order sent.
  EXPECT_EQ(missing.error().message(), R"(sign-upload missing get_url: {"key":"k","put_url":"p"})");

  backend_.script("POST", "/api/transcribe/start", {200, "not json"});
  auto garbled = start_transcription_request("http://x/a", ctx_, std::nullopt);
  ASSERT_FALSE(garbled.ok());
  EXPECT_EQ(garbled.error().message(), "parse transcript request response (HTTP 200): not json");

  // The store accepts 204 as well; 201 is not among its codes either.
  SignedUpload upload{backend_.url() + "/_nowhere", "", "k", "audio/mp4", {}};
  backend_.script("PUT", "/_nowhere", {204, ""});
  EXPECT_TRUE(put_audio_to_storage(audio, upload).ok());
  backend_.script("PUT", "/_nowhere", {201, "made"});
  auto put = put_audio_to_storage(audio, upload);
  ASSERT_FALSE(put.ok());
  EXPECT_EQ(put.error().message(), "wasabi PUT returned HTTP 201: made");
}

TEST_F(TranscribeClient, SignedOutCallsCarryOnlyTheDeviceHeadersAndAreRefused) {
  // Removing the session file signs out. ctx_ was made before that and still holds a token, so a
  // fresh context is needed.
  fs::remove(*session_file_path());
  const auto ctx = transcribe_request_context();
  EXPECT_FALSE(ctx.device_token);
  auto reply = start_transcription_request("http://x/a", ctx, std::string("en"));
  ASSERT_FALSE(reply.ok());
  EXPECT_NE(reply.error().message().find("returned HTTP 401"), std::string::npos)
      << reply.error().message();
  auto seen = backend_.requests_to("/api/transcribe/start");
  ASSERT_EQ(seen.size(), 1u);
  // The request was still sent, without the header; the refusal comes from the backend.
  EXPECT_FALSE(seen[0].header("Authorization"));
  EXPECT_EQ(seen[0].header("X-Device-UUID"), ctx.hardware_uuid);
  // The body's keys in ascending order, the code unchanged.
  EXPECT_EQ(seen[0].body,
            R"({"audio_url":"http://x/a","language_code":"en","speaker_labels":true,"speech_model":"universal"})");
}

TEST_F(TranscribeClient, PollingReportsProgressOnTheInjectedClockUntilDone) {
  SteppingClock clock({15'000, 30'000});
  ClockScope use(&clock);
  backend_.script("POST", "/api/transcribe/start", {200, R"({"id":"t1"})"});
  script_status({{"status", "queued"}});
  script_status(Json::array({1, 2}));  // not an object: polling goes on
  script_status({{"status", "processing"}});
  script_status({{"status", "completed"}, {"text", "hi"}});
  std::vector<double> seen;
  auto done = start_and_poll_transcription("http://x/a", ctx_, std::nullopt,
                                           [&](double f) { seen.push_back(f); });
  ASSERT_TRUE(done.ok()) << done.error().chain();
  // The result pairs the job's id with the final status reply.
  EXPECT_EQ(done->first, "t1");
  EXPECT_EQ(done->second["text"], "hi");
  // 0 s, 15 s, 45 s and 75 s after the start: 0.4, 0.65, then the ceiling.
  EXPECT_EQ(seen, (std::vector<double>{0.4, 0.65, 0.9}));
  auto start = backend_.requests_to("/api/transcribe/start");
  ASSERT_EQ(start.size(), 1u);
  // No language was given, so detection is asked for with a threshold; with one, as in the
  // signed-out test, language_code stands in their place.
  EXPECT_EQ(start[0].body,
            R"({"audio_url":"http://x/a","language_confidence_threshold":0.1,"language_detection":true,"speaker_labels":true,"speech_model":"universal"})");
}

TEST_F(TranscribeClient, PollFailuresEndThePolling) {
  struct Case {
    std::vector<Json> replies;
    std::vector<std::int64_t> steps;
    std::string error;
  } cases[] = {
      {{{{"status", "error"}}}, {3000}, "AssemblyAI transcription error: unknown"},
      {{{{"status", "error"}, {"error", "bad audio"}}}, {3000},
       "AssemblyAI transcription error: bad audio"},
      // A job the service never finishes gives up after six hours.
      {{{{"status", "processing"}}}, {kPollLimitMs / 2}, "transcription timed out"},
  };
  for (const auto& c : cases) {
    // In the time-out row a sleep is half the limit, so two of them bring the clock to six hours,
    // well within the five scripted replies. An error status ends the polling without waiting for
    // that.
    SteppingClock clock(c.steps);
    ClockScope use(&clock);
    // Drops the replies the previous case left over, which would otherwise answer this one.
    backend_.reset();
    for (const auto& r : c.replies) script_status(r, 5);
    // An empty callback is allowed: progress is then simply not reported.
    auto reply = poll_transcription("t1", ctx_, {});
    ASSERT_FALSE(reply.ok());
    EXPECT_EQ(reply.error().message(), c.error);
  }
  backend_.reset();
  // Unlike the array in the test above, which is valid JSON and is polled past, text that does not
  // parse ends the polling at once.
  backend_.script("GET", "/api/transcribe/status/t1", {200, "{\"status\":"});
  auto torn = poll_transcription("t1", ctx_, {});
  ASSERT_FALSE(torn.ok());
  EXPECT_EQ(torn.error().message(), "parse poll response (HTTP 200): {\"status\":");

  // A runaway reply is quoted, not carried whole.
  backend_.script("GET", "/api/transcribe/status/t1", {200, std::string(60'000, 'x')});
  auto huge = poll_transcription("t1", ctx_, {});
  ASSERT_FALSE(huge.ok());
  // rfind with position 0 can match at the start alone, so this is a prefix test.
  EXPECT_EQ(huge.error().message().rfind("parse poll response (HTTP 200): xxxx", 0), 0u);
  EXPECT_LT(huge.error().message().size(), 2000u);
}

// The command lines themselves, from a recording curl: headers in order on
// standard input, a connect time-out and a stall limit on every transfer but
// no total limit, and a store upload with no device headers and no redirects.
TEST(TranscribeCurlCommands, LimitsAndHeadersOfEveryCall) {
  testsupport::TempHome home;
  testsupport::TempDir dir;
  const fs::path audio = dir.path() / "a-audio.m4a";
  testsupport::write_text(audio, "x");
  testsupport::FakeTools tools;
  const auto reply = [](std::string out) { return testsupport::FakeTools::Reply{std::move(out), "", 0}; };
  // Replies are handed out in the order of the calls: sign, upload, start, poll, paragraphs,
  // delete. The status line is a separate literal because \n in a raw string would stay two
  // characters.
  tools.add("curl", {reply(R"({"put_url":"http://127.0.0.1:9/p","get_url":"g","key":"k"})" "\n200"),
                     reply("\n204"), reply(R"({"id":"t1"})" "\n200"),
                     reply(R"({"status":"completed"})" "\n200"),
                     reply(R"({"paragraphs":[]})" "\n200"), reply("{}\n200")});
  const TranscribeRequestContext ctx{"hw-9", "Desk", std::string("tok"), nullptr};
  auto upload = sign_audio_upload(audio, ctx);
  ASSERT_TRUE(upload.ok()) << upload.error().chain();
  ASSERT_TRUE(put_audio_to_storage(audio, *upload).ok());
  ASSERT_TRUE(start_and_poll_transcription("g", ctx, std::nullopt, {}).ok());
  ASSERT_TRUE(fetch_transcript_paragraphs("t1", ctx).ok());
  ASSERT_TRUE(delete_uploaded_audio("k", ctx).ok());

  const auto calls = tools.calls("curl");
  // Six, as start_and_poll_transcription makes two calls: the start and a single poll that is
  // completed at once.
  ASSERT_EQ(calls.size(), 6u);
  for (std::size_t i = 0; i < calls.size(); ++i) {
    const auto& argv = calls[i].argv;
    const auto has = [&](const std::string& a) {
      return std::find(argv.begin(), argv.end(), a) != argv.end();
    };
    EXPECT_TRUE(has("--connect-timeout") && has("--speed-limit") && has("--speed-time")) << i;
    EXPECT_FALSE(has("--max-time") || has("-m")) << i;
    // The headers are looked for in the config on standard input, not among the arguments.
    const std::string& config = calls[i].stdin_data;
    // Call 1 is the upload to storage, which gets neither the token nor the device id.
    if (i == 1) {
      EXPECT_FALSE(has("-L")) << "the store upload follows no redirects";
      EXPECT_EQ(config.find("Authorization"), std::string::npos);
      EXPECT_EQ(config.find("X-Device-UUID"), std::string::npos);
      continue;
    }
    const auto auth = config.find("Authorization: Bearer tok");
    const auto device = config.find("X-Device-UUID: hw-9");
    const auto computer = config.find("X-Computer-Name: Desk");
    ASSERT_NE(auth, std::string::npos) << i;
    EXPECT_LT(auth, device) << i;
    EXPECT_LT(device, computer) << i;
  }
}

std::string audio_codec(const fs::path& file) {
  base::RunOptions o;
  o.argv = {"ffprobe", "-v",           "error",  "-select_streams",
            "a:0",     "-show_entries", "stream=codec_name", "-of",
            "csv=p=0", file.string()};
  auto r = base::run(o);
  // A failed probe gives an empty string, which matches no codec name; trim removes the newline
  // ffprobe prints.
  return r && r->success() ? std::string(base::text::trim(r->out)) : "";
}

TEST(AudioExtraction, CopiesAacAndReencodesVorbis) {
  testsupport::TempDir dir;
  const fs::path aac_video = media_fixtures::copy("v3.mp4", dir.path() / "v3.mp4");
  const fs::path vorbis_video = dir.path() / "talk.ogg";
  base::RunOptions make;
  // Made on the spot by the real ffmpeg: a second of sine tone as Vorbis, which the extraction
  // must turn into AAC.
  make.argv = {media_fixtures::real_ffmpeg(), "-nostdin", "-loglevel", "error", "-f", "lavfi",
               "-i", "sine=frequency=300:duration=1", "-c:a", "libvorbis", vorbis_video.string()};
  ASSERT_TRUE(base::run(make)->success());

  // A temporary left by a run killed with the whole program goes; another
  // hidden file of the same folder stays.
  testsupport::write_text(dir.path() / ".v3-audio.0123abcd.m4a", "half");
  // Shares the prefix with the leftover above but lacks the .m4a ending, so the clean-up has to
  // look at more than the prefix.
  testsupport::write_text(dir.path() / ".v3-audio.keep", "other");
  for (const auto& video : {aac_video, vorbis_video}) {
    const fs::path audio = transcription_audio_path(video);
    EXPECT_EQ(audio, dir.path() / (video.stem().string() + "-audio.m4a"));
    auto done = extract_transcription_audio(video, audio);
    ASSERT_TRUE(done.ok()) << done.error().chain();
    EXPECT_EQ(audio_codec(audio), "aac") << video;
  }
  // Nothing but the videos, their audio and the unrelated file.
  EXPECT_EQ(testsupport::snapshot_tree(dir.path()).size(), 5u);
  EXPECT_FALSE(fs::exists(dir.path() / ".v3-audio.0123abcd.m4a"));
}

TEST(AudioExtraction, AKilledOrFailedExtractionLeavesNoAudioBehind) {
  testsupport::TempDir dir;
  const fs::path video = media_fixtures::copy("v3.mp4", dir.path() / "v3.mp4");
  const fs::path audio = transcription_audio_path(video);
  testsupport::FakeTools tools;
  // Writes half a file where it was told to, then dies as a kill would end it.
  tools.add_script("ffmpeg", "for a; do out=$a; done; printf partial > \"$out\"; kill -9 $$");
  // Points the extraction at the scripted tool instead of the real ffmpeg.
  media_fixtures::ScopedEnv ffmpeg("TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string());

  auto failed = extract_transcription_audio(video, audio);
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error().message(), "ffmpeg audio extract failed");
  const auto calls = tools.calls("ffmpeg");
  // Two runs: after the first fails, a second is tried that re-encodes, naming the aac codec.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[1].argv[calls[1].argv.size() - 5], "aac");
  // The half-written output went to a hidden ".m4a" sibling that is gone.
  const std::string out = calls[0].argv.back();
  // Half a file thus does not appear under the final name while ffmpeg is still writing.
  EXPECT_EQ(fs::path(out).parent_path(), dir.path());
  EXPECT_EQ(fs::path(out).filename().string().front(), '.');
  EXPECT_EQ(fs::path(out).extension(), ".m4a");
  // The single entry is the video itself.
  EXPECT_EQ(testsupport::snapshot_tree(dir.path()).size(), 1u);
}

}  // namespace
}  // namespace tv
