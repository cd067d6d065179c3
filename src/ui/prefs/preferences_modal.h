#pragma once
// The Preferences window: a modal card over the main window with a row of
// tabs and the section of the selected one. The root keeps it mounted for
// good and opens it through `is_open`; while closed it draws nothing, but
// its state (the tab, the lists, the pending invites) and its tasks go on.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "app/disk_usage.h"
#include "app/session.h"
#include "app/update/manifest.h"
#include "reactive/callback.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/common/update_install.h"
#include "app/social/x_client.h"
#include "app/social/zernio_client.h"
#include "ui/prefs/workspace_dialog.h"

namespace tv {

enum class PrefsTab : std::uint8_t { Storage, Workspaces, Sync, Social, Update, Shortcuts, Invite, Account };

// Every tab, in the tab bar's order.
inline constexpr PrefsTab kPrefsTabs[] = {PrefsTab::Storage,   PrefsTab::Workspaces, PrefsTab::Sync,
                                          PrefsTab::Social,    PrefsTab::Update,     PrefsTab::Shortcuts,
                                          PrefsTab::Invite,    PrefsTab::Account};
// The tab button's label ("Storage") and the section's title ("Cloud sync").
const char* prefs_tab_label(PrefsTab tab);
const char* prefs_tab_title(PrefsTab tab);

// What signing out stops before it empties the application-support folder,
// and how it removes one entry; tests give fakes.
struct SignOutSteps {
  // Each waits at most the bound; false when it passed first.
  std::function<bool(std::chrono::milliseconds)> stop_sync;
  std::function<bool(std::chrono::milliseconds)> cancel_renders;
  std::function<bool(const std::filesystem::path&, std::chrono::milliseconds)> stop_imports;
  // Removes one entry of the folder (a folder with everything below it).
  std::function<std::error_code(const std::filesystem::path&, bool is_folder)> remove_entry;
  // The pause between two passes of the wipe.
  std::function<void(std::chrono::milliseconds)> pause;
};

// The preferences' dealings with the backend, the disk and the other
// modules; tests give fakes.
struct PrefsServices {
  std::function<std::map<std::string, std::uint64_t>()> measure_workspace_sizes;
  std::function<DiskUsage()> measure_disk_usage;
  std::function<void(std::string)> spawn_register_workspace;
  std::function<void(std::string)> queue_cloud_workspace_delete;
  std::function<base::Result<std::vector<XAccount>>(const Session&)> fetch_x_accounts;
  std::function<base::Result<std::vector<ZernioAccount>>(const Session&)> fetch_zernio_accounts;
  std::function<std::optional<Manifest>()> check_for_update;
  UpdateHooks update;
  SignOutSteps sign_out;
  // Files a log-out would delete before they reached the cloud (blocking),
  // and the request for an upload pass now.
  std::function<std::uint64_t()> count_unsynced;
  std::function<void()> sync_now;
};
PrefsServices real_prefs_services();

struct PreferencesModalProps {
  rx::Signal<bool> is_open;
  rx::Signal<std::optional<Session>> session;
  rx::Signal<std::uint64_t> social_refresh;
  rx::Signal<bool> repost_settings_open;
  rx::Signal<WorkspaceDialogRequest> workspace_dialog;
  rx::Signal<std::optional<Manifest>> available_update;
  // Moves every 500 ms; read only while open, so the open modal is drawn
  // again with the sync status and the update check's last time.
  rx::Signal<std::uint64_t> refresh_tick;
  // The root's reset of its views after the current workspace changed. Not
  // compared: the root makes a new one each render, doing the same thing.
  rx::Callback<void()> on_workspace_reset;
  std::shared_ptr<const PrefsServices> services;
  bool operator==(const PreferencesModalProps& o) const {
    return is_open == o.is_open && session == o.session && social_refresh == o.social_refresh &&
           repost_settings_open == o.repost_settings_open && workspace_dialog == o.workspace_dialog &&
           available_update == o.available_update && refresh_tick == o.refresh_tick && services == o.services;
  }
};
rx::El PreferencesModal(rx::Cx& cx, const PreferencesModalProps& props);

}  // namespace tv
