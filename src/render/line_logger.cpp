#include "render/line_logger.h"

#include <unistd.h>

#include <cerrno>
#include <thread>

#include "base/log.h"
#include "base/unicode.h"

namespace tv::render {

namespace {

void emit(const std::string& tag, std::string_view line, LineTrim trim) {
  if (trim == LineTrim::kTrailingSpace) {
    while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r' ||
                             line.back() == '\n'))
      line.remove_suffix(1);
  } else if (!line.empty() && line.back() == '\r') {
    line.remove_suffix(1);
  }
  base::diag(tag, "{}", base::text::lossy_utf8(line));
}

void run(UniqueFd pipe, std::string tag, LineTrim trim) {
  char buf[8192];
  std::string pending;
  for (;;) {
    ssize_t n = ::read(pipe.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    pending.append(buf, static_cast<std::size_t>(n));
    std::size_t start = 0;
    for (std::size_t nl; (nl = pending.find('\n', start)) != std::string::npos; start = nl + 1)
      emit(tag, std::string_view(pending).substr(start, nl - start), trim);
    pending.erase(0, start);
  }
  if (!pending.empty()) emit(tag, pending, trim);
}

}  // namespace

void log_lines_detached(UniqueFd pipe, std::string tag, LineTrim trim) {
  std::thread(run, std::move(pipe), std::move(tag), trim).detach();
}

}  // namespace tv::render
