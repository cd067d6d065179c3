#pragma once
// Where the shared widgets and the sidebar mount in the root, and what the
// root hands them. The root builds against these declarations; each widget's
// own folder defines it. Until a widget lands, slot_placeholders.cpp stands in
// with the same signature (delete its entry when the real one arrives).

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clips/clip_record.h"
#include "reactive/callback.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv::rx {
class Cx;
}

namespace tv {

// ---- Sidebar ---------------------------------------------------------------
// The root's cells the sidebar reads and writes, in the order the root passes
// them. `playback_epoch` completes the playback handle that a row's click
// releases.
struct SidebarInputs {
  Cell<std::optional<OpenVideo>> open_video;
  Cell<AppView> current_view;
  Cell<std::optional<OpenClip>> open_clip;
  Cell<PlaybackOwner> playback_owner;
  Cell<std::optional<TranscriptionProgress>> transcription_progress;
  Cell<std::optional<ClipGenerationEvent>> clip_generation_event;
  Cell<std::optional<AnalysisProgress>> analysis_progress;
  Cell<std::optional<std::uint64_t>> storage_used_bytes;
  Cell<bool> storage_usage_visible;
  Cell<std::optional<Session>> session;
  Cell<std::uint32_t> sidebar_width;
  Cell<bool> preferences_open;
  Cell<ScheduledCounts> scheduled_counts;
  Cell<WorkspaceDialogRequest> workspace_dialog_request;
  Cell<std::vector<PendingImport>> pending_imports;
  Cell<std::optional<Manifest>> available_update;
  Cell<std::uint64_t> playback_epoch;
};
SidebarInputs sidebar_inputs(const RootCells& cells);

// The sidebar's own state (cloud usage, its two one-second ticks, its usage
// effect). The sidebar is not a component: its hooks live in the root's
// scope. The root calls use_sidebar_state on every render before the login
// gate, so a render while signed out calls the same hooks in the same order.
struct SidebarState;
std::shared_ptr<SidebarState> use_sidebar_state(rx::Cx& cx, const SidebarInputs& in);

// The sidebar element, built during the root's render (signed in only).
// Never fails.
rx::El sidebar_pane(const SidebarInputs& in, SidebarState& state);

// ---- Placeholder panes -----------------------------------------------------
// A view without a screen yet: its title and "Coming soon.".
rx::El coming_soon_pane(std::string_view title);

// ---- Home clip card ----------------------------------------------------------
// A card of the home pane's grids; a click opens the clip (on_open gets it).
struct HomeClipCardProps {
  Clip clip;
  rx::Callback<void(Clip)> on_open;
  bool operator==(const HomeClipCardProps&) const = default;
};
rx::El HomeClipCard(rx::Cx& cx, const HomeClipCardProps& props);

// ---- Editable title -----------------------------------------------------------
// The open video's (and the clip's) title with copy, rename and star.
struct CopyableTitleProps {
  std::string title;
  rx::Callback<void(std::string)> on_save;  // empty: no renaming
  rx::Callback<void()> on_click;            // empty: plain text
  rx::Callback<void()> on_favorite;
  std::optional<bool> is_favorite;  // none: no star
  bool operator==(const CopyableTitleProps&) const = default;
};
rx::El CopyableTitle(rx::Cx& cx, const CopyableTitleProps& props);

// ---- Confirmation dialog -------------------------------------------------------
struct ConfirmDialogProps {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
  bool danger = false;
  rx::Callback<void()> on_cancel;  // the backdrop and the cancel button
  rx::Callback<void()> on_confirm;
  bool operator==(const ConfirmDialogProps&) const = default;
};
rx::El ConfirmDialog(rx::Cx& cx, const ConfirmDialogProps& props);

}  // namespace tv
