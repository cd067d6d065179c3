#pragma once
// What the Images pane's controls do: stars, the collection dropdowns and
// prompt, the selection bar and deleting the selected images.

#include <filesystem>
#include <string>
#include <vector>

#include "ui/library/collection_actions.h"
#include "ui/root/root_cells.h"

namespace tv {

CollectionCells image_collection_cells(const RootCells& cells);

void toggle_image_favorite(const RootCells& cells, const std::filesystem::path& image);
// "+ New collection…" opens the prompt with the selection's ids; a uuid adds them.
void add_image_selection_to_collection(const RootCells& cells, const std::string& value);
// Empties the selection; the anchor stays.
void clear_image_selection(const RootCells& cells);
// Opens the confirmation for the selection as it is now; nothing when empty.
void request_image_delete(const RootCells& cells);
void cancel_image_delete(const RootCells& cells);
// Deletes the confirmation's images, drops them from the favourites, then
// clears the selection and the anchor and closes the confirmation.
void delete_pending_images(const RootCells& cells);

// One image: the file first; its sidecar and thumbnail only once the file is
// gone (removed now or absent already, as for a cloud-only image), so a file
// that stays keeps its title and description. Then the three workspace paths
// are tombstoned and deleted from the cloud copy. Anything but a direct child
// of the current workspace's images folder is refused and logged.
enum class ImageDeletion { Refused, FileStayed, Gone };
ImageDeletion delete_image_files(const std::filesystem::path& image);

}  // namespace tv
