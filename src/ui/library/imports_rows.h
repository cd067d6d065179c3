#pragma once
// The Imports view's rules apart from its rendering: the download card's six
// rows and the name the "Import finished" banner shows.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "media/library/library.h"
#include "ui/widgets/import_steps.h"

namespace tv {

// The running download row: its sizes (and a percent only while the
// download is known to be short of its total), then the five pending stages.
std::vector<ImportStep> download_card_steps(std::optional<double> fraction,
                                            std::optional<std::uint64_t> bytes_done,
                                            std::optional<std::uint64_t> bytes_total);

// The title of the library row for `finished` (compared component by
// component), else the path's file name, lossily decoded.
std::string finished_banner_name(const std::filesystem::path& finished,
                                 const std::vector<LibraryVideo>& library);

}  // namespace tv
