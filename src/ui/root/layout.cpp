/*
 * Decides what the window shows from the root's cells: the login screen without a session, the
 * restore card while a restore runs, otherwise the app frame. root_content makes that choice and
 * puts the frame together from the sidebar, main_area, modal_layer and the switching overlay. The
 * screens arrive as functions in a RootPanes, which default_root_panes fills, and are called
 * through guarded_pane so that one failing call leaves a gap and not a broken window.
 * return_to_library and open_video_from_editor work the other way: they set the cells that the
 * next render reads.
 */
#include "ui/root/layout.h"

#include <algorithm>
#include <exception>
#include <mutex>
#include <set>
#include <type_traits>

#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/common/empty_note.h"
#include "ui/player/player.h"
#include "ui/common/stop_propagation.h"
#include "app/sync/sync_flags.h"
#include "app/sync/sync_status.h"
#include "ui/import/language_dialog.h"
#include "ui/shell/quit_question.h"
#include "ui/widgets/unopened_address.h"
#include "ui/import/live_duration_dialog.h"
#include "ui/root/import_dialog_pane.h"
#include "ui/editor/clip_editor.h"
#include "ui/login/login_screen.h"
#include "ui/library/audio_pane.h"
#include "ui/library/clip_list_pane.h"
#include "ui/library/image_detail_modal.h"
#include "ui/library/images_pane.h"
#include "ui/library/imports_pane.h"
#include "ui/library/open_video_clips.h"
#include "ui/library/videos_pane.h"
#include "ui/root/home_pane.h"
#include "ui/root/playback.h"
#include "ui/root/video_frame.h"
#include "ui/root/slots.h"
#include "ui/prefs/preferences_modal.h"
#include "ui/prefs/workspace_dialog.h"
#include "ui/root/top_bar.h"
#include "ui/schedule/scheduled_view.h"
#include "ui/social/composer/post_modals.h"
#include "ui/social/analytics/analytics_view.h"
#include "ui/social/posts_view.h"
#include "ui/social/today/today_view.h"
#include "ui/social/repost_modal.h"
#include "ui/transcript/transcript_pane.h"
#include "ui/metadata/metadata_pane.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Captures the cells by value, so the callback does not depend on the reference passed in during
// one render.
rx::Callback<void()> workspace_reset(const RootCells& c) {
  return rx::Callback<void()>::of([c] { return_to_library(c); });
}

PaneFn preferences_pane() {
  // Built once, when the pane is made; the returned function hands the same pointer to the modal
  // on every render instead of a new set of services.
  auto services = std::make_shared<const PrefsServices>(real_prefs_services());
  return [services](const RootCells& c) {
    return rx::component(PreferencesModal,
                         PreferencesModalProps{c.preferences_open, c.session, c.social_refresh,
                                               c.repost_settings_open, c.workspace_dialog_request,
                                               c.available_update, c.half_second_tick, workspace_reset(c),
                                               services},
                         "PreferencesModal");
  };
}

PaneFn workspace_dialog_pane() {
  auto services = std::make_shared<const PrefsServices>(real_prefs_services());
  // Made outside the returned function so that each render passes on the same callback, which also
  // keeps the services alive. The reset callback needs the cells and so has to be made inside.
  auto register_workspace =
      rx::Callback<void(std::string)>::of([services](std::string id) { services->spawn_register_workspace(id); });
  return [register_workspace](const RootCells& c) {
    return rx::component(WorkspaceDialog,
                         WorkspaceDialogProps{c.workspace_dialog_request, workspace_reset(c), register_workspace},
                         "WorkspaceDialog");
  };
}

// Made on the first call and kept for the process, so every overlay carries the same shared text
// and not a new copy of the markup.
const rx::SharedText& spinner_icon() {
  static const rx::SharedText svg = rx::share_text(
      "<svg width=\"14\" height=\"14\" viewBox=\"0 0 24 24\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2.2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
      "<path d=\"M20.49 15a9 9 0 1 1-2.12-9.36L23 10\"/><polyline points=\"23 4 23 10 17 10\"/></svg>");
  return svg;
}

}  // namespace

