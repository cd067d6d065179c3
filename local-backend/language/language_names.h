#pragma once
// The languages the built-in features know by name: their two- and
// three-letter codes (the offline translator's directions use either) and
// the English name prompts and messages use.

#include <string_view>

namespace localbackend::language {

struct LanguageName {
  std::string_view two;
  std::string_view three;
  std::string_view english;
};

// By either code form; nullptr for a language not known here.
const LanguageName* language_by_code(std::string_view code);
// By English name, ignoring ASCII case.
const LanguageName* language_by_english_name(std::string_view name);

}  // namespace localbackend::language
