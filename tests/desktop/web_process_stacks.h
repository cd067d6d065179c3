#pragma once
// When a page stops answering, the stacks of the web engine's processes are
// what tell a stalled engine from a slow test: printed on the first timeout.

#include <string>

namespace tv::desktop::testing {

// Every thread's stack of each web engine process this process started, as
// the debugger prints them; empty when there is no debugger or no child.
std::string web_engine_stacks();

}  // namespace tv::desktop::testing
