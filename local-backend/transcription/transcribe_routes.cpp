// The transcription endpoints: signed upload URLs into the object store,
// starting a job, its status and paragraphs, and removing the uploaded audio.
// Every call needs the device token and hardware UUID.

#include "transcription/transcribe_routes.h"
#include "base/encoding.h"
#include "base/log.h"
#include "server.h"
#include "transcription/transcribe_service.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;

// Each prefix is used twice, to register its route and to cut the id out of the path, so the two
// must stay the same string: "/api/transcribe/status/abc" gives the id "abc".
constexpr std::string_view kStatusPrefix = "/api/transcribe/status/";
constexpr std::string_view kParagraphsPrefix = "/api/transcribe/paragraphs/";

void sign_upload(const httplib::Request& req, httplib::Response& res, Context& ctx,
                 TranscribeService& service) {
  // A handler that stops at this check or at json_object_body writes nothing itself; both helpers
  // get `res` to answer the client with.
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto signed_object = service.sign_upload(string_member(*body, "ext").value_or("m4a"));
  send_json(res, 200,
            {{"put_url", signed_object.put_url},
             {"headers", signed_object.put_headers},
             {"get_url", signed_object.get_url},
             {"key", signed_object.key},
             {"content_type", "audio/mp4"}});
}

void start(const httplib::Request& req, httplib::Response& res, Context& ctx,
           TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto audio_url = string_member(*body, "audio_url");
  // The client hands back the signed GET URL it was given. Only a URL that leads to an existing
  // audio object yields a key, so no job is queued for any other address.
  auto key = audio_url ? service.key_of_audio_url(*audio_url) : std::nullopt;
  if (!key) return send_error(res, 400, "unknown audio_url");
  TranscribeOptions options;
  options.language_code = string_member(*body, "language_code");
  // An option of the wrong JSON type is ignored and keeps its default: a detection value of "yes"
  // leaves it false, and a threshold sent as the string "0.5" leaves it at 0.1.
  if (auto d = body->find("language_detection"); d != body->end() && d->is_boolean())
    options.language_detection = d->get<bool>();
  if (auto t = body->find("language_confidence_threshold"); t != body->end() && t->is_number())
    options.confidence_threshold = t->get<double>();
  // Without either, the service assumes English, as the real one does.
  if (!options.language_code && !options.language_detection) options.language_code = "en_us";
  const std::string id = service.start(*key, options);
  send_json(res, 200, {{"id", id}, {"status", "queued"}});
}

void status(const httplib::Request& req, httplib::Response& res, Context& ctx,
            TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto reply = service.status(req.path.substr(kStatusPrefix.size()));
  // Only an unknown id gives 404. A job that failed is still answered with 200, and its error is
  // in the reply body.
  if (!reply) return send_error(res, 404, "transcript not found");
  send_json(res, 200, *reply);
}

void paragraphs(const httplib::Request& req, httplib::Response& res, Context& ctx,
                TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto reply = service.paragraphs(req.path.substr(kParagraphsPrefix.size()));
  if (!reply) return send_error(res, 404, "transcript not found");
  // The service describes a job that is not completed as an object with "error", which becomes a
  // 400 here; a completed job carries "paragraphs" instead.
  send_json(res, reply->contains("error") ? 400 : 200, *reply);
}

void cleanup(const httplib::Request& req, httplib::Response& res, Context& ctx,
             TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto key = string_member(*body, "key");
  // The key comes straight from the client, so its form is checked before anything is removed:
  // this route can delete audio objects but no other kind in the store.
  if (!key || !service.is_audio_key(*key)) return send_error(res, 400, "unknown key");
  send_json(res, 200, {{"deleted", service.delete_object(*key)}});
}

}  // namespace

std::shared_ptr<TranscribeService> add_transcribe_routes(Router& router, Context& ctx,
                                                         const fs::path& state_dir,
                                                         const TranscribeSettings& settings) {
  auto service = std::make_shared<TranscribeService>(state_dir, ctx.objects, settings);
  // Turns a handler taking the service into one the router can call. Each wrapper holds its own
  // shared_ptr, so the service lives at least as long as the routes that use it.
  auto bind = [service](void (*fn)(const httplib::Request&, httplib::Response&, Context&,
                                   TranscribeService&)) {
    return [service, fn](const httplib::Request& req, httplib::Response& res, Context& c) {
      fn(req, res, c, *service);
    };
  };
  router.add("POST", "/api/transcribe/sign-upload", bind(sign_upload));
  router.add("POST", "/api/transcribe/start", bind(start));
  router.add_prefix("GET", std::string(kStatusPrefix), bind(status));
  router.add_prefix("GET", std::string(kParagraphsPrefix), bind(paragraphs));
  router.add("POST", "/api/transcribe/cleanup", bind(cleanup));
  return service;
}

}  // namespace localbackend
