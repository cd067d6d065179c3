#pragma once
// The toolkit shows a page element's tooltip just under the pointer, where it
// lies over the control below the one hovered (the Translate row under
// "Clean"), and as a window of its own it took the click meant for that
// control. Tooltips of `view` are moved above the pointer instead, and let
// the pointer through: a press reaches the page under them, and moving onto
// another element hides them as it would anywhere else.

#include <gtk/gtk.h>

namespace tv::desktop {

void keep_tooltips_off_the_controls_below(GtkWidget* view);

}  // namespace tv::desktop
