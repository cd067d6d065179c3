#pragma once
// The text field every form uses, and the search box built on it. The field
// is uncontrolled: the page owns the text while the user types; the element
// is seeded once and then only reports input, commit (Enter in a single-line
// field, or loss of focus) and Escape. A parent that must show another text
// later gives the field a new key.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct UncontrolledInputProps {
  std::string initial_value;  // read at the first render only
  std::string input_type = "text";
  std::optional<std::string> cls;
  std::optional<std::string> placeholder;
  std::optional<std::string> title;
  std::optional<std::uint32_t> rows;  // multi-line only
  bool multiline = false;
  bool autofocus = false;
  bool spellcheck = false;
  rx::Callback<void(std::string)> on_input;
  rx::Callback<void(std::string)> on_commit;
  // Enter in a single-line field only (a form whose Cancel must not submit
  // on the blur that a click on Cancel causes).
  rx::Callback<void(std::string)> on_enter;
  rx::Callback<void()> on_escape;
  bool operator==(const UncontrolledInputProps&) const = default;
};
rx::El UncontrolledInput(rx::Cx& cx, const UncontrolledInputProps& props);

struct SearchFieldProps {
  std::vector<std::pair<std::string, std::string>> scope_options;  // (value, label)
  std::string placeholder;
  rx::Signal<std::string> query;  // the parent filters by these two
  rx::Signal<std::string> scope;
  bool operator==(const SearchFieldProps&) const = default;
};
rx::El SearchField(rx::Cx& cx, const SearchFieldProps& props);

}  // namespace tv
