#pragma once
// Errors as values: a message for the user plus a chain of lower-level causes
// for the log. Result<T> holds either a value or an Error.

#include <cassert>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <fmt/format.h>

namespace base {

class Error {
 public:
  Error() = default;
  explicit Error(std::string message) : message_(std::move(message)) {}
  Error(std::string message, const Error& cause);

  // What the UI shows: this error's own message only.
  const std::string& message() const { return message_; }
  // Lower causes, outermost first.
  const std::vector<std::string>& causes() const { return causes_; }
  // What a diagnostic line shows: "msg: cause: cause".
  std::string chain() const;

  // Wraps this error as the cause of a new, outer message.
  Error wrap(std::string outer) const { return Error(std::move(outer), *this); }

  // An error from errno (or a given errno value) under the given message:
  // message "write /x", cause "No space left on device".
  static Error from_errno(std::string message, int err);

  // The errno behind this error or any of its causes; 0 when none. Lets a
  // caller tell a missing file from a damaged one without matching texts.
  int os_error() const { return os_error_; }

 private:
  std::string message_;
  std::vector<std::string> causes_;
  int os_error_ = 0;
};

template <class... Args>
Error make_error(fmt::format_string<Args...> f, Args&&... args) {
  return Error(fmt::format(f, std::forward<Args>(args)...));
}

// Holds a T or an Error. Construct from either; test with ok() / operator bool.
template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value) : v_(std::in_place_index<0>, std::move(value)) {}
  Result(Error error) : v_(std::in_place_index<1>, std::move(error)) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T value_or(T fallback) const& { return ok() ? std::get<0>(v_) : std::move(fallback); }

  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }

  const Error& error() const { assert(!ok()); return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};

// A fallible operation with no value.
template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : err_(std::move(error)) {}

  bool ok() const { return !err_.has_value(); }
  explicit operator bool() const { return ok(); }
  const Error& error() const { assert(!ok()); return *err_; }

 private:
  std::optional<Error> err_;
};

using Status = Result<void>;

inline Status ok_status() { return Status(); }

}  // namespace base

// Returns the error of a failed Result from the enclosing function.
#define TV_TRY(expr)                                \
  do {                                              \
    auto&& tv_try_r_ = (expr);                      \
    if (!tv_try_r_.ok()) return tv_try_r_.error();  \
  } while (0)
