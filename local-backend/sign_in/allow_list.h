#pragma once
// Who may ask a team backend for a sign-in link: addresses and whole
// domains, one a line in a file the admin keeps ("ana@team.example",
// "@team.example" or "team.example"; "#" starts a comment). Letters are
// compared without case.

#include <set>
#include <string>
#include <string_view>

#include "base/error.h"

namespace localbackend {

class AllowList {
 public:
  // A line that is neither an address nor a domain is an error naming it.
  static base::Result<AllowList> parse(std::string_view text);

  bool allows(std::string_view address) const;
  bool empty() const { return addresses_.empty() && domains_.empty(); }

 private:
  std::set<std::string> addresses_;
  std::set<std::string> domains_;
};

}  // namespace localbackend
