#pragma once
// The metadata view of the open video: its cover card, its info card and the
// three generated fields. The pane holds no state; it reads the video's
// records on every render of the root and hands the cards their starting
// texts and the root's cells.

#include <array>
#include <filesystem>
#include <string>

#include "reactive/element.h"
#include "ui/metadata/metadata_services.h"
#include "ui/root/root_cells.h"

namespace tv {

struct MetadataPaneValues {
  std::string title;  // the record's title, even blank; else the file name
  std::string date;   // the UTC day of the import, "YYYY-MM-DD"
  std::string notes;
  std::array<std::string, 3> fields;  // summary, title alternatives, chapters
  std::string file_name;  // the imported file's own name; empty for a link's download
  bool operator==(const MetadataPaneValues&) const = default;
};

// All empty texts for a video without a readable info.json; a field without
// an entry in metadata.json is empty.
MetadataPaneValues metadata_pane_values(const std::filesystem::path& video);

// Nothing while no video is open.
rx::El metadata_pane(const RootCells& cells, const MetadataServicesPtr& services);

}  // namespace tv
