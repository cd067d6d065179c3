/*
 * Checks a whole address in one pass for its shape and one for its bytes, and separately escapes
 * an address for use in a key.
 */
#include "access/account_keys.h"

#include <fmt/format.h>

namespace localbackend {

bool is_acceptable_sign_in_address(std::string_view address) {
  const auto at = address.find('@');
  if (address.empty() || address.size() > 320 || at == std::string_view::npos || at == 0 ||
      at + 1 >= address.size() || address.find('@', at + 1) != std::string_view::npos)
    return false;
  for (unsigned char c : address) {
    // Reading bytes as unsigned lets those from 0x80 up, as in UTF-8 text, pass this test.
    if (c < 0x21 || c == 0x7F) return false;
    if (std::string_view("/\\%?#<>\"").find(static_cast<char>(c)) != std::string_view::npos)
      return false;
  }
  return true;
}

std::string account_key_part(std::string_view address) {
  std::string out;
  out.reserve(address.size());
  for (unsigned char c : address) {
    // Escaping the percent sign too keeps results distinct: "a/b" gives "a%2Fb", while "a%2Fb"
    // gives "a%252Fb".
    if (c == '/' || c == '%' || c == '\\' || c < 0x20 || c == 0x7F)
      out += fmt::format("%{:02X}", c);
    else
      out.push_back(static_cast<char>(c));
  }
  return out;
}

}  // namespace localbackend
