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

// Stops the client when a limit runs out. Until the reply's headers come
// only the total limit applies: a server without streaming says nothing
// while it works, for minutes on a CPU. Once the reply has begun, a pause of
// the idle limit ends it too. The library's own limits are per read, so a
// server trickling a byte now and then would keep it busy for ever.
class Watchdog {
 public:
  enum class Fired { No, Total, Idle };

  Watchdog(httplib::Client& client, Clock::duration total, Clock::duration idle)
      : deadline_(Clock::now() + total), idle_(idle) {
    thread_ = std::thread([this, &client] {
      const auto tick = std::min<Clock::duration>(idle_ / 4, std::chrono::milliseconds(250));
      std::unique_lock lk(mu_);
      while (!done_) {
        const auto now = Clock::now();
        if (now >= deadline_) {
          fired_ = Fired::Total;
        } else if (replying_ && now - last_byte_ >= idle_) {
          fired_ = Fired::Idle;
        }
        if (fired_ != Fired::No) {
          client.stop();
          return;
        }
        cv_.wait_for(lk, tick);
      }
    });
  }
  ~Watchdog() { finish(); }

  // A byte of the reply came (its headers, or part of its body).
  void byte_came() {
    std::lock_guard lk(mu_);
    replying_ = true;
    last_byte_ = Clock::now();
  }
  void finish() {
    {
      std::lock_guard lk(mu_);
      done_ = true;
    }
    cv_.notify_all();
    if (thread_.joinable()) thread_.join();
  }
  Fired fired() {
    std::lock_guard lk(mu_);
    return fired_;
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  const Clock::time_point deadline_;
  const Clock::duration idle_;
  bool replying_ = false;
  Clock::time_point last_byte_{};
  bool done_ = false;
  Fired fired_ = Fired::No;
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
  client.set_connection_timeout(connect);
  // The watchdog keeps the limits on reading; the library's would cut a
  // server that thinks long before it answers.
  client.set_read_timeout(micros(call.limits.total_s + 1));
  client.set_write_timeout(micros(call.limits.idle_s));
  client.set_keep_alive(false);

  httplib::Request req;
  req.method = call.method;
  req.path = prefix + call.path;
  req.body = call.body;
  if (call.method == "POST") req.headers.emplace("Content-Type", call.content_type);
  req.headers.emplace("Accept", "application/json");
  if (!call.key.empty()) req.headers.emplace("Authorization", "Bearer " + call.key);

  Watchdog watchdog(client, micros(call.limits.total_s), micros(call.limits.idle_s));
  bool too_large = false;
  req.response_handler = [&](const httplib::Response& head) {
    watchdog.byte_came();
    // A declared length over the limit is refused before its body is read.
    if (head.has_header("Content-Length") &&
        head.get_header_value<std::uint64_t>("Content-Length") > call.max_reply_bytes) {
      too_large = true;
      return false;
    }
    return true;
  };
  req.content_receiver = [&](const char* data, std::size_t n, std::uint64_t, std::uint64_t) {
    watchdog.byte_came();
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
  const bool sent = client.send(req, res, error);
  watchdog.finish();
  switch (watchdog.fired()) {
    case Watchdog::Fired::Total:
      out.timed_out = true;
      out.failure = fmt::format("no complete reply within {}", seconds_text(call.limits.total_s));
      return out;
    case Watchdog::Fired::Idle:
      out.timed_out = true;
      out.failure = fmt::format("the server sent nothing for {}", seconds_text(call.limits.idle_s));
      return out;
    case Watchdog::Fired::No:
      break;
  }
  if (too_large) {
    out.failure = fmt::format("the reply is larger than {} MiB", call.max_reply_bytes >> 20);
    return out;
  }
  if (!sent) {
    switch (error) {
      case httplib::Error::Connection:
      case httplib::Error::ConnectionTimeout:
        out.failure = Clock::now() - started >= connect - std::chrono::milliseconds(100)
                          ? fmt::format("no connection within {}", seconds_text(call.limits.connect_s))
                          : "the connection was refused";
        break;
      case httplib::Error::Read:
        out.failure = "the connection closed before the reply was complete";
        break;
      case httplib::Error::Write:
        out.failure = "the server stopped taking the request";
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