// Slots that already have a function taking the cells are assigned directly; the others wrap a
// component and pick out just the cells it needs as props. The home slot stays null because its
// pane also needs the root's hooks, which are not known here.
RootPanes default_root_panes() {
  RootPanes p;
  p.home = nullptr;  // the root's own, see App
  p.images = images_pane;
  p.audio = audio_pane;
  p.videos = videos_pane;
  p.imports = imports_pane;
  p.clip_list = clip_list_pane;
  p.today = [](const RootCells& c) {
    return rx::component(TodayView,
                         TodayViewProps{c.current_view, c.session, c.x_drafts, c.import_dialog_open, c.open_clip,
                                        c.draft_to_open, c.new_post_open},
                         "TodayView");
  };
  p.posts = [](const RootCells& c) {
    return rx::component(PostsView, PostsViewProps{c.session, c.x_drafts, c.draft_to_open, c.new_post_open},
                         "PostsView");
  };
  p.scheduled = [](const RootCells& c) {
    return rx::component(ScheduledView,
                         ScheduledViewProps{c.current_view, c.session, c.scheduled_counts, c.editing_scheduled_post,
                                            c.x_drafts},
                         "ScheduledView");
  };
  p.analytics = [](const RootCells& c) {
    return rx::component(AnalyticsView, AnalyticsViewProps{c.session}, "AnalyticsView");
  };
  p.transcript = transcript_root_pane;
  p.metadata = [](const RootCells& c) { return metadata_pane(c, real_metadata_services()); };
  p.video_clips = open_video_clips_pane;
  p.three_col_nav = three_col_nav;
  p.clip_editor = clip_editor_pane;
  p.player_column = library_player_column;  // the library player of the video pages
  // Each stand-in dialog is open while its cell holds something other than
  // its closed value, and Close puts the closed value back.
  p.preferences = preferences_pane();
  p.repost_settings = [](const RootCells& c) {
    return rx::component(RepostSettingsModal, RepostSettingsModalProps{c.repost_settings_open, c.session},
                         "RepostSettingsModal");
  };
  p.image_detail = [](const RootCells& c) {
    return rx::component(ImageDetailModal, ImageDetailModalProps{c.image_detail_open}, "ImageDetailModal");
  };
  p.edit_post = [](const RootCells& c) {
    EditPostModalProps props{c.session, c.editing_scheduled_post, c.scheduled_counts};
    // The owner is the root's task scope, the same one that launch and retry work is spawned in,
    // and not something that belongs to this dialog.
    props.counts_owner = c.root_tasks;
    return rx::component(EditPostModal, std::move(props), "EditPostModal");
  };
  p.new_post = [](const RootCells& c) {
    NewPostModalProps props{c.session, c.new_post_open, c.draft_to_open, c.scheduled_counts, c.x_drafts};
    props.counts_owner = c.root_tasks;
    return rx::component(NewPostModal, std::move(props), "NewPostModal");
  };
  p.workspace_dialog = workspace_dialog_pane();
  // Takes nothing from the root's cells: the dialog's props come whole from real_quit_question.
  p.quit_question = [](const RootCells&) {
    return rx::component(QuitQuestion, real_quit_question(), "QuitQuestion");
  };
  // Drawn only while wanted: the root mounts it only while its cell is true.
  p.import_dialog = import_dialog_pane();
  // Always mounted; nothing until a question is pending.
  p.live_duration_dialog = [](const RootCells& c) {
    return rx::component(LiveDurationDialog, LiveDurationDialogProps{c.live_duration_request},
                         "LiveDurationDialog");
  };
  p.language_dialog = [](const RootCells& c) {
    return rx::component(LanguageDialog, LanguageDialogProps{c.language_request}, "LanguageDialog");
  };
  return p;
}

RestoreBar restore_bar(std::uint64_t files_done, std::uint64_t files_total) {
  // Handles a total of zero before the division below; the bar gets a fixed 5% so that something
  // shows before the file count is known.
  if (files_total == 0) return {"width: 5.0%", "Starting…"};
  double p = static_cast<double>(files_done) / static_cast<double>(files_total) * 100.0;
  // A count past the total still fills the bar exactly: 7 of 5 gives 140, cut to 100. In the
  // ordinary case 1 of 3 gives "width: 33.3%" and the label "33%".
  p = std::clamp(p, 0.0, 100.0);
  return {fmt::format("width: {:.1f}%", p), fmt::format("{:.0f}%", p)};
}

El restore_overlay(std::uint64_t files_done, std::uint64_t files_total) {
  const RestoreBar bar = restore_bar(files_done, files_total);
  return el("div").cls("restore-overlay").children(el("div").cls("restore-card").children(
      el("div").cls("restore-title").text("Preparing your workspace"),
      el("div").cls("restore-bar").children(el("div").cls("restore-bar-fill").style(bar.fill_style)),
      el("div").cls("restore-count").text(bar.count)));
}

// Uses the restore card's classes for the same look, with a spinner in place of the bar because
// there are no counts to show.
El switching_overlay() {
  return el("div").cls("restore-overlay").children(el("div").cls("restore-card").children(
      el("span").cls("ws-switch-spinner").inner_html(spinner_icon()),
      el("div").cls("restore-title").text("Switching workspace"),
      el("div").cls("restore-sub").text("Loading videos, clips and settings…")));
}

