/*
 * Builds errors that carry their causes as a flat list, outermost first, and joins them into one
 * log line. Wrapping "b" with cause "c" under "a" gives "a: b: c" and keeps the errno value.
 */
#include "base/error.h"

#include <cstring>

namespace base {

Error::Error(std::string message, const Error& cause)
    : message_(std::move(message)), os_error_(cause.os_error_) {
  causes_.reserve(cause.causes_.size() + 1);
  causes_.push_back(cause.message_);
  causes_.insert(causes_.end(), cause.causes_.begin(), cause.causes_.end());
}

std::string Error::chain() const {
  std::string out = message_;
  for (const auto& c : causes_) {
    out += ": ";
    out += c;
  }
  return out;
}

Error Error::from_errno(std::string message, int err) {
  Error e(std::move(message), Error(std::strerror(err)));
  // Set after construction, because the inner error made from the system's text carries 0.
  e.os_error_ = err;
  return e;
}

}  // namespace base
