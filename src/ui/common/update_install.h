#pragma once
// Installing the newer release the update check found, from the sidebar's
// pill or the preferences. Only one installation runs at a time in the whole
// process: both work in the install root, so a second one would race the
// first.

#include <functional>
#include <string>

#include "base/error.h"
#include "reactive/handle.h"

namespace tv {

// The installation's dealings with the system; tests give fakes.
struct UpdateHooks {
  // True when this copy is an install this user may replace.
  std::function<bool()> can_self_update;
  // Returns only on failure.
  std::function<base::Error(const std::string& download_url)> self_update;
  // Opens the link with its default handler, not waited for.
  std::function<void(const std::string& url)> open_url;
};
UpdateHooks default_update_hooks();

// Starts `hooks.self_update` on the blocking pool as a task of `scope`. A
// failure is logged and the download URL opened instead, so the user's
// browser fetches the archive. False, and nothing started, while another
// installation runs.
bool start_self_update(const rx::Handle& scope, UpdateHooks hooks, std::string url);

// True while an installation runs.
bool self_update_running();

}  // namespace tv
