/*
 * Carries audio to a transcription service through the backend by running curl as a child process.
 * Each request takes one path: a function fills a CurlRequest, run_call runs it and splits the
 * output into body and status, and the function checks the status and, where it needs the reply,
 * parses the JSON. The calls feed one another: signing yields the put_url, get_url and key that
 * the upload, the start and the cleanup take, and the start yields the id for polling and
 * paragraphs. Errors are returned as values, worded from a Step.
 */
#include "media/transcribe/transcribe_client.h"

#include <algorithm>

#include "app/backend/backend_url.h"
#include "app/backend/curl_command.h"
#include "app/backend/device_identity.h"
#include "app/backend/online.h"
#include "app/backend/rest.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// The words of one step's failures.
struct Step {
  std::string launch;       // after "could not launch curl for "
  std::string curl_failed;  // before ": <stderr>"
  std::string http;         // before " returned HTTP <code>: <body>"
};

std::string reply_text(const Json& reply) {
  return reply_excerpt(base::json::to_compact(reply));
}

// Only plain web addresses: a put_url from a reply must not make curl read
// or write anything else (file://, scp://, ...).
std::vector<std::string> transfer_options() {
  // curl gives up when it cannot connect within 15 seconds or moves less than 1 byte per second
  // for 120 seconds. -sS hides the progress meter but keeps error messages on stderr, which
  // run_call reads.
  return {"-sS",           "--proto",           "=http,https", "--proto-redir",
          "=http,https",   "--connect-timeout", "15",          "--speed-limit",
          "1",             "--speed-time",      "120"};
}

std::vector<std::string> backend_options(std::string_view method) {
  auto opts = transfer_options();
  // -w prints the status on a line of its own after the body, the form split_curl_reply expects.
  // With -L, -X makes curl repeat the same method after a redirect instead of turning a POST into
  // a GET.
  opts.insert(opts.end(), {"-L", "-X", std::string(method), "-w", "\n%{http_code}"});
  return opts;
}

std::vector<std::string> with_json_type(std::vector<std::string> headers, const char* name) {
  headers.push_back(std::string(name) + ": application/json");
  return headers;
}

// Succeeds whenever curl itself does: without --fail a 404 or 500 is still a normal exit, so each
// caller must compare the code in the reply.
base::Result<CurlReply> run_call(const Step& step, const CurlRequest& request,
                                 const CancelFlag& cancel) {
  auto cmd = build_curl_command(request);
  if (!cmd) return cmd.error().wrap("could not launch curl for " + step.launch);
  base::RunOptions opts;
  opts.argv = cmd->argv;
  opts.stdin_data = cmd->config;
  opts.cancel = cancel.get();
  auto run = base::run(opts);
  if (!run) return run.error().wrap("could not launch curl for " + step.launch);
  // Comes before the success test, so that a killed curl is neither reported as a transfer error
  // nor taken as a sign of being offline.
  if (run->cancelled) return base::Error("transcription cancelled");
  const std::string err(base::text::trim(base::text::lossy_utf8(run->err)));
  if (!run->success()) {
    if (is_offline_error(err)) mark_offline();
    return base::Error(fmt::format("{}: {}", step.curl_failed, err));
  }
  // An HTTP error status counts as online too, since a server answered.
  mark_online();
  return split_curl_reply(run->out);
}

base::Error http_error(const Step& step, const CurlReply& reply) {
  return base::Error(fmt::format("{} returned HTTP {}: {}", step.http, reply.code, reply_excerpt(reply.body)));
}

base::Result<Json> parse_reply(const CurlReply& reply, std::string_view what) {
  auto parsed = base::json::parse(reply.body);
  if (!parsed) return parsed.error().wrap(fmt::format("{}: {}", what, reply_excerpt(reply.body)));
  return std::move(parsed).value();
}

