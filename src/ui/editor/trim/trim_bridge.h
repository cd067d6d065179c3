#pragma once
// The trim step's program side: a settled drag's range stored in
// params.json and clip.json, the subtitles rebuilt for it, the preview told
// to restart.

#include <cstdint>
#include <optional>

#include "base/json.h"
#include "reactive/async/task.h"
#include "reactive/eval.h"
#include "ui/editor/editor_state.h"

namespace tv {

struct TrimCommit {
  std::int64_t start_ms = 0, end_ms = 0;
  bool operator==(const TrimCommit&) const = default;
};
// {"kind": "trim_commit", start_ms, end_ms}: both integers with
// 0 <= start < end, else nothing (a damaged message must not store an empty
// or inverted clip).
std::optional<TrimCommit> read_trim_commit(const base::json::Json& message);

// Stores one commit: the parameters (signal, then file), clip.json under its
// lock (the in-memory clip only once written), then the subtitle rebuild on
// the pool, then the restart counter.
rx::Task<void> apply_trim_commit(TrimCommit commit, EditorShared shared);

// Answers the trim script's channel until it closes; one commit at a time.
rx::Task<void> run_trim_bridge(rx::EvalHandle channel, EditorShared shared);

}  // namespace tv
