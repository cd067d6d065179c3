#pragma once
// Keeps what the caption view (a transparent web view over the picture) last
// drew, and paints that over every picture; the view draws again only when
// its own window was invalidated: a new frame from its web process, a resize,
// an expose.

#include <gtk/gtk.h>

namespace tv::player {

// Takes over `view`'s drawing for as long as it lives.
void cache_caption_view(GtkWidget* view);

// How many times the view itself drew since it was cached (for tests).
int caption_view_draws(GtkWidget* view);

}  // namespace tv::player
