#pragma once
// The newer release the update checks have found, for whoever shows it (the
// sidebar's update pill, the preferences). Only ever set, never cleared: a
// later failed check keeps what an earlier one found.

#include <cstdint>
#include <functional>
#include <optional>

#include "app/update/manifest.h"

namespace tv {

void set_available_update(const Manifest& manifest);
std::optional<Manifest> available_update();
// Moves on every set, also when the same manifest is set again.
std::uint64_t available_update_revision();

// Back to how the process starts: nothing found, revision 0. The store is
// process-wide, so a test that made a find ends with this; the program never
// calls it.
void forget_available_update();

// Called after every set, on the setter's thread (the shell hands it on to
// the window's loop). One listener; an empty function removes it.
void on_available_update(std::function<void()> listener);

}  // namespace tv
