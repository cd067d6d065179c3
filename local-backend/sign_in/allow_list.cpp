/*
 * Turns the allow-list text into two sets, full addresses and bare domains, and answers whether an
 * address is covered by either. Parsing and lookup pass their text through the same ASCII
 * lowering, so entries match whatever the case of their ASCII letters. The first bad line ends
 * parsing with its number, and no partial list is returned.
 */
#include "sign_in/allow_list.h"

#include "access/account_keys.h"
#include "base/unicode.h"

namespace localbackend {
namespace {

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
  return out;
}

bool plain_domain(std::string_view domain) {
  return !domain.empty() && domain.size() <= 253 && domain.front() != '.' && domain.back() != '.' &&
         domain.find("..") == std::string_view::npos &&
         std::ranges::all_of(domain, [](unsigned char c) {
           return std::isalnum(c) || c == '-' || c == '.' || c >= 0x80;
         });
}

}  // namespace

base::Result<AllowList> AllowList::parse(std::string_view text) {
  AllowList list;
  int number = 0;
  while (!text.empty()) {
    // Blank and comment lines count too, so the number matches what an editor shows.
    ++number;
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (auto hash = line.find('#'); hash != std::string_view::npos) line = line.substr(0, hash);
    line = base::text::trim(line);
    if (line.empty()) continue;
    const auto at = line.find('@');
    if (at == std::string_view::npos || at == 0) {
      // `@team.example` and `team.example` store the same domain.
      const std::string_view domain = at == 0 ? line.substr(1) : line;
      if (!plain_domain(domain))
        return base::make_error("line {} is neither an address nor a domain", number);
      list.domains_.insert(ascii_lower(domain));
    } else {
      if (!is_acceptable_sign_in_address(line))
        return base::make_error("line {} is neither an address nor a domain", number);
      list.addresses_.insert(ascii_lower(line));
    }
  }
  return list;
}

bool AllowList::allows(std::string_view address) const {
  const std::string lower = ascii_lower(address);
  if (addresses_.contains(lower)) return true;
  const auto at = lower.rfind('@');
  return at != std::string::npos && domains_.contains(lower.substr(at + 1));
}

}  // namespace localbackend
