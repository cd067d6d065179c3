#pragma once
// The transcript view: the open video's words by paragraph, with search,
// speaker names, clips made from a selection or from checked paragraphs, and
// the export menu. A render function of the root's cells: it keeps no state
// of its own, and draws again whenever the root does. The files behind it are
// parsed once per change (see transcript_content.h), and the paragraphs are
// components of their own, so a render with nothing changed is cheap and
// sends the page nothing.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include "clips/selection_clip.h"
#include "reactive/eval.h"
#include "reactive/reactive.h"
#include "ui/transcript/transcript_sync.h"

namespace tv {

struct RootCells;

struct TranscriptPaneInputs {
  std::optional<std::filesystem::path> video;
  // The page's transcript script; the search command goes to it.
  rx::Signal<std::optional<rx::EvalHandle>> sync_script;
  rx::Signal<std::optional<TranscriptSelection>> selection;
  rx::Signal<std::optional<std::string>> export_status;
  rx::Signal<std::optional<std::string>> clip_status;
  rx::Signal<std::optional<std::string>> editing_speaker;  // raw speaker key
  rx::Signal<std::set<std::uint64_t>> checked;             // paragraph indices
  rx::Signal<std::string> query;
  rx::Signal<std::uint64_t> current_match;
  std::function<void(const TranscriptSelection&)> on_create_clip;
  // The page script's asks to bring a word into view.
  rx::Signal<TranscriptReveal> reveal = {};
};

rx::El transcript_pane(const TranscriptPaneInputs& in);

// The pane on the root's cells, creating clips through the root's task
// handle so a clip being made survives leaving the view.
rx::El transcript_root_pane(const RootCells& cells);

}  // namespace tv
