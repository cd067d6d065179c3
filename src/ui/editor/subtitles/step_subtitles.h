#pragma once
// The editor's Subtitles step: the debug-timing switch, the translate and
// clean bar, the word counts, the characters-per-line re-wrap and the cue
// rows of the lines inside the clip's window. Edits go to the file of the
// active language and into the clip's shared subtitles.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "reactive/reactive.h"
#include "ui/editor/subtitles/subtitle_edit_saver.h"
#include "ui/editor/subtitles/translate_bar.h"

namespace tv {

struct StepSubtitlesProps {
  Clip clip;  // its window, where the parameters set none
  std::filesystem::path video;  // the source video, whose record names the spoken language
  rx::Signal<ClipParameters> params;
  // The clip's shared subtitles and the language being edited, which the
  // timeline shares; the step resets the language to the original on mount.
  SubtitleEditTarget target;
  rx::Signal<bool> debug_timing;
  rx::Signal<std::int64_t> source_ms;
  rx::Signal<std::optional<std::int64_t>> seek_request;
  const SubtitleJobs* jobs = nullptr;  // nullptr: the language model

  bool operator==(const StepSubtitlesProps&) const = default;
};

rx::El StepSubtitles(rx::Cx& cx, const StepSubtitlesProps& props);

}  // namespace tv
