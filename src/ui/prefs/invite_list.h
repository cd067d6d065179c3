#pragma once
// The Invite tab's addresses, kept in memory only: nothing is sent.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tv {

struct InviteList {
  std::string email;                 // the field's text
  std::vector<std::string> pending;  // in the order added, no exact duplicates
  bool notice = false;               // set by Add and Send, cleared by typing
  bool operator==(const InviteList&) const = default;

  // The field's text changed.
  void type(std::string text);
  // True when Add would take the field's text: it holds "@" once trimmed.
  bool can_add() const;
  // Adds the trimmed text unless already pending (letter case counts); the
  // field empties either way. Nothing happens when can_add() is false.
  void add();
  // Removes the address at `index`; nothing for an index past the end.
  void remove(std::size_t index);
  // Empties the list; the notice shows.
  void send();
  // "Invites cleared. Real sending is coming soon." shows.
  bool shows_notice() const { return notice && pending.empty(); }
};

}  // namespace tv
