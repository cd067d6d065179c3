#pragma once
// For start-up measurements: with TESSARVOLDE_REPORT_FIRST_PAINT set, the
// line "[startup] first paint" is written once the page has drawn its first
// frame after the root's first patch.

#include <gtk/gtk.h>

namespace tv::desktop {

inline constexpr const char* kReportFirstPaintEnv = "TESSARVOLDE_REPORT_FIRST_PAINT";

// Call right after the root's first patch was sent to `web_view`.
void report_first_paint_when_asked(GtkWidget* web_view);

}  // namespace tv::desktop
