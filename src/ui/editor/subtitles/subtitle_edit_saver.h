#pragma once
// Where a subtitle edit goes: the clip's shared subtitles (which the cue
// list, the preview and the timeline read) and the file of the language being
// edited. Every edit of the step, its rows, the re-wrap and the timeline ends
// here, so a translation's lines never land in subtitles.json.

#include <optional>
#include <string>
#include <utility>

#include "clips/subtitles_file.h"
#include "reactive/signal.h"

namespace tv {

using LanguageCode = std::optional<std::string>;  // none: the untranslated file

struct SubtitleEditTarget {
  std::string video_uuid;
  std::string clip_uuid;
  rx::Signal<SubtitlesFile> subtitles;
  rx::Signal<LanguageCode> active_language;

  bool operator==(const SubtitleEditTarget&) const = default;
};

// Queues `file` as the active language's file ("[{tag}] save err: {}" on
// failure) and publishes it at once, without waiting for the disk: the window
// never waits for a flush. A failed save leaves the change in memory, and the
// next edit's save, which holds the whole file, writes it again.
void save_subtitles_edit(const SubtitleEditTarget& target, const SubtitlesFile& file,
                         const char* tag = "clip-subtitles");

// Changes the shared subtitles in place with `change` (readers are told once
// the change is done), then saves the result as above.
template <class F>
void edit_subtitles(const SubtitleEditTarget& target, F&& change) {
  SubtitlesFile copy;
  {
    auto guard = target.subtitles.write();
    change(*guard);
    copy = *guard;
  }
  save_subtitles_edit(target, copy);
}

}  // namespace tv
