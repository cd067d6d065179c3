/*
 * Adds the ellipsis only when the shortened text has fewer bytes than the input.
 */
#include "base/ellipsize.h"

#include "base/unicode.h"

namespace base::text {

std::string ellipsize(std::string_view s, std::size_t n) {
  const std::string_view head = take_chars(s, n);
  if (head.size() == s.size()) return std::string(s);
  return std::string(head) + "…";
}

}  // namespace base::text
