#pragma once
// The dialog through which new media enter the library: a link (optionally
// one section of the video) or a file picked on this computer. It starts no
// analysis itself: a link goes back through `on_link`, a picked video's
// library path through `on_imported`, a picked file that holds no video
// through `on_failed`. Every way out sets `open` to false.

#include <filesystem>
#include <optional>
#include <string>

#include "desktop/platform.h"
#include "media/library/video_info.h"
#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct ImportModalProps {
  rx::Signal<bool> open;
  rx::Callback<void(std::string, std::optional<DownloadSection>)> on_link;
  // A picked video's library path (or the picked file itself when its copy
  // failed); images and audio files never come here.
  rx::Callback<void(std::filesystem::path)> on_imported;
  // Why a picked file is not a video that can be imported, for the user.
  rx::Callback<void(std::string)> on_failed;
  bool operator==(const ImportModalProps&) const = default;
};
rx::El ImportModal(rx::Cx& cx, const ImportModalProps& props);

// The one filter of the open-file dialog: every extension the import takes,
// in any letter case.
desktop::FileDialogOptions media_file_dialog();

}  // namespace tv
