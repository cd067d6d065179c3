#pragma once
// The application's single-choice picker, drawn in its own palette in place
// of a native select box. The parent owns the chosen value and receives a
// change request; the dropdown owns only whether its menu is open. A
// transparent full-window backdrop under the open menu closes it on any click
// outside (and the page-wide Escape handling clicks that backdrop).

#include <optional>
#include <string>
#include <vector>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct DropdownOption {
  std::string value;
  std::string label;
  bool disabled = false;
  bool operator==(const DropdownOption&) const = default;
};

struct DropdownFlatProps {
  std::string value;
  std::vector<DropdownOption> options;
  std::optional<std::string> placeholder;
  std::optional<std::string> width;  // a CSS length
  std::optional<std::string> title;
  rx::Callback<void(std::string)> on_change;
  bool disabled = false;
  bool operator==(const DropdownFlatProps&) const = default;
};
rx::El DropdownFlat(rx::Cx& cx, const DropdownFlatProps& props);

// The trigger's text: the first matching option's label, else the
// placeholder, else empty.
std::string dropdown_trigger_text(const DropdownFlatProps& props);

}  // namespace tv
