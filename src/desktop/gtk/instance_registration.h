#pragma once
// Registering the application on the session bus: as the one instance, or
// as a second one that hands its arguments to the first.

#include <gio/gio.h>

namespace tv::desktop {

// Registers `app`. A first instance that has just ended (a crash, a kill)
// may still hold the name for a moment: asked about its actions, it never
// answers, and registration fails. That failure is tried again a few times,
// a short pause apart, so the new start becomes the instance instead of
// ending with nothing shown. Any other failure is left to the caller's
// `g_application_run`, which reports it.
void register_instance(GApplication* app);

}  // namespace tv::desktop
