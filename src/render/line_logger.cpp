/*
 * Turns a child's pipe into diagnostic log lines on a background thread. That thread owns the pipe
 * and the tag, splits the input into lines, trims each one and logs it as valid UTF-8.
 */
#include "render/line_logger.h"

#include <thread>

#include "base/line_splitter.h"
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
    // Only one "\r" goes, so other trailing blanks stay visible in the log.
    line.remove_suffix(1);
  }
  base::diag(tag, "{}", base::text::lossy_utf8(line));
}

void run(base::UniqueFd pipe, std::string tag, LineTrim trim) {
  base::for_each_line(pipe, {}, [&](std::string_view line) { emit(tag, line, trim); });
}

}  // namespace

void log_lines_detached(base::UniqueFd pipe, std::string tag, LineTrim trim) {
  std::thread(run, std::move(pipe), std::move(tag), trim).detach();
}

}  // namespace tv::render
