/*
 * Holds queues of scripted replies and transfer faults that are used up as requests take them,
 * beside a bounded log of requests. One mutex guards all of it, so handlers on different threads
 * can share the object. Delays wait on the condition variable, which releases that mutex
 * meanwhile, and a reset or shutdown wakes them.
 */
#include "control/control.h"

#include <chrono>
#include <limits>

namespace localbackend {

void Control::queue(const std::string& method, const std::string& path, const ScriptedReply& reply,
                    int times) {
  std::lock_guard lock(mu_);
  auto& q = scripts_[{method, path}];
  for (int i = 0; i < times; ++i) q.push_back(reply);
}

std::optional<ScriptedReply> Control::take(
    const std::string& method, const std::string& path,
    const std::function<std::optional<std::string>()>& session_of_request) {
  std::lock_guard lock(mu_);
  auto it = scripts_.find({method, path});
  if (it == scripts_.end() || it->second.empty()) return std::nullopt;
  // The outer optional says whether the question was asked, the inner one holds the answer. The
  // callback runs with mu_ held, so it must not call back into this object.
  std::optional<std::optional<std::string>> session;  // asked once, when needed
  for (auto r = it->second.begin(); r != it->second.end(); ++r) {
    if (r->session) {
      if (!session) session = session_of_request ? session_of_request() : std::nullopt;
      // A reply kept for another sign-in stays in its place in the queue.
      if (*session != r->session) continue;
    }
    // Moved out first, because erase destroys the element and invalidates r.
    ScriptedReply reply = std::move(*r);
    it->second.erase(r);
    return reply;
  }
  return std::nullopt;
}

void Control::queue_fault(const std::string& method, const TransferFault& fault, int times) {
  std::lock_guard lock(mu_);
  auto& q = faults_[method];
  for (int i = 0; i < times; ++i) q.push_back(fault);
}

void Control::clear_faults(const std::string& method) {
  std::lock_guard lock(mu_);
  faults_.erase(method);
}

std::optional<TransferFault> Control::take_fault(const std::string& method) {
  return take_fault_breaking_within(method, std::numeric_limits<std::uint64_t>::max());
}

std::optional<TransferFault> Control::take_fault_before_any_byte(const std::string& method) {
  return take_fault_breaking_within(method, 0);
}

std::optional<TransferFault> Control::take_fault_breaking_within(const std::string& method,
                                                                 std::uint64_t bytes) {
  std::lock_guard lock(mu_);
  auto it = faults_.find(method);
  // Only the front fault is considered, which keeps the queued order. With bytes 0, a front fault
  // set to break after 10 stays for a later transfer, and so do those behind it.
  if (it == faults_.end() || it->second.empty() || it->second.front().after_bytes > bytes) return std::nullopt;
  TransferFault fault = it->second.front();
  it->second.pop_front();
  return fault;
}

void Control::record(SeenRequest request) {
  std::lock_guard lock(mu_);
  // Counted before the move, which may leave the body empty.
  seen_bytes_ += request.body.size();
  seen_.push_back(std::move(request));
  // The oldest go first: a backend left running would otherwise keep every
  // request it ever served. A test resets it long before either bound.
  while (seen_.size() > kKeptRequests || (seen_bytes_ > kKeptBodyBytes && seen_.size() > 1)) {
    // The newest request is kept even when its body alone passes the byte limit.
    seen_bytes_ -= seen_.front().body.size();
    seen_.pop_front();
  }
}

std::size_t Control::requests_kept() const {
  std::lock_guard lock(mu_);
  return seen_.size();
}

base::json::Json Control::requests_json() const {
  std::lock_guard lock(mu_);
  auto out = base::json::Json::array();
  for (const auto& r : seen_) {
    out.push_back({{"method", r.method},
                   {"path", r.path},
                   {"query", r.query},
                   {"headers", r.headers},
                   {"body", r.body}});
  }
  return out;
}

void Control::reset() {
  std::lock_guard lock(mu_);
  scripts_.clear();
  seen_.clear();
  seen_bytes_ = 0;
  faults_.clear();
  // Marks the delays now waiting as outdated; stopping_ is left as it is.
  ++generation_;
  cv_.notify_all();
}

bool Control::wait_delay(std::int64_t ms) {
  std::unique_lock lock(mu_);
  // Comparing with the generation at the start ends the waits begun before a reset but not those
  // begun after it. After a shutdown the predicate holds at once, so no further delay is waited
  // out.
  std::uint64_t gen = generation_;
  return !cv_.wait_for(lock, std::chrono::milliseconds(ms),
                       [&] { return stopping_ || generation_ != gen; });
}

void Control::shutdown() {
  std::lock_guard lock(mu_);
  stopping_ = true;
  cv_.notify_all();
}

}  // namespace localbackend
