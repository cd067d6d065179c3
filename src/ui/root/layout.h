#pragma once
// What the root draws: the login screen while signed out, the restore card
// while the first sync after a sign-in runs, else the frame of sidebar, main
// area, dialogs and the short "Switching workspace" card. Panes are plain
// functions of the root's cells; a pane that throws leaves its slot empty and
// the rest of the frame stands.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "clips/clip_record.h"

#include "reactive/callback.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/root/root_cells.h"

namespace tv {

using PaneFn = std::function<rx::El(const RootCells&)>;

// The screens behind the side-area slots and the frame's other parts. The
// defaults are what exists today; each screen's issue replaces its entry.
struct RootPanes {
  PaneFn home, images, audio, videos, imports, clip_list, today, posts, scheduled, analytics,
      transcript, metadata, video_clips, player_column, three_col_nav, clip_editor;
  // The dialogs of the modal layer that are mounted on every render.
  PaneFn preferences, repost_settings, image_detail, edit_post, new_post, workspace_dialog, quit_question;
  // The conditional dialogs, drawn while their cell holds something.
  PaneFn import_dialog, live_duration_dialog, language_dialog;
};
RootPanes default_root_panes();

// The restore card's bar: "width: 41.7%" and "42%" for 5 of 12 files;
// "width: 5.0%" and "Starting…" before any file is counted.
struct RestoreBar {
  std::string fill_style;
  std::string count;
};
RestoreBar restore_bar(std::uint64_t files_done, std::uint64_t files_total);

rx::El restore_overlay(std::uint64_t files_done, std::uint64_t files_total);
rx::El switching_overlay();

// "/videos/" and the path percent-encoded byte by byte (invalid UTF-8
// replaced first), so "/" and spaces are escaped too.
std::string video_page_url(const std::filesystem::path& path);

// Runs a pane; an exception is logged once per slot name and gives an empty slot.
rx::El guarded_pane(const char* slot, const PaneFn& pane, const RootCells& cells);

// The main area and the modal layer for the current cells.
rx::El main_area(const RootCells& cells, const RootPanes& panes);
std::vector<rx::El> modal_layer(const RootCells& cells, const RootPanes& panes,
                                const rx::Callback<void()>& dismiss_import_error);

struct SidebarState;

// What the root's hooks made for the render: the sidebar's own state and the
// root's stable callbacks.
struct RootHooks {
  std::shared_ptr<SidebarState> sidebar;
  // The home pane's last listing of ready clips; none until the first one.
  rx::Signal<std::shared_ptr<const std::vector<Clip>>> home_listing;
  rx::Callback<void()> dismiss_import_error;
  rx::Callback<void(Clip)> open_home_clip;
};

// Whether the first sync after a sign-in runs, and its files done and total.
struct RestoreSource {
  std::function<bool()> restoring;
  std::function<std::pair<std::uint64_t, std::uint64_t>()> progress;
};
RestoreSource real_restore_source();

// The content beside the stylesheet: login screen, restore card or frame.
rx::El root_content(const RootCells& cells, const RootHooks& hooks, const RootPanes& panes,
                    const RestoreSource& restore);

// Callbacks the root hands to its children.
void return_to_library(const RootCells& cells);
void open_video_from_editor(const RootCells& cells, const std::filesystem::path& video);

}  // namespace tv
