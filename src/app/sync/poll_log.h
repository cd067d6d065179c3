#pragma once
// A pull that keeps failing (offline, the backend down) is tried every few
// seconds by two threads; the log says so once when it starts failing, again
// only when the reason changes, and once when pulls succeed again.

#include <string>
#include <string_view>

namespace tv {

// Records how the pull of `workspace_id` went: `error` empty for success.
void note_pull_outcome(std::string_view workspace_id, std::string_view error);

}  // namespace tv
