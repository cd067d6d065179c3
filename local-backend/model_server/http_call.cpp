#include "model_server/http_call.h"

#include <httplib.h>

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/log.h"

namespace localbackend {
namespace {

using Clock = std::chrono::steady_clock;

std::chrono::microseconds micros(double seconds) {
  return std::chrono::microseconds(static_cast<std::int64_t>(std::llround(seconds * 1e6)));
}

// Stops the client when the total limit runs out: the library's own limits
// are per read, so a server trickling a byte now and then would keep it busy.
class Watchdog {
 public:
  Watchdog(httplib::Client& client, Clock::duration limit) {
    thread_ = std::thread([this, &client, limit] {
      std::unique_lock lk(mu_);
      if (!cv_.wait_for(lk, limit, [this] { return done_; })) {
        fired_ = true;
        client.stop();
      }
    });
  }
  ~Watchdog() { finish(); }
  void finish() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  bool fired() {
    std::lock_guard lk(mu_);
    return fired_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool done_ = false;
  bool fired_ = false;
  std::thread thread_;
};

std::string seconds_text(double s) {
  return s == std::floor(s) ? fmt::format("{:.0f} s", s) : fmt::format("{:g} s", s);
}

}  // namespace

HttpOutcome http_post(const HttpCall& call) {
  HttpOutcome out;
  const auto scheme_end = call.base_url.find("//");
  const auto path_start = call.base_url.find('/', scheme_end + 2);
  const std::string origin = call.base_url.substr(0, path_start);
  const std::string prefix =
      path_start == std::string::npos ? std::string() : call.base_url.substr(path_start);

  httplib::Client client(origin);
  if (!client.is_valid()) {
    out.failure = "the server address is not usable";
    return out;
  }
  const auto connect = micros(call.limits.connect_s);
  const auto idle = micros(call.limits.idle_s);
  client.set_connection_timeout(connect);
  client.set_read_timeout(idle);
  client.set_write_timeout(idle);
  client.set_keep_alive(false);

  httplib::Request req;
  req.method = "POST";
  req.path = prefix + call.path;
  req.body = call.body;
  req.headers.emplace("Content-Type", call.content_type);
  req.headers.emplace("Accept", "application/json");
  if (!call.key.empty()) req.headers.emplace("Authorization", "Bearer " + call.key);

  bool too_large = false;
  auto last_byte = Clock::now();
  req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
    last_byte = Clock::now();
    if (out.body.size() + n > call.max_reply_bytes) {
      too_large = true;
      return false;
    }
    out.body.append(data, n);
    return true;
  };

  const auto started = Clock::now();
  httplib::Response res;
  httplib::Error error = httplib::Error::Success;
  bool sent = false;
  {
    Watchdog watchdog(client, micros(call.limits.total_s));
    sent = client.send(req, res, error);
    watchdog.finish();
    if (watchdog.fired()) {
      out.timed_out = true;
      out.failure = fmt::format("no complete reply within {}", seconds_text(call.limits.total_s));
      return out;
    }
  }
  if (too_large) {
    out.failure = fmt::format("the reply is larger than {} MiB", call.max_reply_bytes >> 20);
    return out;
  }
  if (!sent) {
    const auto now = Clock::now();
    switch (error) {
      case httplib::Error::Connection:
      case httplib::Error::ConnectionTimeout:
        out.failure = now - started >= connect - std::chrono::milliseconds(100)
                          ? fmt::format("no connection within {}", seconds_text(call.limits.connect_s))
                          : "the connection was refused";
        break;
      case httplib::Error::Read:
        if (now - last_byte >= idle - std::chrono::milliseconds(100)) {
          out.timed_out = true;
          out.failure = fmt::format("the server sent nothing for {}", seconds_text(call.limits.idle_s));
        } else {
          out.failure = "the connection closed before the reply was complete";
        }
        break;
      case httplib::Error::SSLServerVerification:
        out.failure = "its TLS certificate is not trusted (SSL_CERT_FILE can name the CA that signed it)";
        break;
      case httplib::Error::SSLConnection:
      case httplib::Error::SSLLoadingCerts:
        out.failure = "the TLS connection failed (" + httplib::to_string(error) + ")";
        break;
      default:
        out.failure = "the request failed (" + httplib::to_string(error) + ")";
        break;
    }
    return out;
  }
  out.status = res.status;
  return out;
}

}  // namespace localbackend
