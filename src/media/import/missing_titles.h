#pragma once
// Titles the launch walk finds missing are asked for one video at a time, on
// one background thread. A library of hundreds of untitled videos must not
// start hundreds of threads that each read a transcript and run a request at
// once, right when the window is drawing its first screen. A title that
// cannot be had ends the round: the backend is unreachable or refusing, and
// asking for the next video would only fail the same way. The next launch
// tries again.

#include <chrono>
#include <filesystem>
#include <functional>

namespace tv {

// Queues `video` (once, while it waits) and starts the worker when none runs.
void queue_missing_title(const std::filesystem::path& video);

// What the worker does for one video: true when the title was stored. The
// default asks the language model (generate_title_after_transcribe); tests
// may install their own (nullptr restores the default); installing one also
// ends the pause after a failure.
using TitleMaker = std::function<bool(const std::filesystem::path& video)>;
void set_missing_title_maker(TitleMaker maker);

// For tests: true once the queue is empty and no worker runs, false when
// `bound` passed first.
bool wait_missing_titles_idle(std::chrono::milliseconds bound);

}  // namespace tv
