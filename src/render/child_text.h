#pragma once
// How the render's logs and error messages show a child process: its command
// line and the way it ended.

#include <string>
#include <vector>

#include "base/process.h"

namespace tv::render {

// The command line as the logs show it: each part quoted and escaped as a
// JSON string (a newline in a path cannot break the log line), separated by
// blanks.
std::string command_text(const std::vector<std::string>& argv);

// "exit status: 1", or "signal: 9 (SIGKILL)" (+ " (core dumped)");
// "exit status: unknown" when the system could not say.
std::string exit_text(const base::RunResult& r);

}  // namespace tv::render
