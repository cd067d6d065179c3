#pragma once
// A field's settings dialog: its length limit on a slider and the
// instructions the generator gives the model, both kept for the whole
// workspace. Saving stores them and regenerates the field for the open
// video; "Reset prompt" drops the custom instructions.

#include <cstdint>
#include <filesystem>
#include <string>

#include "reactive/callback.h"
#include "reactive/element.h"
#include "ui/metadata/field_generation.h"
#include "ui/metadata/metadata_services.h"

namespace tv {

struct SettingsModalProps {
  std::string field;  // a field key; anything else renders nothing
  std::filesystem::path video_path;
  std::string instructions;  // as shown when the dialog opens
  rx::Signal<FieldGenerations> generations;
  rx::Signal<std::uint64_t> revision;
  rx::Callback<void()> on_close;
  std::uint32_t limit = 0;
  bool has_custom_prompt = false;
  bool generating = false;
  MetadataServicesPtr services;
  bool operator==(const SettingsModalProps&) const = default;
};
rx::El SettingsModal(rx::Cx& cx, const SettingsModalProps& props);

}  // namespace tv
