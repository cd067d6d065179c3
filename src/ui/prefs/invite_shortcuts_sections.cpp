/*
 * Builds two preferences sections. The shortcuts one is a fixed table laid out as grid cells. The
 * invite one is drawn from the list held in the preferences state: its handlers change that list
 * through the signal's update, and the section reads the same signal to decide which rows, buttons
 * and notice appear.
 */
#include <array>

#include "reactive/reactive.h"
#include "ui/prefs/prefs_state.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// One line of the grid: each entry of `keys` is drawn as its own key cap, so "Ctrl" and "L" give
// two.
struct ShortcutRow {
  std::vector<const char*> keys;
  const char* label;
};

// Built on the first call and shared afterwards. The order matters: `kDividerBefore` is an index
// into these rows, so adding or removing one among the first four means changing it too.
const std::array<ShortcutRow, 6>& shortcut_rows() {
  static const std::array<ShortcutRow, 6> rows = {{
      {{"Ctrl", "L"}, "Library"},
      {{"Ctrl", "K"}, "All Clips"},
      {{"Ctrl", "I"}, "Imports"},
      {{"Ctrl", "P"}, "Posts"},
      {{"Ctrl", ","}, "Preferences"},
      {{"Esc"}, "Back / Close"},
  }};
  return rows;
}

// The divider stands between the navigation and the window's own keys.
constexpr std::size_t kDividerBefore = 4;

// Appends two cells, keys then label. Six rows and the divider therefore make 13 children in the
// grid.
void shortcut_row(std::vector<El>& cells, const ShortcutRow& row) {
  El keys = el("span").cls("shortcut-keys");
  for (const char* k : row.keys) keys.child(el("span").cls("kbd").text(k));
  cells.push_back(std::move(keys));
  cells.push_back(el("span").cls("shortcut-label").text(row.label));
}

}  // namespace

El ShortcutsSection(rx::Cx&, const SectionProps&) {
  std::vector<El> cells;
  const auto& rows = shortcut_rows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    if (i == kDividerBefore) cells.push_back(el("div").cls("shortcuts-divider"));
    shortcut_row(cells, rows[i]);
  }
  return prefs_section(PrefsTab::Shortcuts, {el("div").cls("shortcuts-grid").children_list(std::move(cells))});
}

El InviteSection(rx::Cx&, const SectionProps& p) {
  auto invites = p.state.invites;
  const InviteList& list = invites.read();
  // Handlers capture the signal, not `list`, so an edit works on the state at the time of the
  // event rather than the one drawn.
  auto change = [invites](auto&& f) { invites.update(f); };
  std::vector<El> body;
  body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-hint").children(
      rx::text("Invite teammates to your workspace. Sending is not wired up yet \u2014 "),
      rx::text("addresses you add here stay local for now."))));
  body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-account-row").children(
      el("input")
          .cls("prefs-input")
          .attr("type", "email")
          .attr("placeholder", "jordan@company.com")
          .value(list.email)
          .on("input", [change](Event& e) { change([&](InviteList& l) { l.type(e.value); }); }),
      el("button").cls("primary").flag("disabled", !list.can_add()).text("Add").on("click", [change](Event&) {
        change([](InviteList& l) { l.add(); });
      }))));
  if (!list.pending.empty()) {
    body.push_back(el("div").cls("prefs-section-title prefs-section-title--sub").text("Pending invites"));
    // Each Remove button keeps the index its row was drawn with. Removing row 0 of two moves the
    // other address to index 0, so the rows must be redrawn after a removal.
    for (std::size_t i = 0; i < list.pending.size(); ++i)
      body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-account-row").children(
          el("div").cls("prefs-label").text(list.pending[i]),
          el("button").cls("ghost").text("Remove").on("click", [change, i](Event&) {
            change([i](InviteList& l) { l.remove(i); });
          }))));
    body.push_back(el("div").cls("prefs-row").child(el("button").cls("primary").text("Send invites").on(
        "click", [change](Event&) { change([](InviteList& l) { l.send(); }); })));
  }
  // Needs both the notice flag and an empty list, so it never appears together with the pending
  // rows above.
  if (list.shows_notice())
    body.push_back(el("div").cls("prefs-row").child(
        el("div").cls("prefs-hint").text("Invites cleared. Real sending is coming soon.")));
  return prefs_section(PrefsTab::Invite, std::move(body));
}

}  // namespace tv
