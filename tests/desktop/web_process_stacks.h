#pragma once
// When a page stops answering, the stacks of the web engine's processes are
// what tell a stalled engine from a slow test: printed on the first timeout.

#include <sys/types.h>

#include <string>
#include <vector>

namespace tv::desktop::testing {

// Every thread's stack of each web engine process this process started, as
// the debugger prints them; empty when there is no debugger or no child.
std::string web_engine_stacks();

// The web engine's processes that run pages (not its network process),
// started by this process.
std::vector<pid_t> web_page_processes();

}  // namespace tv::desktop::testing
