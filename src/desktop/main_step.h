#pragma once
// The main-thread step: handlers the window runs on the main thread for every
// event of its event loop, and once more after any thread asks for a turn (so
// work driven by a clock, like the native player's, moves without input).

#include <cstdint>
#include <functional>

namespace tv::desktop {

std::uint64_t add_main_step(std::function<void()> step);
void remove_main_step(std::uint64_t id);

// Any thread: one turn soon on the main thread. Requests made before that
// turn runs share it.
void request_main_step();

// Main thread: runs every step now (the window calls it for each event).
void run_main_steps();

}  // namespace tv::desktop
