/*
 * Cuts a byte stream into lines, however the reads happen to divide it. A line that sits whole
 * inside one read goes to the sink as a view of that buffer; one that spans reads is collected in
 * pending_ first. finish must follow the last feed, or an unterminated last line is lost.
 */
#include "render/line_splitter.h"

#include <unistd.h>

#include <cerrno>

namespace tv::render {

void LineSplitter::feed(std::string_view bytes, const LineSink& sink) {
  while (!bytes.empty()) {
    const std::size_t nl = bytes.find('\n');
    const std::size_t take = nl == std::string_view::npos ? bytes.size() : nl + 1;
    const std::string_view piece = bytes.substr(0, take);
    bytes.remove_prefix(take);
    if (nl == std::string_view::npos) {
      pending_.append(piece);
      // An endless line goes out in pieces instead of growing without bound.
      while (pending_.size() >= kMaxLineBytes) {
        sink(std::string_view(pending_).substr(0, kMaxLineBytes));
        pending_.erase(0, kMaxLineBytes);
      }
      continue;
    }
    // Without keep_newline_, feeding "ab\ncd" hands over "ab" and leaves "cd" pending. The sink
    // must copy what it keeps, as the view's storage is reused.
    const std::string_view line = keep_newline_ ? piece : piece.substr(0, nl);
    if (pending_.empty()) {
      sink(line);
    } else {
      pending_.append(line);
      sink(pending_);
      pending_.clear();
    }
  }
}

void LineSplitter::finish(const LineSink& sink) {
  if (!pending_.empty()) sink(pending_);
  pending_.clear();
}

void for_each_line(const base::UniqueFd& pipe, bool keep_newline, const LineSink& sink) {
  LineSplitter lines(keep_newline);
  char buf[8192];
  for (;;) {
    const ssize_t n = ::read(pipe.get(), buf, sizeof buf);
    // A signal can interrupt read before data arrives; that is not the end of the pipe.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    lines.feed(std::string_view(buf, static_cast<std::size_t>(n)), sink);
  }
  lines.finish(sink);
}

}  // namespace tv::render
