#include "ui/common/file_patterns.h"

#include <fmt/format.h>

namespace tv {

std::string any_case_pattern(std::string_view ext) {
  std::string out = "*.";
  for (char c : ext) {
    if (c >= 'a' && c <= 'z')
      out += fmt::format("[{}{}]", c, static_cast<char>(c - 'a' + 'A'));
    else
      out += c;
  }
  return out;
}

}  // namespace tv
