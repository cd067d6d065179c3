#pragma once
// The open video's title, date and private notes, each saved into info.json
// when its field loses focus with a text other than the saved one, and a
// button that asks the language model to fill all three from the
// transcript; after a fill the fields flash briefly. The fields follow the
// saved values (a teammate's, through sync) unless the user is typing.

#include <cstdint>
#include <filesystem>
#include <string>

#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/metadata/metadata_services.h"

namespace tv {

// How long the fields carry "is-just-filled" after a fill; the flash itself
// (1.4 s) is over by then.
inline constexpr std::int64_t kJustFilledMs = 1500;

struct InfoCardProps {
  std::filesystem::path video_path;
  std::string title;  // the saved texts, as the pane read them from info.json
  std::string date;
  std::string notes;
  rx::Signal<std::uint64_t> revision;
  MetadataServicesPtr services;
  std::string file_name;  // shown read-only when not empty
  bool operator==(const InfoCardProps&) const = default;
};
rx::El InfoCard(rx::Cx& cx, const InfoCardProps& props);

}  // namespace tv
