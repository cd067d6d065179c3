// The transcription endpoints: signed upload URLs, the storage they point at
// (on this backend), starting a job, its status and paragraphs, and removing
// the uploaded audio. Storage requests are authorised by their signature
// alone; every other call needs the device token and hardware UUID.

#include <fstream>

#include "base/encoding.h"
#include "base/log.h"
#include "server.h"
#include "transcribe_routes.h"
#include "transcribe_service.h"

namespace localbackend {
namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;

// The trailing slash belongs to the prefix: the handlers cut off exactly this length, and what
// remains is the transcript id.
constexpr std::string_view kStatusPrefix = "/api/transcribe/status/";
constexpr std::string_view kParagraphsPrefix = "/api/transcribe/paragraphs/";

// Taken from the raw request target, so the signature is checked against the query as it was sent
// and not against decoded parameters. Gives an empty string when there is no '?'.
std::string query_of(const httplib::Request& req) {
  auto q = req.target.find('?');
  return q == std::string::npos ? std::string() : req.target.substr(q + 1);
}

void sign_upload(const httplib::Request& req, httplib::Response& res, Context& ctx,
                 TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  // A missing "ext" is not an error; the object is then signed as "m4a".
  auto signed_object = service.sign_upload(string_member(*body, "ext").value_or("m4a"));
  send_json(res, 200,
            {{"put_url", signed_object.put_url},
             {"get_url", signed_object.get_url},
             {"key", signed_object.key},
             {"content_type", "audio/mp4"}});
}

// Streams the body into a hidden file beside the object and renames it into
// place once complete, so a cut-off upload never becomes the object.
class UploadSink {
 public:
  // The part file sits in the target's own directory so the final rename stays within one file
  // system. The fresh UUID keeps two uploads of the same object from writing into one file:
  // "a.m4a" is written as ".a.m4a.UUID.part".
  explicit UploadSink(const fs::path& target)
      : target_(target),
        part_(target.parent_path() / ("." + target.filename().string() + "." +
                                      base::uuid_v4() + ".part")),
        out_(part_, std::ios::binary | std::ios::trunc) {}
  ~UploadSink() {
    // Whatever was not committed is removed, whether the cap, the disk or the client ended it. The
    // stream is closed first, and the error code keeps a failed removal from throwing in a
    // destructor.
    if (!done_) {
      std::error_code ec;
      out_.close();
      fs::remove(part_, ec);
    }
  }

  // False once the cap is passed or the disk refuses.
  bool write(const char* data, std::size_t size) {
    // Counted before the test, so after a refusal bytes() stays above the cap; store_object()
    // tells 413 from 500 by that.
    bytes_ += size;
    if (bytes_ > kMaxUploadBytes) return false;
    out_.write(data, static_cast<std::streamsize>(size));
    return static_cast<bool>(out_);
  }
  bool commit() {
    // Closing flushes the last buffered bytes, so a full disk may show only here; the stream is
    // tested before the file gets its final name.
    out_.close();
    if (!out_) return false;
    std::error_code ec;
    fs::rename(part_, target_, ec);
    // After a failed rename this stays false and the destructor clears the part file away.
    done_ = !ec;
    return done_;
  }
  std::uint64_t bytes() const { return bytes_; }

