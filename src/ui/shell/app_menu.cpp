/*
 * Describes the application menu as data, installs it on the main window, and routes activations
 * of the program's own items to their actions. An item and its action are joined only by the id
 * string: the model puts the id on the item, the window event brings it back, and the handler
 * table looks it up. Installing the menu and registering the handler are separate calls.
 */
#include "ui/shell/app_menu.h"

#include <map>
#include <mutex>
#include <string>

#include "app/update/version.h"
#include "base/log.h"
#include "ui/shell/update_checks.h"

namespace tv {

namespace {

using desktop::MenuItem;
using desktop::MenuRole;

MenuItem standard(MenuRole role, std::string label = {}) {
  MenuItem item;
  item.role = role;
  item.label = std::move(label);
  return item;
}

using MenuAction = void (*)(const MenuTargets&);

// Entries are plain function pointers, so they capture nothing and get what they act on from the
// targets passed in. A new item needs its id both here and in app_menu_model.
const std::map<std::string, MenuAction, std::less<>>& handler_table() {
  static const std::map<std::string, MenuAction, std::less<>> table = {
      {std::string(kMenuPreferencesId),
       [](const MenuTargets& t) {
         if (t.open_preferences) t.open_preferences();
       }},
      {std::string(kMenuCheckUpdatesId),
       [](const MenuTargets& t) {
         // Needs both a scope to run the check on and a place to report a found update; lacking
         // either, the click does nothing more.
         if (t.scope && t.set_available_update)
           t.scope->spawn(run_update_check_from_menu(t.set_available_update));
       }},
  };
  return table;
}

}  // namespace

std::vector<desktop::Menu> app_menu_model() {
  MenuItem about = standard(MenuRole::About, "About Tessarvolde");
  about.about_name = "Tessarvolde";
  about.about_version = std::string(kAppVersion);
  // Hide Others and Show All have no counterpart on this desktop.
  return {
      {"Tessarvolde",
       {about,
        {std::string(kMenuCheckUpdatesId), "Check for Updates...", ""},
        standard(MenuRole::Separator),
        {std::string(kMenuPreferencesId), "Settings...", "<Primary>comma"},
        standard(MenuRole::Separator),
        standard(MenuRole::Hide, "Hide Tessarvolde"),
        standard(MenuRole::Separator),
        standard(MenuRole::Quit, "Quit Tessarvolde")}},
      {"Edit",
       {standard(MenuRole::Undo, "Undo"), standard(MenuRole::Redo, "Redo"),
        standard(MenuRole::Separator), standard(MenuRole::Cut, "Cut"),
        standard(MenuRole::Copy, "Copy"), standard(MenuRole::Paste, "Paste"),
        standard(MenuRole::SelectAll, "Select All")}},
  };
}

bool build_app_menu() {
  static std::once_flag app_menu_once;
  // Local to the call: the lambda runs for the first caller only, so later calls return false.
  bool built = false;
  std::call_once(app_menu_once, [&] {
    desktop::main_window().set_menus(app_menu_model());
    built = true;
  });
  return built;
}

void handle_menu_event(const desktop::WindowEvent& event, const MenuTargets& targets) {
  if (event.kind != desktop::WindowEvent::Kind::MenuActivated) return;
  const std::string id = event.menu_id;
  base::diag("menu", "menu event id={}", id);
  const auto& table = handler_table();
  // Ids without an entry end here, having only been logged.
  if (auto it = table.find(id); it != table.end()) it->second(targets);
}

std::uint64_t install_menu_handler(MenuTargets targets) {
  // The handler keeps its own copy of the targets, but `scope` is a bare pointer, so the scope
  // must outlive the registration.
  return desktop::main_window().add_event_handler(
      [targets = std::move(targets)](const desktop::WindowEvent& e) {
        handle_menu_event(e, targets);
      });
}

}  // namespace tv
