#pragma once
// The root component's one-time set-up on its first render, before it makes
// its cells: maximise the window unless it already is, start the audio
// output (a failure is logged once and the program runs silent), store the
// overlay window's start-up page, and register the main-thread step, which
// is removed again when the root goes. A remounted root registers a new step
// after the old one was removed; the window and the overlay page are not
// touched again.

#include <cstdint>
#include <functional>
#include <string>

#include "base/error.h"
#include "reactive/runtime.h"

namespace tv {

// Starts the process's audio output once per process; later calls give the
// first call's outcome, so a remounted root never logs the running output as
// a failure.
base::Status start_audio_output();

// What the set-up uses of the outside; the defaults are the real ones.
struct StartupHookOps {
  std::function<base::Status()> init_audio = start_audio_output;
  // Registers the main-thread step, which gives `reconcile` a turn on every
  // call; returns the id that removes it.
  std::function<std::uint64_t(std::function<void()> reconcile)> add_step;
  std::function<void(std::uint64_t)> remove_step;
  // Asks for a turn of the main-thread step soon, from any thread; every
  // write of a player wish calls it while the root is mounted.
  std::function<void()> request_step;
};

// The real registration: the page-transparency step over the host's windows.
StartupHookOps real_startup_hook_ops();

void use_root_startup_hooks(rx::Cx& cx, const StartupHookOps& ops);

// The overlay page with no clip data: what the overlay window shows until a
// clip's data arrives.
std::string default_overlay_page();

}  // namespace tv
