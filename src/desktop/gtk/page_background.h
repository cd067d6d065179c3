#pragma once
// What the window shows before the page has painted: the page's own
// background colour, never the toolkit theme's light one, so the first frames
// of a start are not a white flash before a dark screen.

#include <string>

#include <gtk/gtk.h>

namespace tv::desktop {

// Paints `window` in `css_colour` (any colour CSS takes) behind its content;
// returns false and changes nothing when the colour does not parse. The
// page transparency step still wins over it (its rule is more specific).
bool paint_window_background(GtkWindow* window, const std::string& css_colour);

}  // namespace tv::desktop
