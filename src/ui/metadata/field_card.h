#pragma once
// One generated text of the open video (summary, title alternatives or
// chapters): shown in the form that suits it, measured against its limit,
// regenerated in the background with a way to cancel, the chapters editable
// by hand, and a gear that opens the field's settings.

#include <cstdint>
#include <filesystem>
#include <string>

#include "reactive/element.h"
#include "ui/metadata/field_generation.h"
#include "ui/metadata/metadata_services.h"

namespace tv {

struct FieldCardProps {
  std::filesystem::path video_path;
  std::string field;  // a field key; anything else renders nothing
  std::string text;   // the stored text, empty when there is none
  rx::Signal<FieldGenerations> generations;
  rx::Signal<std::uint64_t> revision;
  MetadataServicesPtr services;
  bool operator==(const FieldCardProps&) const = default;
};
rx::El FieldCard(rx::Cx& cx, const FieldCardProps& props);

}  // namespace tv