// A missing key, a value of another type and a reply that is no object give nullopt, so {"id": 5}
// reads as having no id; an empty string counts as present.
std::optional<std::string> string_member(const Json& obj, const char* key) {
  if (!obj.is_object()) return std::nullopt;
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

CurlRequest get_request(const std::string& url, const TranscribeRequestContext& ctx) {
  CurlRequest req;
  req.options = transfer_options();
  req.options.insert(req.options.end(), {"-L", "-w", "\n%{http_code}"});
  req.headers = transcribe_request_headers(ctx);
  req.url = url;
  return req;
}

Step backend_step(std::string_view name, std::string_view address) {
  return {std::string(name), fmt::format("curl {} failed", name),
          fmt::format("{} {}", name, address)};
}

}  // namespace

TranscribeRequestContext transcribe_request_context(CancelFlag cancel) {
  TranscribeRequestContext ctx;
  ctx.hardware_uuid = read_hardware_uuid().value_or("");
  ctx.computer_name = read_computer_name();
  // The token is read once, so a sign-in or sign-out during the job does not change the calls made
  // with this context.
  if (auto session = load_session()) ctx.device_token = session->device_token;
  ctx.cancel = std::move(cancel);
  return ctx;
}

std::vector<std::string> transcribe_request_headers(const TranscribeRequestContext& ctx) {
  std::vector<std::string> headers;
  if (ctx.device_token) headers.push_back("Authorization: Bearer " + *ctx.device_token);
  headers.push_back("X-Device-UUID: " + ctx.hardware_uuid);
  headers.push_back("X-Computer-Name: " + ctx.computer_name);
  return headers;
}

std::string transcribe_api_url(const TranscribeEndpoint& endpoint) {
  using Kind = TranscribeEndpoint::Kind;
  switch (endpoint.kind) {
    case Kind::SignUpload: return backend_endpoint("/api/transcribe/sign-upload");
    case Kind::Cleanup: return backend_endpoint("/api/transcribe/cleanup");
    case Kind::Start: return backend_endpoint("/api/transcribe/start");
    case Kind::Status: return backend_endpoint("/api/transcribe/status/" + endpoint.transcript_id);
    case Kind::Paragraphs:
      return backend_endpoint("/api/transcribe/paragraphs/" + endpoint.transcript_id);
  }
  return backend_base_url();
}

// Cuts at the last line feed because the body may hold some itself: "a\nb\n200" gives body "a\nb"
// and code "200". Output without a line feed becomes the body with an empty code, which the
// callers here treat as an HTTP error.
CurlReply split_curl_reply(std::string_view out) {
  std::string text = base::text::lossy_utf8(out);
  const auto nl = text.rfind('\n');
  if (nl == std::string::npos) return {std::move(text), ""};
  CurlReply reply;
  reply.code = std::string(base::text::trim(std::string_view(text).substr(nl + 1)));
  text.resize(nl);
  reply.body = std::move(text);
  return reply;
}

// An estimate from time alone: 0 ms gives 0.4, 15,000 ms gives 0.4 + 0.5 * 0.5 = 0.65, and from
// 30,000 ms on it stays at 0.9. Negative times count as 0.
double poll_progress(std::int64_t elapsed_ms) {
  const double secs = std::max<std::int64_t>(0, elapsed_ms) / 1000.0;
  return 0.4 + 0.5 * std::min(1.0, secs / 30.0);
}

// Recognises the failure by its wording, which poll_transcription passes on from the reply's
// "error" member, so that text must stay in the message. Only ASCII letters are lowered, whatever
// the locale.
bool is_language_detection_error(const base::Error& error) {
  std::string text = error.message();
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : static_cast<char>(c);
  });
  return text.find("confidence threshold") != std::string::npos ||
         text.find("language confidence") != std::string::npos;
}

