#pragma once
// One card of the Template step: a saved style or a preset with its live
// sample, its state (current, edited) and its badge buttons. All cards share
// one action callback, so an unchanged card is skipped on the step's render.

#include <cstddef>
#include <string>
#include <vector>

#include "clips/saved_presets.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"

namespace tv {

enum class CardAction { Apply, Reset, Edit, Delete };

struct TemplateCardProps {
  // Set for a saved style card; a preset card carries the preset's id in
  // `preset_id`.
  std::optional<CustomSubtitleStyle> saved;
  std::string preset_id;
  std::string name;
  SubtitleParams look;  // what the sample draws
  std::vector<std::string> demo_words;
  std::size_t demo_highlight = 0;
  bool current = false;
  bool edited = false;
  rx::Callback<void(CardAction, const TemplateCardProps&)> on_action;
  bool operator==(const TemplateCardProps&) const = default;
};
rx::El TemplateCard(rx::Cx& cx, const TemplateCardProps& props);

}  // namespace tv
