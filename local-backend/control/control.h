#pragma once
// What tests steer and watch: replies scripted for the next requests to a
// method and path, and the log of the requests seen (the recent ones).

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "base/json.h"

namespace localbackend {

struct ScriptedReply {
  int status = 200;
  std::string body;
  std::string content_type = "application/json";
  std::int64_t delay_ms = 0;
  bool close_connection = false;  // drop the connection without any reply
  // Only for requests of this sign-in (Store::session_of); any when unset.
  std::optional<std::string> session;
};

// A fault of the next object transfer of a method: after `after_bytes` of
// the body the connection is cut, or hangs until a reset.
struct TransferFault {
  enum class Kind { Cut, Stall };
  Kind kind = Kind::Cut;
  std::uint64_t after_bytes = 0;
};

struct SeenRequest {
  std::string method;
  std::string path;
  std::string query;
  std::map<std::string, std::string> headers;  // names as sent; repeated ones joined by ", "
  std::string body;
};

class Control {
 public:
  // Queues `times` copies of the reply for method + path (path without query).
  void queue(const std::string& method, const std::string& path, const ScriptedReply& reply,
             int times = 1);
  // The first queued reply that fits the request; `session_of_request` is
  // asked only when a reply is kept for one sign-in.
  std::optional<ScriptedReply> take(
      const std::string& method, const std::string& path,
      const std::function<std::optional<std::string>()>& session_of_request = {});

  void queue_fault(const std::string& method, const TransferFault& fault, int times = 1);
  std::optional<TransferFault> take_fault(const std::string& method);
  // For a transfer without a body: only a fault that breaks before the first
  // byte applies to it, and only that one is taken.
  std::optional<TransferFault> take_fault_before_any_byte(const std::string& method);
  void clear_faults(const std::string& method);

  // The log keeps the last kKeptRequests requests, fewer when their bodies
  // together pass kKeptBodyBytes.
  static constexpr std::size_t kKeptRequests = 20000;
  static constexpr std::size_t kKeptBodyBytes = 64u << 20;
  void record(SeenRequest request);
  base::json::Json requests_json() const;
  std::size_t requests_kept() const;

  // Clears scripts and the log, and cuts short any scripted delay in progress.
  void reset();
  // Waits out a scripted delay; false when a reset or shutdown cut it short.
  bool wait_delay(std::int64_t ms);
  void shutdown();

 private:
  // The next fault of the method, if it breaks once at most `bytes` have passed.
  std::optional<TransferFault> take_fault_breaking_within(const std::string& method, std::uint64_t bytes);

  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
  std::map<std::pair<std::string, std::string>, std::deque<ScriptedReply>> scripts_;
  std::deque<SeenRequest> seen_;
  std::size_t seen_bytes_ = 0;
  std::map<std::string, std::deque<TransferFault>> faults_;
};

}  // namespace localbackend
