#pragma once
// The clip editor's shared state: the five signals every step receives as one
// property, and the further signals the frame creates once per mount and
// hands to the preview, the timeline, the bridges and the steps. All of it
// lives on the loop thread; handles are copied into closures and tasks.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_params.h"
#include "clips/clip_record.h"
#include "clips/subtitles_file.h"
#include "clips/view_enums.h"
#include "reactive/signal.h"
#include "render/segments.h"

namespace tv {

// The clip being edited, after its source video's file.
struct EditorClip {
  std::filesystem::path video;
  Clip clip;
  bool operator==(const EditorClip&) const = default;
};

class ParamsFile;

struct EditorState {
  rx::Signal<EditorClip> clip;
  rx::Signal<ClipParameters> params;
  rx::Signal<EditorStep> step;
  // Moved by every committed trim; the preview restarts on it.
  rx::Signal<std::uint64_t> restart;
  // The overlay page's timing readout.
  rx::Signal<bool> debug_timing;
  // The editor's hold on params.json, through which every save goes (a
  // save never writes over another device's change). Without one, saves
  // are queued as they come.
  std::shared_ptr<ParamsFile> params_file;
  bool operator==(const EditorState&) const = default;
};

// One word of the source video's transcript as the trim step reads it. `index`
// counts every element of the file's word list, kept or not.
struct SourceWord {
  std::string text;
  std::int64_t start_ms = 0;
  std::int64_t end_ms = 0;
  std::size_t index = 0;
  bool operator==(const SourceWord&) const = default;
};
using SourceWords = std::shared_ptr<const std::vector<SourceWord>>;

// Everything the frame shares with its children beyond `EditorState`.
struct EditorShared {
  EditorState state;
  rx::Signal<std::vector<render::SceneSegment>> scenes;
  // Read once at mount, never changed.
  SourceWords transcript_words;
  // The file of the active language (untranslated at mount).
  rx::Signal<SubtitlesFile> subtitles;
  // Which file `subtitles` holds and every subtitle edit writes: none is
  // subtitles.json, a code is subtitles-<code>.json. The subtitles step owns
  // the switch; the timeline writes through it too.
  rx::Signal<std::optional<std::string>> active_language;
  // Pixels per millisecond of the subtitle timeline.
  rx::Signal<double> timeline_zoom;
  // The player's clock while the preview shows it.
  rx::Signal<std::int64_t> current_source_ms;
  // The clock as the caption preview last drew it, and at most a little
  // behind the clock: the transport bar moves with it while the clip plays,
  // so the caption and the bar change in one frame of the page.
  rx::Signal<std::int64_t> caption_ms;
  rx::Signal<bool> centering_open;
  // Another device changed params.json while an edit made here waited to
  // be saved: the file's text then, until the user picks which to keep.
  rx::Signal<std::optional<std::optional<std::string>>> params_conflict;
  // Seeks asked of the preview: A by the subtitles step and the centring
  // modal, B by the preview itself.
  rx::Signal<std::optional<std::int64_t>> seek_a;
  rx::Signal<std::optional<std::int64_t>> seek_b;
  bool operator==(const EditorShared&) const = default;
};

// The clip's window on the source: the parameters' trim when set, else the
// clip's own bounds.
std::int64_t window_start_ms(const ClipParameters& params, const Clip& clip);
std::int64_t window_end_ms(const ClipParameters& params, const Clip& clip);

// Clone, change, write the signal, queue the params.json save (a failure is
// logged and the signal keeps the change for the next save).
template <class F>
void save_params(const EditorState& s, F&& change);
void write_params_logged(const EditorState& s, const ClipParameters& params);

template <class F>
void save_params(const EditorState& s, F&& change) {
  ClipParameters next = s.params.peek();
  change(next);
  s.params.set(next);
  write_params_logged(s, next);
}

}  // namespace tv