base::Result<SignedUpload> sign_audio_upload(const fs::path& audio,
                                             const TranscribeRequestContext& ctx) {
  std::string ext = audio.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // "talk.m4a" gives "m4a"; a name with no extension or ending in a bare dot falls back to it, as
  // do bytes that are not UTF-8, which JSON text cannot carry.
  if (ext.empty() || !base::text::is_valid_utf8(ext)) ext = "m4a";
  const std::string url = transcribe_api_url(TranscribeEndpoint::sign_upload());
  const Step step = backend_step("sign-upload", url);

  CurlRequest req;
  req.options = backend_options("POST");
  req.headers = with_json_type(transcribe_request_headers(ctx), "Content-Type");
  req.body = base::json::to_compact(Json{{"ext", ext}});
  req.url = url;
  auto reply = run_call(step, req, ctx.cancel);
  if (!reply) return reply.error();
  if (reply->code != "200") return http_error(step, *reply);
  auto parsed = parse_reply(*reply, "parse sign-upload response");
  if (!parsed) return parsed.error();

  SignedUpload upload;
  // These three are required, and the first one missing ends the function with its name in the
  // error; content_type below has a default instead.
  for (auto [key, out] : {std::pair{"put_url", &upload.put_url},
                          std::pair{"get_url", &upload.get_url}, std::pair{"key", &upload.key}}) {
    auto value = string_member(*parsed, key);
    if (!value) return base::Error(fmt::format("sign-upload missing {}: {}", key, reply_text(*parsed)));
    *out = std::move(*value);
  }
  upload.content_type = string_member(*parsed, "content_type").value_or("application/octet-stream");
  auto headers = handed_out_headers(*parsed);
  if (!headers) return base::Error(fmt::format("sign-upload {}: {}", headers.error().chain(), reply_text(*parsed)));
  upload.headers = std::move(*headers);
  return upload;
}

base::Status put_audio_to_storage(const fs::path& audio, const SignedUpload& upload,
                                  const CancelFlag& cancel) {
  const Step step{"wasabi PUT", "wasabi PUT curl failed", "wasabi PUT"};
  CurlRequest req;
  // Without -L a redirect comes back as its 3xx code and fails the status check below.
  req.options = transfer_options();
  // Streamed from the file rather than loaded whole: hours of audio.
  req.options.insert(req.options.end(),
                     {"-X", "PUT", "-w", "\n%{http_code}", "--upload-file", audio.string()});
  // "Expect:" keeps curl from pausing for a 100-continue on large bodies.
  req.headers = signed_put_header_lines(upload.headers, upload.content_type);
  req.headers.push_back("Expect:");
  req.url = upload.put_url;
  auto reply = run_call(step, req, cancel);
  if (!reply) return reply.error();
  if (reply->code != "200" && reply->code != "204") return http_error(step, *reply);
  return base::ok_status();
}

base::Result<std::string> start_transcription_request(std::string_view audio_url,
                                                      const TranscribeRequestContext& ctx,
                                                      std::optional<std::string_view> language) {
  // Keys in ascending order (an object's keys are kept sorted).
  Json body = {{"audio_url", std::string(audio_url)},
               {"speaker_labels", true},
               {"speech_model", "universal"}};
  // The branches exclude each other: a given language is sent as a code, otherwise detection is
  // asked for together with its confidence threshold.
  if (language) {
    body["language_code"] = std::string(*language);
  } else {
    body["language_detection"] = true;
    body["language_confidence_threshold"] = 0.1;
  }
  const std::string url = transcribe_api_url(TranscribeEndpoint::start());
  const Step step = backend_step("transcript request", url);
  CurlRequest req;
  req.options = backend_options("POST");
  req.headers = with_json_type(transcribe_request_headers(ctx), "content-type");
  req.body = base::json::to_compact(body);
  req.url = url;
  auto reply = run_call(step, req, ctx.cancel);
  if (!reply) return reply.error();
  if (reply->code != "200") return http_error(step, *reply);
  auto parsed = parse_reply(
      *reply, fmt::format("parse transcript request response (HTTP {})", reply->code));
  if (!parsed) return parsed.error();
  auto id = string_member(*parsed, "id");
  if (!id) return base::Error("transcript request missing id: " + reply_text(*parsed));
  return *id;
}

