/*
 * Builds file dialog filters that accept an extension in any mix of letter cases, by writing each
 * lower-case letter as a bracketed pair.
 */
#include "ui/common/file_patterns.h"

#include <utility>

#include <fmt/format.h>

namespace tv {

std::string any_case_pattern(std::string_view ext) {
  std::string out = "*.";
  for (char c : ext) {
    // Digits and upper-case letters pass unchanged: "MP4" would give "*.MP4" and match only that
    // spelling, so extensions are passed in lower case.
    if (c >= 'a' && c <= 'z')
      out += fmt::format("[{}{}]", c, static_cast<char>(c - 'a' + 'A'));
    else
      out += c;
  }
  return out;
}

desktop::FileDialogOptions open_one_file_dialog(std::string_view name,
                                                std::initializer_list<const char*> extensions) {
  desktop::FileFilter filter{std::string(name), {}};
  for (const char* ext : extensions) filter.patterns.push_back(any_case_pattern(ext));
  desktop::FileDialogOptions options;
  options.filters.push_back(std::move(filter));
  return options;
}

}  // namespace tv
