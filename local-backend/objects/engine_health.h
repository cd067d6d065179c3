#pragma once
// Whether the S3 engine answers, as the backend's calls to it find out, said
// in the log when it changes: one line when the engine stops answering (the
// whole reason, as the first failed call had it) and one when it answers
// again, with how long it was away. The failed requests of the outage keep
// their own lines (server.cpp); these two say when it began and ended.
// Before the engine first answered nothing is said: the start's own check
// says in its one line what stops the backend.

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

namespace localbackend {

class EngineHealth {
 public:
  explicit EngineHealth(std::string endpoint) : endpoint_(std::move(endpoint)) {}

  // A call that got no answer, or one the engine could not serve (5xx).
  void failed(std::string_view why);
  // A call the engine answered.
  void answered();

 private:
  std::string endpoint_;
  std::mutex mu_;
  bool answered_once_ = false;
  bool down_ = false;
  std::int64_t down_since_ms_ = 0;
  std::int64_t failed_calls_ = 0;
};

}  // namespace localbackend
