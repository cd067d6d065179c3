#pragma once
// The start-up passes over the current workspace's video library, run in this
// order before the window opens: loose video files into per-video folders,
// verbose transcripts into the slim layout, scene reports re-serialised with
// rounded numbers, and the legacy `video-meta.json` folded into `info.json`.
// Each does nothing while signed out, writes nothing on a current library,
// skips a damaged item with a line (never overwriting it) and never follows
// a symbolic link out of the library.

#include <optional>
#include <string_view>

#include "media/startup/media_makers.h"

namespace tv {

void nest_loose_videos(const MediaMakers& makers);
void slim_transcripts();
void round_scene_reports(const MediaMakers& makers);
void fold_legacy_video_meta();

// All four, in order.
void run_library_passes(const MediaMakers& makers);

// Whether a transcript's text is in the verbose layout (a first word with
// `text` or `confidence`, or a first paragraph with `words`), decided from the
// first elements of a file as this program writes it (two-space pretty JSON)
// without parsing the rest. Nothing when the text is laid out otherwise, or
// when `text` is only the head of the file (`whole` false) and ends before
// both first elements.
std::optional<bool> transcript_is_verbose_quick(std::string_view text, bool whole = true);

// Whether a scene report already is as the current writer leaves it, decided
// by a scan of its bytes instead of a parse and a re-serialisation: two-space
// pretty JSON, schema version 2 at the top level, and no number with more
// than six decimals or an exponent. False sends it down the full path.
bool scene_report_looks_rounded(std::string_view text);

}  // namespace tv
