#pragma once
// Requests to the root component from outside its render: the menu's
// "Settings..." and the update checks' finds. Each is posted to the window's
// loop as it happens, so the root's cells change on the loop thread at the
// next turn, with no timer waking the main thread to look.

#include <functional>

namespace tv {

struct ShellRequestHandlers {
  std::function<void()> open_preferences;  // "Settings..." was chosen
  std::function<void()> update_found;      // the available update was set
};

// "Settings..." was chosen. Any thread. Made while nobody listens (before the
// root's first render), it waits and is handed to the next listener.
void request_preferences();

// The root, on the loop thread: from now on the handlers run on the loop for
// each request, starting with a waiting "Settings..." and an update found
// before. The returned function stops listening (the root's unmount); a
// request already posted then does nothing.
std::function<void()> listen_shell_requests(ShellRequestHandlers handlers);

}  // namespace tv