// The path becomes UTF-8 text before it is encoded, and that step can lose bytes, so the address
// is no sure way back to the file. OpenVideo keeps the path itself beside it.
std::string video_page_url(const std::filesystem::path& path) {
  return "/videos/" + base::percent_encode(base::text::lossy_utf8(path.string()));
}

// Calls one pane and turns a missing function or a thrown std::exception into an empty element, so
// the panes around it are still drawn. It covers only what runs during the call itself.
El guarded_pane(const char* slot, const PaneFn& pane, const RootCells& cells) {
  if (!pane) return {};
  try {
    return pane(cells);
  } catch (const std::exception& e) {
    // The root renders again at least with every half-second tick, so a pane that keeps failing
    // would flood the log. Each slot is logged once per process, by name alone: a later, different
    // error in the same slot is not logged.
    static std::mutex mu;
    static std::set<std::string> logged;
    std::lock_guard lk(mu);
    if (logged.insert(slot).second) base::diag("ui", "pane {} failed: {}", slot, e.what());
    return {};
  }
}

El main_area(const RootCells& c, const RootPanes& p) {
  // An open clip takes the whole area, top bar included, whatever the current view is. Code that
  // wants a view to show must therefore clear `open_clip` as well.
  if (c.open_clip.read()) return el("div").cls("main-area").children(guarded_pane("clip_editor", p.clip_editor, c));
  const AppView v = c.current_view.read();
  const bool video_open = c.open_video.read().has_value();
  El player = frame_shows_player(v, false) ? guarded_pane("player_column", p.player_column, c) : El();
  // Images, audio and the titled placeholder pages share one child position, since at most one of
  // them can be the current view.
  El slot2;
  if (v == view::kImages)
    slot2 = guarded_pane("images", p.images, c);
  else if (v == view::kAudio)
    slot2 = guarded_pane("audio", p.audio, c);
  else if (v >= view::kMusicClips && v <= view::kDataViz)
    slot2 = coming_soon_pane(coming_soon_title(v));
  // Gives an empty element for a view that is not current, so the side area is passed the same
  // children in the same order on every render and a pane's position does not depend on the view.
  auto at = [&](AppView want, const char* name, const PaneFn& f) {
    return c.current_view.read() == want ? guarded_pane(name, f, c) : El();
  };
  // Pages about a video stay empty until one is open, so their panes are not called without a file
  // to show.
  auto at_video = [&](AppView want, const char* name, const PaneFn& f) {
    return video_open ? at(want, name, f) : El();
  };
  // Follows the same two conditions as `at_video`, written out because this page is a plain note
  // with no pane function to pass.
  El translation;
  if (video_open && v == view::kTranslation)
    translation = el("div").cls("scenes-pane translation-pane").children(
        empty_note("Translation tools coming soon."));
  El side = el("div").cls("side-area").children(
      at(view::kHome, "home", p.home), std::move(slot2), at(view::kVideos, "videos", p.videos),
      at(view::kImports, "imports", p.imports), at(view::kClips, "clip_list", p.clip_list),
      at(view::kToday, "today", p.today), at(view::kPosts, "posts", p.posts),
      at(view::kUpcoming, "scheduled", p.scheduled), at(view::kAnalytics, "analytics", p.analytics),
      at_video(view::kTranscript, "transcript", p.transcript), std::move(translation),
      at_video(view::kMetadata, "metadata", p.metadata),
      at_video(view::kVideoClips, "video_clips", p.video_clips));
  // The navigation stands whether or not a video is open.
  const bool nav = frame_shows_navigation(v, false);
  // The suffix lets the stylesheet lay out each view: view 7 gives "content pane-all-clips".
  El content = el("div")
                   .cls("content pane-" + std::string(app_view_suffix(v)))
                   .children(std::move(player), std::move(side),
                             nav ? guarded_pane("three_col_nav", p.three_col_nav, c) : El());
  return el("div").cls("main-area").children(top_bar(c), std::move(content));
}

