#pragma once
// The application menu: its model, building it once per process, and the
// table of what the program does for its own items ("Settings...",
// "Check for Updates..."). The standard items (About, Hide, Quit, the Edit
// commands) are carried out by the desktop host.

#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "app/update/manifest.h"
#include "desktop/window.h"
#include "reactive/async/task.h"

namespace tv {

inline constexpr std::string_view kMenuPreferencesId = "tessarvolde.preferences";
inline constexpr std::string_view kMenuCheckUpdatesId = "tessarvolde.check_updates";

// What the menu's own items act on.
struct MenuTargets {
  std::function<void()> open_preferences{};
  std::function<void(const Manifest&)> set_available_update{};
  rx::TaskScope* scope = nullptr;  // where update checks run
};

std::vector<desktop::Menu> app_menu_model();

// Installs the menu on the main window; only the first call in a process
// does anything. True when this call built it.
bool build_app_menu();

// Acts on a menu event (other events are ignored): logs "[menu] ... id=<id>",
// then runs the item's entry of the handler table.
void handle_menu_event(const desktop::WindowEvent& event, const MenuTargets& targets);

// Registers handle_menu_event with the main window; the id removes it.
std::uint64_t install_menu_handler(MenuTargets targets);

}  // namespace tv
