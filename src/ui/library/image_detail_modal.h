#pragma once
// One library image large beside its Title and Description (saved to the
// image's sidecar when a field loses focus, or on Enter in the Title) and
// three facts about its file. A cloud-only image shows its thumbnail while its
// file is fetched, then the file.

#include <cstdint>
#include <optional>
#include <string>

#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

struct ImageDetailModalProps {
  // The open image's path; none while closed. The modal closes by clearing it.
  rx::Signal<std::optional<std::string>> open_image_path;
  bool operator==(const ImageDetailModalProps&) const = default;
};
rx::El ImageDetailModal(rx::Cx& cx, const ImageDetailModalProps& props);

// Local date and time of Unix seconds, "2024-03-05 14:07"; "—" for 0 or a
// time the C library cannot convert.
std::string image_imported_text(std::uint64_t unix_secs);

}  // namespace tv
