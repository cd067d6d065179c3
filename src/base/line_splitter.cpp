#include "base/line_splitter.h"

#include <unistd.h>

#include <cerrno>
#include <utility>

namespace base {

void LineSplitter::feed(std::string_view bytes, const LineSink& sink) {
  const std::string_view breaks = rules_.carriage_return_ends_line ? "\r\n" : "\n";
  while (!bytes.empty()) {
    // "\r\n" ends one line, even when a read falls between the two.
    if (std::exchange(after_cr_, false) && bytes.front() == '\n') {
      bytes.remove_prefix(1);
      continue;
    }
    const std::size_t end = bytes.find_first_of(breaks);
    if (end == std::string_view::npos) {
      pending_.append(bytes);
      // An endless line goes out in pieces instead of growing without bound.
      while (pending_.size() >= kMaxLineBytes) {
        sink(std::string_view(pending_).substr(0, kMaxLineBytes));
        pending_.erase(0, kMaxLineBytes);
      }
      return;
    }
    const bool keep = rules_.keep_newline && !rules_.carriage_return_ends_line;
    emit(bytes.substr(0, keep ? end + 1 : end), sink);
    after_cr_ = bytes[end] == '\r';
    bytes.remove_prefix(end + 1);
  }
}

void LineSplitter::emit(std::string_view line, const LineSink& sink) {
  // The read that ends a line may itself carry more than the bound.
  while (pending_.size() + line.size() > kMaxLineBytes) {
    const std::size_t take = kMaxLineBytes - pending_.size();
    if (pending_.empty()) {
      sink(line.substr(0, take));
    } else {
      pending_.append(line.substr(0, take));
      sink(pending_);
      pending_.clear();
    }
    line.remove_prefix(take);
  }
  if (pending_.empty()) {
    sink(line);
    return;
  }
  pending_.append(line);
  sink(pending_);
  pending_.clear();
}

void LineSplitter::finish(const LineSink& sink) {
  if (!pending_.empty()) sink(pending_);
  pending_.clear();
  after_cr_ = false;
}

void for_each_line(const UniqueFd& pipe, LineRules rules, const LineSink& sink) {
  LineSplitter lines(rules);
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.feed(std::string_view(buf, static_cast<std::size_t>(n)), sink);
  }
  lines.finish(sink);
}

}  // namespace base
