#pragma once
// Diagnostic loggers for a child's standard error, one line each, on a
// detached thread. They read bytes and decode them lossily, and read the pipe
// to its end: stopping early would leave the child blocked on a full pipe.

#include <string>

#include "base/unique_fd.h"

namespace tv::render {

enum class LineTrim {
  kTerminator,     // drop "\n" or "\r\n" only
  kTrailingSpace,  // drop all trailing white space
};

// Logs each line as "[{tag}] {line}" until the pipe ends.
void log_lines_detached(base::UniqueFd pipe, std::string tag, LineTrim trim);

}  // namespace tv::render
