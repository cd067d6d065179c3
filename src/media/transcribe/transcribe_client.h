#pragma once
// The backend calls that carry one video's sound to the transcription service
// and bring the transcript back: a signed upload URL, the upload itself, the
// start of a job, polling its status, its paragraphs and the removal of the
// uploaded audio. Each call is one curl child (headers, body and URL on its
// standard input) and blocks the calling thread; nothing is retried here.
//
// Transfers have a connect time-out and a stall limit but no total limit: an
// upload of hours of audio may take long, but a connection that stops moving
// ends. Polling ends after six hours ("transcription timed out").

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/backend/signed_put.h"
#include "base/error.h"
#include "base/json.h"
#include "media/jobs.h"

namespace tv {

// Built once per job and passed to every call.
struct TranscribeRequestContext {
  std::string hardware_uuid;               // "" when it cannot be read
  std::string computer_name;
  std::optional<std::string> device_token;  // absent when signed out
  CancelFlag cancel;                        // kills a running call when raised
};

TranscribeRequestContext transcribe_request_context(CancelFlag cancel = nullptr);

// "Authorization: Bearer <token>" (only with a token), "X-Device-UUID: ...",
// "X-Computer-Name: ...", in this order.
std::vector<std::string> transcribe_request_headers(const TranscribeRequestContext& ctx);

struct TranscribeEndpoint {
  enum class Kind { SignUpload, Cleanup, Start, Status, Paragraphs };
  Kind kind;
  std::string transcript_id;  // Status and Paragraphs only

  static TranscribeEndpoint sign_upload() { return {Kind::SignUpload, {}}; }
  static TranscribeEndpoint cleanup() { return {Kind::Cleanup, {}}; }
  static TranscribeEndpoint start() { return {Kind::Start, {}}; }
  static TranscribeEndpoint status(std::string id) { return {Kind::Status, std::move(id)}; }
  static TranscribeEndpoint paragraphs(std::string id) { return {Kind::Paragraphs, std::move(id)}; }
};

// The backend base URL followed by the endpoint's path (the id unchanged).
std::string transcribe_api_url(const TranscribeEndpoint& endpoint);

struct SignedUpload {
  std::string put_url;       // where the audio is stored
  std::string get_url;       // where the service reads it
  std::string key;           // the object, for the cleanup call
  std::string content_type;  // sent with the upload
  SignedPutHeaders headers;  // sent with it as given (the address is signed with them)
};

// A fraction of the whole job, 0..1.
using ProgressReporter = std::function<void(double)>;

inline constexpr std::int64_t kPollIntervalMs = 3'000;
inline constexpr std::int64_t kPollLimitMs = 6LL * 3600 * 1000;

base::Result<SignedUpload> sign_audio_upload(const std::filesystem::path& audio,
                                             const TranscribeRequestContext& ctx);
// A plain PUT of the file's bytes with the handed-out headers: no token, no
// device headers, no redirects.
base::Status put_audio_to_storage(const std::filesystem::path& audio, const SignedUpload& upload,
                                  const CancelFlag& cancel = nullptr);
// The transcript id. With a language the code is sent unchanged; without
// one the service detects it.
base::Result<std::string> start_transcription_request(std::string_view audio_url,
                                                      const TranscribeRequestContext& ctx,
                                                      std::optional<std::string_view> language);
// Polls every three seconds (on the process clock) until the job completes;
// reports 0.4 rising to 0.9 over the first 30 s.
base::Result<base::json::Json> poll_transcription(std::string_view transcript_id,
                                                  const TranscribeRequestContext& ctx,
                                                  const ProgressReporter& report);
base::Result<std::pair<std::string, base::json::Json>> start_and_poll_transcription(
    std::string_view audio_url, const TranscribeRequestContext& ctx,
    std::optional<std::string_view> language, const ProgressReporter& report);
base::Result<base::json::Json> fetch_transcript_paragraphs(std::string_view transcript_id,
                                                           const TranscribeRequestContext& ctx);
base::Status delete_uploaded_audio(std::string_view key, const TranscribeRequestContext& ctx);

// True for a failure of the service's language detection.
bool is_language_detection_error(const base::Error& error);

// --- pieces, exposed for tests ---

struct CurlReply {
  std::string body;
  std::string code;  // "" when curl's output had no status line
};
// Splits curl's output at its last line feed: body before, status after.
CurlReply split_curl_reply(std::string_view out);

// The progress of a poll `elapsed_ms` after it started.
double poll_progress(std::int64_t elapsed_ms);

}  // namespace tv