// Asks at once, then again after each pause. A failed request, a code other than 200 or a reply
// that does not parse ends the polling; a status that is missing or unknown counts as still
// running.
base::Result<Json> poll_transcription(std::string_view transcript_id,
                                      const TranscribeRequestContext& ctx,
                                      const ProgressReporter& report) {
  const std::string url = transcribe_api_url(TranscribeEndpoint::status(std::string(transcript_id)));
  const Step step = backend_step("poll", url);
  base::Clock& clock = base::clock();
  const std::int64_t started = clock.mono_ms();
  for (;;) {
    // Catches a cancel raised during the pause below, which is not given the flag: it may be
    // noticed about three seconds late, but before another curl starts.
    if (ctx.cancel && ctx.cancel->load()) return base::Error("transcription cancelled");
    auto reply = run_call(step, get_request(url, ctx), ctx.cancel);
    if (!reply) return reply.error();
    if (reply->code != "200") return http_error(step, *reply);
    auto parsed = parse_reply(*reply, fmt::format("parse poll response (HTTP {})", reply->code));
    if (!parsed) return parsed.error();

    const auto status = string_member(*parsed, "status");
    if (status == "completed") return std::move(parsed).value();
    if (status == "error") {
      return base::Error("AssemblyAI transcription error: " +
                         string_member(*parsed, "error").value_or("unknown"));
    }
    // Measured after the reply has been looked at, so a job found complete is returned even when
    // past the limit of 21,600,000 ms.
    const std::int64_t elapsed = clock.mono_ms() - started;
    // A job the service never finishes must not hold the import forever;
    // its stage stays pending, so the next launch tries again.
    if (elapsed >= kPollLimitMs) return base::Error("transcription timed out");
    if (report) report(poll_progress(elapsed));
    clock.sleep_ms(kPollIntervalMs);
  }
}

base::Result<std::pair<std::string, Json>> start_and_poll_transcription(
    std::string_view audio_url, const TranscribeRequestContext& ctx,
    std::optional<std::string_view> language, const ProgressReporter& report) {
  auto id = start_transcription_request(audio_url, ctx, language);
  if (!id) return id.error();
  base::diag("transcribe", "transcript id={} (language={})", *id,
             language ? std::string(*language) : std::string("auto"));
  auto reply = poll_transcription(*id, ctx, report);
  if (!reply) return reply.error();
  // The id is moved out only now because polling worked on a view of it.
  return std::pair{std::move(*id), std::move(reply).value()};
}

base::Result<Json> fetch_transcript_paragraphs(std::string_view transcript_id,
                                               const TranscribeRequestContext& ctx) {
  const std::string url =
      transcribe_api_url(TranscribeEndpoint::paragraphs(std::string(transcript_id)));
  const Step step = backend_step("paragraphs", url);
  auto reply = run_call(step, get_request(url, ctx), ctx.cancel);
  if (!reply) return reply.error();
  if (reply->code != "200") return http_error(step, *reply);
  return parse_reply(*reply, fmt::format("parse paragraphs response (HTTP {})", reply->code));
}

// Obeys ctx.cancel like the other calls, so a flag already raised would cut the request off; a
// caller cleaning up after a cancel must pass a context whose cancel is null.
base::Status delete_uploaded_audio(std::string_view key, const TranscribeRequestContext& ctx) {
  const Step step{"cleanup", "curl cleanup failed", "cleanup"};
  CurlRequest req;
  req.options = backend_options("POST");
  req.headers = with_json_type(transcribe_request_headers(ctx), "Content-Type");
  req.body = base::json::to_compact(Json{{"key", std::string(key)}});
  req.url = transcribe_api_url(TranscribeEndpoint::cleanup());
  auto reply = run_call(step, req, ctx.cancel);
  if (!reply) return reply.error();
  if (reply->code != "200") return http_error(step, *reply);
  return base::ok_status();
}

}  // namespace tv
