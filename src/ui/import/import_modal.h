#pragma once
// The dialog through which new media enter the library: a link (optionally
// one section of the video) or a file picked on this computer. It starts no
// analysis itself: a link goes back through `on_link`, a picked video's
// library path through `on_imported`. Every way out sets `open` to false.

#include <optional>
#include <string>

#include "media/library/video_info.h"
#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct ImportModalProps {
  rx::Signal<bool> open;
  rx::Callback<void(std::string, std::optional<DownloadSection>)> on_link;
  // "Choose file…": the owner shows the native picker and runs the import on
  // the blocking pool, then closes the dialog (a cancelled pick keeps it).
  rx::Callback<void()> on_choose_file;
  bool operator==(const ImportModalProps&) const = default;
};
rx::El ImportModal(rx::Cx& cx, const ImportModalProps& props);

}  // namespace tv
