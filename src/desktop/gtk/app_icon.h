#pragma once
// The application's icon, carried inside the program so that a build that
// was never installed shows it too: in the window list and in the About
// dialog, which otherwise draws a missing-image sign.

namespace tv::desktop {

// Makes the icon every window's default; false (with a log line) when the
// picture cannot be read, which leaves the toolkit's own default.
bool use_app_icon();

}  // namespace tv::desktop
