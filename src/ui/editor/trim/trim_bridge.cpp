/*
 * Receives settled trim ranges from the page and carries each through storage, subtitle rebuilding
 * and a preview restart. The channel loop validates a message and then awaits the whole commit
 * before receiving again, so two commits from one loop never overlap. Parameters and clip are
 * updated before the rebuild starts, and a failed rebuild is logged without undoing them.
 */
#include "ui/editor/trim/trim_bridge.h"

#include <utility>

#include "base/log.h"
#include "clips/clip_update.h"
#include "clips/trim_resync.h"
#include "reactive/async/blocking.h"
#include "ui/common/page_fields.h"

namespace tv {

std::optional<TrimCommit> read_trim_commit(const base::json::Json& message) {
  const std::string* kind = page_kind(message);
  if (!kind || *kind != "trim_commit") return std::nullopt;
  auto start = page_int64(message, "start_ms");
  auto end = page_int64(message, "end_ms");
  if (!start || !end || *start < 0 || *start >= *end) return std::nullopt;
  return TrimCommit{*start, *end};
}

namespace {

void store_range_in_params(const EditorState& s, const TrimCommit& c) {
  save_params(s, [&](ClipParameters& p) {
    p.start_ms = c.start_ms;
    p.end_ms = c.end_ms;
  });
}

// The queued change touches just the two range fields of the record it is given, leaving the rest
// of the disk copy alone. It captures the commit by value, so it does not depend on the caller's
// reference staying alive.
void store_range_in_clip(const EditorState& s, const TrimCommit& c) {
  const Clip& clip = s.clip.peek().clip;
  queue_clip_json_update(
      clip.video_uuid, clip.uuid,
      [c](Clip& on_disk) {
        on_disk.start_ms = c.start_ms;
        on_disk.end_ms = c.end_ms;
      },
      "trim", "persist clip range");
  EditorClip next = s.clip.peek();
  next.clip.start_ms = c.start_ms;
  next.clip.end_ms = c.end_ms;
  s.clip.set(std::move(next));
}

}  // namespace

rx::Task<void> apply_trim_commit(TrimCommit commit, EditorShared shared) {
  // This reference stays valid across the co_await because `shared` is a by-value parameter, kept
  // in the coroutine's own frame.
  const EditorState& s = shared.state;
  store_range_in_params(s, commit);
  store_range_in_clip(s, commit);
  // A copy taken before suspending: the job works from its own values and never reads the signals
  // from the pool.
  const EditorClip open = s.clip.peek();
  auto job = rx::run_blocking([video = open.video, v = open.clip.video_uuid, id = open.clip.uuid, commit] {
    return resync_subtitles_after_trim(video, v, id, commit.start_ms, commit.end_ms);
  });
  auto joined = co_await job;
  // Failure has two layers: the job itself may not complete, or it may complete and return an
  // error from the rebuild.
  if (!joined.ok()) {
    base::diag("trim", "subtitle resync join err: {}", joined.error().message);
  } else if (!joined.value()) {
    base::diag("trim", "subtitle resync err: {}", joined.value().error().chain());
  } else if (!shared.active_language.peek()) {
    // The rebuild rewrites the untranslated file; while a translation is
    // shown, its file stays what the shared subtitles hold.
    shared.subtitles.set(std::move(joined.value()).value());
  }
  // Reached after success and failure alike, since the range has changed either way. Incrementing
  // gives the signal a new value each time.
  s.restart.set(s.restart.peek() + 1);
}

rx::Task<void> run_trim_bridge(rx::EvalHandle channel, EditorShared shared) {
  while (auto message = co_await channel.recv()) {
    if (auto commit = read_trim_commit(*message)) co_await apply_trim_commit(*commit, shared);
  }
  base::diag("trim-drag", "recv err: the page script's channel closed");
}

}  // namespace tv
