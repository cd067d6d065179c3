/*
 * Turns a transcript selection into a clip and then has it titled, reporting progress through the
 * shared cells. Both public overloads check the open video, set the first status and spawn one
 * coroutine, which awaits the create and retitle steps as blocking jobs. A failed create ends in
 * an error status, while a failed retitle still opens the clip as created. Either way the revision
 * is bumped and the status cleared after a delay.
 */
#include "ui/transcript/clip_creation.h"

#include "base/log.h"
#include "base/unicode.h"
#include "clips/titles/clip_titles.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Uses `peek` so that bumping never subscribes the caller to the revision.
void bump(const rx::Signal<std::uint64_t>& revision) {
  revision.set(revision.peek() + 1);
}

}  // namespace

// Takes its arguments by value because it outlives the call that spawned it.
rx::Task<void> run_clip_creation(fs::path video, std::string video_uuid,
                                 TranscriptSelection selection, ClipCreationCells cells,
                                 ClipCreationSteps steps) {
  auto create_job = rx::run_blocking([create = steps.create, video, selection] {
    return create(video, selection);
  });
  auto created = co_await create_job;
  // Two layers of failure: `ok()` tells whether the job itself ran through, the value inside
  // whether the clip was created.
  if (!created.ok()) {
    base::diag("clips", "join err: {}", created.error().message);
    cells.status.set(std::string("Clip failed"));
    bump(cells.clips_revision);
  } else if (!created.value()) {
    const base::Error& error = created.value().error();
    base::diag("clips", "create err: {}", error.chain());
    cells.status.set("Clip failed: " + error.message());
    bump(cells.clips_revision);
  } else {
    Clip clip = std::move(*created.value());
    base::diag("clips", "created {}", clip.uuid);
    // Bumped before titling so that lists can show the new clip meanwhile; the bump at the end
    // brings in the title.
    bump(cells.clips_revision);
    cells.status.set(std::string("Generating title…"));
    auto retitle_job = rx::run_blocking([retitle = steps.retitle, video_uuid, id = clip.uuid] {
      return retitle(video_uuid, id);
    });
    auto titled = co_await retitle_job;
    if (!titled.ok())
      base::diag("clip-title", "manual: join err: {}", titled.error().message);
    else if (!titled.value())
      base::diag("clip-title", "manual: clip load failed");
    else
      clip = std::move(*titled.value());
    // Read before the clip is moved into `open_clip` on the next line.
    const bool has_title = clip.title.has_value();
    cells.open_clip.set(std::pair{video, std::move(clip)});
    cells.status.set(std::string(has_title ? "Clip created" : "Clip created (no title)"));
    bump(cells.clips_revision);
  }
  co_await rx::sleep_ms(kClipStatusClearMs);
  if (cells.status.peek()) cells.status.set(std::nullopt);
}

namespace {

// `spawn` is called at most once, before this returns, so the callers' lambdas may capture their
// scope or handle by reference.
template <class Spawn>
void start_clip_creation(const std::optional<fs::path>& open_video,
                         const TranscriptSelection& selection, const ClipCreationCells& cells,
                         ClipCreationSteps steps, const Spawn& spawn) {
  if (!open_video) return;
  const fs::path& video = *open_video;
  const std::string name = video.filename().string();
  // A path ending in a slash has an empty filename. Such paths return before any status is set.
  if (name.empty() || name == "..") return;
  // The id is the filename without its last extension: "talk.mp4" gives "talk".
  std::string uuid = base::text::lossy_utf8(video.stem().string());
  cells.status.set(std::string("Creating clip…"));
  spawn(run_clip_creation(video, std::move(uuid), selection, cells, std::move(steps)));
}

}  // namespace

void create_clip_from_selection(const std::optional<fs::path>& open_video,
                                const TranscriptSelection& selection,
                                const ClipCreationCells& cells, rx::TaskScope& scope,
                                ClipCreationSteps steps) {
  start_clip_creation(open_video, selection, cells, std::move(steps),
                      [&scope](rx::Task<void> t) { scope.spawn(std::move(t)); });
}

// Same as above, but the task is spawned on a component's handle instead of a scope.
void create_clip_from_selection(const std::optional<fs::path>& open_video,
                                const TranscriptSelection& selection,
                                const ClipCreationCells& cells, const rx::Handle& owner,
                                ClipCreationSteps steps) {
  start_clip_creation(open_video, selection, cells, std::move(steps),
                      [&owner](rx::Task<void> t) { owner.spawn(std::move(t)); });
}

}  // namespace tv
