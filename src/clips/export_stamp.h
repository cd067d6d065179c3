#pragma once
// Where the cloud copy of an export lives, recorded in its clip's
// exports.json once the post composer has uploaded it.

#include <filesystem>
#include <string_view>

#include "base/error.h"

namespace tv {

// The first record naming the export file (in its workspace-relative form)
// gets the storage key, replacing an earlier one; a file not listed yet gets
// a new "Horizontal" record stamped now. Goes through `update_exports_file`,
// so a render appending at the same moment loses nothing. Blocks.
base::Status stamp_export_storage_key(std::string_view video_uuid, std::string_view clip_uuid,
                                      const std::filesystem::path& export_file, std::string_view key);

}  // namespace tv
