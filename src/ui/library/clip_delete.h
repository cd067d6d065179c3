#pragma once
// Deleting clips from either clip list: the selection bar, the bulk and the
// single delete dialogs, and the removal of one clip's files.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "reactive/element.h"
#include "ui/library/clip_listing.h"
#include "ui/root/root_cells.h"

namespace tv {

// Removes the clip's folder (a params.json left by a removal that failed part
// way goes too; nothing makes the folder again). Once the folder is gone its
// "clips/<video>/<clip>/" is tombstoned and deleted from the cloud copy, so
// sync brings nothing back. Ids that are not UUIDs delete nothing. Errors are
// not reported: a folder that survived stays in the list.
void delete_clip_files(std::string_view video_uuid, std::string_view clip_uuid);

struct ClipDeleteTexts {
  std::string title;
  std::string message;
};
// For n clips: the singular texts for 1, else the counted ones.
ClipDeleteTexts clip_delete_texts(std::size_t n);

// The bar counting the whole selection, hidden clips included.
rx::El clip_list_bulk_bar(const RootCells& cells);
// The bulk dialog while open. It asks about, and confirm deletes, the
// selected clips among `shown` (the list as displayed); confirm then clears
// the whole selection.
rx::El clip_bulk_delete_dialog(const RootCells& cells, const std::vector<ListedClip>& shown);
// The single dialog while a card's delete button set its target.
rx::El clip_delete_dialog(const RootCells& cells);

}  // namespace tv
