#include "desktop/media_loopback.h"

#include <sys/random.h>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <thread>
#include <utility>

#include <fmt/format.h>
#include <httplib.h>

#include "base/log.h"

namespace tv::desktop {
namespace {

std::string random_token() {
  unsigned char bytes[16] = {};
  std::size_t got = 0;
  while (got < sizeof bytes) {
    ssize_t n = ::getrandom(bytes + got, sizeof bytes - got, 0);
    if (n > 0) got += static_cast<std::size_t>(n);
  }
  std::string hex;
  for (unsigned char b : bytes) hex += fmt::format("{:02x}", b);
  return hex;
}

// Copies a route's body into the connection: `length` bytes, or false when
// the body ends early or the peer went away.
bool pump_into_sink(const BodyReader& reader, std::size_t length, httplib::DataSink& sink) {
  std::vector<char> buf(256 * 1024);
  while (length > 0) {
    std::size_t n = reader(buf.data(), std::min(buf.size(), length));
    if (n == 0 || !sink.write(buf.data(), n)) return false;
    length -= n;
  }
  return true;
}

}  // namespace

struct MediaLoopback::Impl {
  AssetRoutes& routes;
  std::vector<std::string> segments;
  std::string token = random_token();
  std::string host;  // "127.0.0.1:{port}", the only Host header served
  std::string base;
  httplib::Server server;
  std::atomic<bool> listen_ended{false};
  std::thread thread;

  Impl(AssetRoutes& r, std::vector<std::string> s) : routes(r), segments(std::move(s)) {}

  // The scheme's path for a request's target, or "" when it is not one of
  // ours. The target stays percent-encoded, as the routes expect it.
  std::string route_path(const httplib::Request& req) const {
    if (req.get_header_value("Host") != host) return {};
    std::string_view target = req.target;
    target = target.substr(0, target.find_first_of("?#"));
    std::string prefix = "/" + token + "/";
    if (!target.starts_with(prefix)) return {};
    std::string_view rest = target.substr(prefix.size() - 1);  // "/audios/a.m4a"
    std::string_view segment = rest.substr(1, rest.find('/', 1) - 1);
    if (std::find(segments.begin(), segments.end(), segment) == segments.end()) return {};
    return std::string(rest);
  }

  // The whole body is asked for once to learn its type and length; httplib
  // then asks for the ranges the page wants, each answered by the route with
  // a Range of its own, so a seek never reads the file from the start.
  void serve(const httplib::Request& req, httplib::Response& res) const {
    AssetRequest whole;
    whole.method = "GET";
    whole.path = route_path(req);
    if (whole.path.empty()) {
      res.status = 404;
      return;
    }
    for (const auto& [name, value] : req.headers) {
      std::string lower = name;
      for (auto& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (lower != "range") whole.headers[lower] = value;
    }
    AssetResponse first = routes.handle(whole);
    if (first.status != 200 || !first.length) {
      res.status = first.status == 200 ? 500 : first.status;
      res.set_content(first.reader ? std::string() : first.bytes, first.content_type);
      return;
    }
    for (const auto& [name, value] : first.headers)
      if (name != "Content-Length" && name != "Content-Range") res.set_header(name, value);
    if (*first.length == 0) {
      res.set_content("", first.content_type);
      return;
    }
    auto opened = std::make_shared<AssetResponse>(std::move(first));
    std::size_t total = static_cast<std::size_t>(*opened->length);
    res.set_content_provider(
        total, opened->content_type,
        [this, whole, opened](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
          if (offset == 0 && opened->reader) {
            auto reader = std::exchange(opened->reader, nullptr);
            return pump_into_sink(reader, length, sink);
          }
          AssetRequest part = whole;
          part.headers["range"] = fmt::format("bytes={}-{}", offset, offset + length - 1);
          AssetResponse r = routes.handle(part);
          if (r.status != 206 || !r.reader) return false;
          return pump_into_sink(r.reader, length, sink);
        });
  }
};

MediaLoopback::MediaLoopback(AssetRoutes& routes, std::vector<std::string> segments)
    : impl_(std::make_unique<Impl>(routes, std::move(segments))) {
  Impl& m = *impl_;
  m.server.Get(".*", [&m](const httplib::Request& req, httplib::Response& res) { m.serve(req, res); });
  int port = m.server.bind_to_any_port("127.0.0.1");
  if (port <= 0) {
    base::diag("media", "no loopback port for media: {}", port);
    return;
  }
  m.host = fmt::format("127.0.0.1:{}", port);
  m.base = fmt::format("http://{}/{}", m.host, m.token);
  m.thread = std::thread([&m] {
    m.server.listen_after_bind();
    m.listen_ended = true;
  });
}

MediaLoopback::~MediaLoopback() {
  Impl& m = *impl_;
  if (!m.thread.joinable()) return;
  // A stop that comes before the listening has begun does nothing, and the
  // join would then wait forever: a server ended right after it started.
  while (!m.server.is_running() && !m.listen_ended) std::this_thread::yield();
  m.server.stop();
  m.thread.join();
}

const std::string& MediaLoopback::base() const { return impl_->base; }

namespace {

std::mutex process_server_mu;
MediaLoopback* process_server = nullptr;  // the window's lives until the process exits

}  // namespace

void serve_media_on_loopback(std::vector<std::string> segments) {
  std::lock_guard lk(process_server_mu);
  if (!process_server) process_server = new MediaLoopback(asset_routes(), std::move(segments));
}

void end_media_on_loopback() {
  MediaLoopback* ended = nullptr;
  {
    std::lock_guard lk(process_server_mu);
    ended = std::exchange(process_server, nullptr);
  }
  // Stopped outside the lock: a request in flight may ask for an address.
  delete ended;
}

std::string media_address(std::string_view route_path) {
  std::lock_guard lk(process_server_mu);
  if (!process_server || process_server->base().empty()) return std::string(route_path);
  return process_server->base() + std::string(route_path);
}

}  // namespace tv::desktop