 private:
  fs::path target_;
  // Must stay declared before out_, which opens this path during construction.
  fs::path part_;
  std::ofstream out_;
  std::uint64_t bytes_ = 0;
  bool done_ = false;
};

// A signed PUT. `read_body` pours the body into the sink (false when it stopped).
void store_object(const httplib::Request& req, httplib::Response& res,
                  TranscribeService& service,
                  const std::function<bool(UploadSink&)>& read_body) {
  // Checked before anything is written: without a valid signature no file is created.
  auto key = service.verify("PUT", req.path, query_of(req));
  if (!key) return send_error(res, 403, "signature does not match");
  // Refuses an oversized upload before reading it. A missing or unreadable length passes, and the
  // sink's own count enforces the cap.
  if (auto declared = base::parse_uint(req.get_header_value("Content-Length"));
      declared && *declared > kMaxUploadBytes)
    return send_error(res, 413, "upload larger than 4 GiB");
  // Dereferenced without a test, which relies on verify() giving only keys that object_file()
  // accepts.
  UploadSink sink(*service.object_file(*key));
  if (!read_body(sink)) {
    return sink.bytes() > kMaxUploadBytes ? send_error(res, 413, "upload larger than 4 GiB")
                                          : send_error(res, 500, "upload could not be stored");
  }
  if (!sink.commit()) return send_error(res, 500, "upload could not be stored");
  res.status = 200;
}

void fetch_object(const httplib::Request& req, httplib::Response& res, Context&,
                  TranscribeService& service) {
  auto key = service.verify("GET", req.path, query_of(req));
  if (!key) return send_error(res, 403, "signature does not match");
  auto file = service.object_file(*key);
  std::error_code ec;
  // Serves as the existence test too: the error code is set when the file is not there, and the
  // size is needed for the response anyway.
  const auto size = fs::file_size(*file, ec);
  if (ec) return send_error(res, 404, "no such object");
  // The provider runs after this function has returned, so the stream is shared with the lambda
  // instead of living on the stack.
  auto in = std::make_shared<std::ifstream>(*file, std::ios::binary);
  res.set_content_provider(
      size, "audio/mp4", [in](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
        // At most 64 KiB per call, and the server asks again with a later offset: 150000 bytes go
        // out as 65536, 65536 and 18928.
        std::vector<char> buf(std::min<std::size_t>(length, 1 << 16));
        in->seekg(static_cast<std::streamoff>(offset));
        in->read(buf.data(), static_cast<std::streamsize>(buf.size()));
        // Nothing could be read although bytes are still owed, for instance because the file has
        // shrunk; false breaks the response off.
        if (in->gcount() <= 0) return false;
        sink.write(buf.data(), static_cast<std::size_t>(in->gcount()));
        return true;
      });
}

void start(const httplib::Request& req, httplib::Response& res, Context& ctx,
           TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto audio_url = string_member(*body, "audio_url");
  // An absent audio_url and one the service does not recognise both end in the same 400.
  auto key = audio_url ? service.key_of_audio_url(*audio_url) : std::nullopt;
  if (!key) return send_error(res, 400, "unknown audio_url");
  TranscribeOptions options;
  options.language_code = string_member(*body, "language_code");
  // A value of the wrong type is ignored here and below, leaving the option at its default,
  // instead of refusing the request.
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
  // The path begins with the prefix because the route was added with it, so the cut stays in
  // range: "/api/transcribe/status/abc" gives "abc".
  auto reply = service.status(req.path.substr(kStatusPrefix.size()));
  if (!reply) return send_error(res, 404, "transcript not found");
  send_json(res, 200, *reply);
}

void paragraphs(const httplib::Request& req, httplib::Response& res, Context& ctx,
                TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto reply = service.paragraphs(req.path.substr(kParagraphsPrefix.size()));
  if (!reply) return send_error(res, 404, "transcript not found");
  // A known transcript may still answer with an "error" member; that goes out as 400 with the
  // service's own body, apart from the 404 for an unknown id.
  send_json(res, reply->contains("error") ? 400 : 200, *reply);
}

void cleanup(const httplib::Request& req, httplib::Response& res, Context& ctx,
             TranscribeService& service) {
  if (!require_device(req, res, ctx)) return;
  auto body = json_object_body(req, res);
  if (!body) return;
  auto key = string_member(*body, "key");
  // object_file() is used only to test the key here, so delete_object() is never called with one
  // it rejects.
  if (!key || !service.object_file(*key)) return send_error(res, 400, "unknown key");
  send_json(res, 200, {{"deleted", service.delete_object(*key)}});
}

}  // namespace

std::shared_ptr<TranscribeService> add_transcribe_routes(Router& router, httplib::Server& server,
                                                         Context& ctx,
                                                         const fs::path& state_dir) {
  auto service = std::make_shared<TranscribeService>(state_dir, ctx.base_url);
  // Adapts the handlers, which take the service as a fourth argument, to the router's three. Each
  // lambda holds its own share of the service, so it lives as long as any route does.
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
  router.add_prefix("GET", "/storage/", bind(fetch_object));
  // An upload without a body never reaches the streaming handler below.
  router.add_prefix("PUT", "/storage/",
                    [service](const httplib::Request& req, httplib::Response& res, Context&) {
                      // Here the body is already in memory and goes to the sink in one write; the
                      // cap and the rename work as for a streamed upload.
                      store_object(req, res, *service, [&](UploadSink& sink) {
                        return sink.write(req.body.data(), req.body.size());
                      });
                    });

  // Uploads stream to disk instead of into memory: hours of audio must fit.
  server.Put("/storage/.*", [service, &ctx](const httplib::Request& req, httplib::Response& res,
                                            const httplib::ContentReader& content) {
    ctx.control.record(seen_from(req));  // the body is not in memory, so not logged
    // A scripted reply is given before the content is read, so nothing is stored. `ctx` is
    // captured by reference and must outlive the server.
    if (auto scripted = ctx.control.take(req.method, req.path)) {
      res.status = scripted->status;
      res.set_content(scripted->body, scripted->content_type.c_str());
      return;
    }
    store_object(req, res, *service, [&](UploadSink& sink) {
      // Two results are needed: `ok` tells that the sink took every chunk, `completed` that the
      // transfer reached its end. A client that hangs up midway leaves `ok` true, and only
      // `completed` keeps the partial file from being committed.
      bool ok = true;
      const bool completed = content([&](const char* data, std::size_t size) {
        ok = sink.write(data, size);
        return ok;
      });
      return ok && completed;
    });
  });
  return service;
}

}  // namespace localbackend
