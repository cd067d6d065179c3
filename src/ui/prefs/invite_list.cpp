/*
 * Edits the invite form's state in place: typing fills the field, and adding moves its trimmed
 * text into the list.
 */
#include "ui/prefs/invite_list.h"

#include <algorithm>

#include "base/unicode.h"

namespace tv {

void InviteList::type(std::string text) {
  email = std::move(text);
  notice = false;
}

bool InviteList::can_add() const {
  return base::text::trim(email).find('@') != std::string_view::npos;
}

void InviteList::add() {
  if (!can_add()) return;
  std::string address(base::text::trim(email));
  if (std::find(pending.begin(), pending.end(), address) == pending.end())
    pending.push_back(std::move(address));
  email.clear();
  // Add raises the notice too, yet it stays hidden until the list empties, as when the last
  // address is removed.
  notice = true;
}

void InviteList::remove(std::size_t index) {
  if (index < pending.size()) pending.erase(pending.begin() + static_cast<std::ptrdiff_t>(index));
}

void InviteList::send() {
  pending.clear();
  notice = true;
}

}  // namespace tv
