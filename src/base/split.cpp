/*
 * Cuts text at each separator into uncopied views, so the caller's bytes must outlive them.
 */
#include "base/split.h"

namespace base {

std::vector<std::string_view> split(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  while (true) {
    const std::size_t at = s.find(sep, start);
    if (at == std::string_view::npos) {
      // The rest is kept even when empty: "a," split at ',' gives "a" and "".
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, at - start));
    start = at + 1;
  }
}

}  // namespace base
