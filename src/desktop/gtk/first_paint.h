#pragma once
// For start-up measurements: with TESSARVOLDE_REPORT_FIRST_PAINT set, the
// line "[startup] first paint" is written once the page has drawn a frame
// after the root's first patch that shows every CSS selector the variable
// lists, one a line ("1": the first frame, whatever it shows).

#include <chrono>
#include <string>
#include <string_view>

#include <gtk/gtk.h>

namespace tv::desktop {

inline constexpr const char* kReportFirstPaintEnv = "TESSARVOLDE_REPORT_FIRST_PAINT";

// The page script that resolves once every selector of `wanted` (one a
// line; none: at once) matches and two animation frames passed.
std::string first_paint_script(std::string_view wanted);

// Call right after the root's first patch was sent to `web_view`.
void report_first_paint_when_asked(GtkWidget* web_view);

// A window kept hidden draws no frame: past this the held work starts anyway.
inline constexpr unsigned kFirstPaintLimitSecs = 10;

// Call right after the root's first patch was sent to `web_view`: opens
// base::first_paint_gate once the page has drawn a frame after it (or failed
// to say so), or after kFirstPaintLimitSecs, whichever comes first.
void open_first_paint_gate_after_frame(GtkWidget* web_view);

// With TESSARVOLDE_STARTUP_TIMES set: "[startup] <step>: <us> us", the time
// since `since`, and `since` moved to now for the next step.
void report_startup_step(std::string_view step, std::chrono::steady_clock::time_point& since);

}  // namespace tv::desktop
