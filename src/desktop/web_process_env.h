#pragma once
// How the web processes draw, set in the environment they inherit: once by
// the program before anything starts one, and the same by the benchmarks of
// real pages, so the figures they give are those of the window the user sees.

namespace tv::desktop {

// A value already in the environment (the user's, a test's) is kept.
void set_web_process_rendering_env();

// How this process's own windows are drawn: read once, when the toolkit
// starts, so set before that. A value already in the environment is kept.
void set_window_rendering_env();

}  // namespace tv::desktop
