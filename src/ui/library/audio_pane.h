#pragma once
// The Audio pane: the workspace's audio files as playable cards, with a
// search over names and sidecar titles, a zoom and an Import button. A plain
// function of the root's cells; the list is read from disk on every render.

#include <string>

#include "media/audios/audio_library.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

rx::El audio_pane(const RootCells& cells);

// Whether the lower-cased query (not trimmed) is in the lower-cased name, or
// else in the sidecar's lower-cased title.
bool audio_matches(const LibraryAudio& audio, const std::string& needle);

// The sidecar's title when it holds anything besides white space (as stored),
// else the file name.
std::string audio_display_title(const LibraryAudio& audio);

struct AudioCardProps {
  std::string path;
  std::string name;
  std::string url;
  bool operator==(const AudioCardProps&) const = default;
};
rx::El AudioCard(rx::Cx& cx, const AudioCardProps& props);

}  // namespace tv
