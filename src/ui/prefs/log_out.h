#pragma once
// Logging out: the device is revoked on the backend in the background, and
// every file the application keeps locally is removed once nothing writes
// there any more.

#include <cstdint>
#include <filesystem>
#include <string>

#include "app/session.h"
#include "ui/prefs/preferences_modal.h"

namespace tv {

// The confirmation's message for `unsynced` files a log-out would delete
// before they reached the cloud.
std::string logout_message(std::uint64_t unsynced);

// Thread body: tells the backend this device signed out. The outcome is
// only logged.
void revoke_device_on_logout(Session session);

// Stops the sync, the renders and the imports and lets the queued record
// saves land (each bounded), then empties
// the application-support folder in up to five passes: each entry that
// cannot be removed gives one "[wipe] attempt" line per pass. The folder
// itself stays. Blocks: run it off the window's thread.
void stop_writers_and_wipe(const SignOutSteps& steps);

}  // namespace tv
