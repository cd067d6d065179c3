#pragma once
// The modal's own state, made at its first render and handed to each
// section. Each section is a component of its own: one that fails leaves
// its place empty and the rest of the modal stands.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/disk_usage.h"
#include "app/sync/sync_status.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/prefs/invite_list.h"
#include "ui/prefs/preferences_modal.h"

namespace tv {

struct PrefsState {
  rx::Signal<PrefsTab> selected_tab;
  // Workspaces tab.
  rx::Signal<std::map<std::string, std::uint64_t>> workspace_sizes;
  rx::Signal<std::uint64_t> workspace_list_revision;
  rx::Signal<std::optional<std::pair<std::string, std::string>>> pending_workspace_delete;
  // Account tab: files not in the cloud, counted when "Log out" was clicked
  // (and again while "Sync first" waits).
  rx::Signal<std::optional<std::uint64_t>> pending_logout;
  rx::Signal<bool> logging_out;
  rx::Signal<bool> syncing_first;
  // Storage tab.
  rx::Signal<std::uint32_t> disk_quota;
  rx::Signal<DiskUsage> disk_usage;
  // Social tab.
  rx::Signal<bool> social_loading;
  rx::Signal<std::vector<XAccount>> x_accounts;
  rx::Signal<std::vector<ZernioAccount>> zernio_accounts;
  rx::Signal<std::optional<std::string>> connect_error;
  rx::Signal<std::optional<std::string>> connecting_platform;
  // Invite tab.
  rx::Signal<InviteList> invites;
  // The modal itself: tasks that must outlive a section run here.
  rx::Handle modal;
  bool operator==(const PrefsState&) const = default;
};

struct SectionProps {
  PreferencesModalProps modal;
  PrefsState state;
  bool operator==(const SectionProps&) const = default;
};

// The sync status as the Sync section draws it.
struct SyncView {
  SyncPhase phase = SyncPhase::Idle;
  std::string message;
  std::uint64_t bytes_total = 0;
  std::uint64_t bytes_done = 0;
  std::int64_t last_synced = 0;
  bool session_expired = false;
  std::string waiting_for;  // titles of the videos held back while they import
  bool operator==(const SyncView&) const = default;
};
SyncView sync_view(const SyncStatusSnapshot& s);

// The Sync section's texts: "Idle", "Restoring", "Error · {message}"...
// A refused session reads kSessionExpiredText whatever the phase, and an
// idle sync that holds videos back says what it waits for.
inline constexpr const char* kSessionExpiredText = "Your session expired \u2014 log in again.";
std::string sync_phase_label(const SyncView& v);
std::string sync_last_text(const SyncView& v, std::int64_t now);
struct SyncProgress {
  double percent = 0;  // 0 to 100
  std::string hint;    // "512 MB of 2.0 GB · 25%"
};
// Nothing while no transfer has a size.
std::optional<SyncProgress> sync_progress(const SyncView& v);

// The Storage section's figures for a usage and the quota shown.
struct StorageFigures {
  std::uint32_t max_gb = 256;
  std::uint32_t shown_gb = 1;
  double percent = 0;
  bool over = false;
};
StorageFigures storage_figures(DiskUsage usage, std::uint32_t quota_gb);
// The quota the slider starts from: 50 when none is stored, 1 for 0.
std::uint32_t initial_disk_quota(std::optional<std::uint32_t> stored);
// A slider value: an unsigned 32-bit decimal number (one leading '+'
// allowed), or nothing.
std::optional<std::uint32_t> parse_slider_value(std::string_view text);

rx::El StorageSection(rx::Cx& cx, const SectionProps& p);
rx::El WorkspacesSection(rx::Cx& cx, const SectionProps& p);
struct SyncSectionProps {
  SyncView view;
  std::int64_t now = 0;  // Unix seconds, for "Last synced … ago"
  bool operator==(const SyncSectionProps&) const = default;
};
rx::El SyncSection(rx::Cx& cx, const SyncSectionProps& p);
rx::El SocialSection(rx::Cx& cx, const SectionProps& p);
rx::El UpdateSection(rx::Cx& cx, const SectionProps& p);
rx::El ShortcutsSection(rx::Cx& cx, const SectionProps& p);
rx::El InviteSection(rx::Cx& cx, const SectionProps& p);
rx::El AccountSection(rx::Cx& cx, const SectionProps& p);

// The confirmations drawn beside the modal's backdrop, each nothing while
// its question is not pending.
rx::El LogoutConfirmation(rx::Cx& cx, const SectionProps& p);
rx::El WorkspaceDeleteConfirmation(rx::Cx& cx, const SectionProps& p);

// Starts the social fetch of both lists with `session` (the effect's and the
// sign-in's way in).
void start_social_fetch(const SectionProps& p, const Session& session);

// "prefs-section" with its title, then `body`.
rx::El prefs_section(PrefsTab tab, std::vector<rx::El> body);

}  // namespace tv
