#pragma once
// An owned file descriptor, closed when dropped, with the two loops every
// user of a bare pipe end writes: all bytes out, exactly n bytes in. Used for
// the pipe ends of child processes that callers drive from threads of their
// own (frame protocols, progress readers).

#include <cstddef>
#include <optional>
#include <string_view>

namespace base {

class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) : fd_(fd) {}
  UniqueFd(UniqueFd&& o) noexcept : fd_(o.release()) {}
  UniqueFd& operator=(UniqueFd&& o) noexcept;
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;
  ~UniqueFd() { reset(); }

  int get() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  // Gives up ownership without closing.
  int release();
  // Closes the descriptor held, if any, and holds `fd` instead.
  void reset(int fd = -1);

  // Writes every byte (retrying short and interrupted writes); the errno of
  // the failed write otherwise.
  std::optional<int> write_all(std::string_view bytes) const;
  // Fills `n` bytes at `out`: 0 when done, -1 when the stream ended first,
  // else the errno of the failed read.
  int read_exact(char* out, std::size_t n) const;

 private:
  int fd_ = -1;
};

}  // namespace base