// Returns one entry per dialog in a fixed order, with an empty element for one that is not wanted,
// so opening the first does not shift the positions of those after it.
std::vector<El> modal_layer(const RootCells& c, const RootPanes& p,
                            const rx::Callback<void()>& dismiss_import_error) {
  std::vector<El> out;
  out.push_back(c.import_dialog_open.read() ? guarded_pane("import_dialog", p.import_dialog, c) : El());
  // The message leaves nothing to choose, so both buttons get the same dismiss callback.
  if (const auto& err = c.import_error.read())
    out.push_back(rx::component(ConfirmDialog,
                                ConfirmDialogProps{"Import failed", *err, "OK", "Close", false,
                                                   dismiss_import_error, dismiss_import_error},
                                "ConfirmDialog"));
  else
    out.push_back(El());
  out.push_back(guarded_pane("live_duration_dialog", p.live_duration_dialog, c));
  out.push_back(guarded_pane("language_dialog", p.language_dialog, c));
  out.push_back(guarded_pane("preferences", p.preferences, c));
  out.push_back(guarded_pane("repost_settings", p.repost_settings, c));
  out.push_back(guarded_pane("image_detail", p.image_detail, c));
  out.push_back(guarded_pane("edit_post", p.edit_post, c));
  out.push_back(guarded_pane("new_post", p.new_post, c));
  out.push_back(guarded_pane("workspace_dialog", p.workspace_dialog, c));
  out.push_back(guarded_pane("quit_question", p.quit_question, c));
  // Its card goes into the portal layer when an address comes, over the
  // dialog (open there or here) whose link or folder did not open.
  out.push_back(rx::component(UnopenedAddressDialog, "UnopenedAddressDialog"));
  return out;
}

RestoreSource real_restore_source() {
  // The counters describe the workspace being restored; before its plan
  // they are 0/0 and the card shows "Starting…".
  return {[] { return RESTORING_WORKSPACES.load(); },
          [] {
            // Both numbers come from one snapshot, so they belong to the same moment. Done is
            // capped at the total: 12 of 10 is reported as 10 of 10.
            const SyncStatusSnapshot s = sync_status_snapshot();
            return std::pair<std::uint64_t, std::uint64_t>{std::min(s.files_done, s.files_total),
                                                           s.files_total};
          }};
}

// Tests the session first, then the restore, and only then builds the frame, so no pane is called
// while signed out or while files are still being restored. The three results carry different
// keys, which marks them as separate screens and not as versions of one.
El root_content(const RootCells& c, const RootHooks& hooks, const RootPanes& panes,
                const RestoreSource& restore) {
  // The value is dropped; the read subscribes the root, so a change of video renders it again even
  // when the branch taken below does not look at the video.
  c.open_video.read();
  if (!c.session.read()) return rx::component(LoginScreen, "LoginScreen").key("login");
  // The restore state lives in plain counters and not in cells, so a change there triggers no
  // render. Reading the tick makes the root look again every half second; it has to come before
  // the test, or the start of a restore could go unnoticed.
  c.half_second_tick.read();
  if (restore.restoring()) {
    auto [done, total] = restore.progress();
    return restore_overlay(done, total).key("restore");
  }
  // A copy, because the home slot may be filled in below and the caller's set is const. A home
  // pane that the caller supplied is kept.
  RootPanes p = panes;
  if (!p.home) {
    auto open = hooks.open_home_clip;
    auto listing = hooks.home_listing;
    // Holds copies of the callback and the listing cell, not a reference to the hooks. The listing
    // is read only when the pane is called, which main_area does only for the home view.
    p.home = [open, listing](const RootCells& cells) {
      return home_pane(cells, open, listing.read());
    };
  }
  El sidebar;
  // The sidebar is not a PaneFn and cannot go through guarded_pane, so it has its own catch; on
  // failure the frame is drawn with an empty sidebar. `hooks.sidebar` is dereferenced and must not
  // be null.
  try {
    sidebar = sidebar_pane(sidebar_inputs(c), *hooks.sidebar);
  } catch (const std::exception& e) {
    base::diag("ui", "sidebar failed: {}", e.what());
  }
  El frame = el("div").cls("app").children(std::move(sidebar), main_area(c, p));
  for (El& d : modal_layer(c, p, hooks.dismiss_import_error)) frame.child(std::move(d));
  // Added last, after the dialogs, and inside the frame: unlike the restore card it leaves the
  // screens in place beneath it.
  frame.child(c.workspace_switching.read() ? switching_overlay() : El());
  return std::move(frame).key("app");
}

void return_to_library(const RootCells& c) {
  // Comes first, while `open_video` still holds the video whose playback is being released.
  release_playback(c);
  // Needed for the library to appear at all, since main_area shows the editor for as long as a
  // clip is open.
  c.open_clip.set(std::nullopt);
  c.open_video.set(std::nullopt);
  c.current_view.set(view::kVideos);
}

// Leaves the clip editor for the clip's video. Clearing the clip uncovers the views, and the video
// must be set as well because the transcript page stays empty without one.
void open_video_from_editor(const RootCells& c, const std::filesystem::path& video) {
  c.open_clip.set(std::nullopt);
  c.open_video.set(OpenVideo{video, video_page_url(video)});
  c.current_view.set(view::kTranscript);
}

}  // namespace tv
