#pragma once
// Turns of the main thread for code that must act there without input: the
// host runs every step handler for each event of the main window, and once
// after any thread asks for a turn (several asks before it runs make one
// turn), so a wish recorded elsewhere gets carried out promptly.

#include <cstdint>
#include <functional>

namespace tv::desktop {

using StepHandler = std::function<void()>;

// Loop thread only.
std::uint64_t add_step_handler(StepHandler handler);
void remove_step_handler(std::uint64_t id);
// Runs every handler in registration order (loop thread).
void run_step_handlers();

// Any thread: one coalesced turn of the handlers on the loop.
void request_step_turn();

}  // namespace tv::desktop
