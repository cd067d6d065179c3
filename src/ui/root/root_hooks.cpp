#include "ui/root/root_hooks.h"

#include <utility>

#include "app/update/available_update.h"
#include "reactive/async/blocking.h"
#include "reactive/async/sleep.h"
#include "reactive/reactive.h"
#include "ui/media_routes.h"
#include "ui/player/seek_bounds.h"
#include "ui/root/home_pane.h"
#include "ui/root/launch_resume.h"
#include "ui/root/link_import_wiring.h"
#include "ui/root/open_video_effect.h"
#include "ui/root/page_scripts.h"
#include "ui/root/playback_hooks.h"
#include "ui/root/slots.h"
#include "ui/shell/live_refresh.h"
#include "ui/transcript/transcript_feed.h"
#include "ui/transcript/transcript_sync.h"
#include "ui/shell/root_refreshers.h"
#include "ui/shell/shell_requests.h"
#include "ui/shell/x_drafts.h"
#include "ui/workspace_epoch.h"

namespace tv {

namespace {

rx::Task<void> end_workspace_switching(rx::Signal<bool> switching) {
  co_await rx::sleep_ms(kWorkspaceSwitchingMs);
  switching.set(false);
}

using Listing = std::shared_ptr<const std::vector<Clip>>;

struct ListingRuns {
  std::uint64_t started = 0;
};

rx::Task<void> refresh_home_listing(rx::Signal<Listing> out, std::shared_ptr<ListingRuns> runs) {
  const std::uint64_t mine = ++runs->started;
  auto job = rx::run_blocking([] { return list_home_clips(); });
  auto listed = co_await job;
  if (!listed.ok() || mine != runs->started) co_return;
  out.set(std::make_shared<const std::vector<Clip>>(std::move(listed).value()));
}

rx::Task<void> poll_home_listing(RootCells c, rx::Signal<Listing> out,
                                 std::shared_ptr<ListingRuns> runs) {
  while (true) {
    co_await rx::sleep_ms(kHomeListingPollMs);
    if (c.current_view.peek() == view::kHome) co_await refresh_home_listing(out, runs);
  }
}

}  // namespace

rx::Signal<Listing> use_home_listing(rx::Cx& cx, const RootCells& c) {
  auto listing = cx.signal<Listing>(nullptr);
  auto runs = cx.once([] { return std::make_shared<ListingRuns>(); });
  const rx::Handle self = cx.handle();
  cx.effect([c, listing, runs, self] {
    if (c.current_view.read() != view::kHome) return;
    c.open_clip.read();
    c.clips_revision.read();
    c.clip_generation_event.read();
    workspace_revision_signal().read();
    workspace_epoch().read();
    self.spawn(refresh_home_listing(listing, runs));
  });
  cx.once([&] {
    cx.spawn(poll_home_listing(c, listing, runs));
    return true;
  });
  return listing;
}

void use_selection_reset(rx::Cx& cx, const RootCells& cells) {
  cx.effect([c = cells] {
    c.current_view.read();
    c.video_selection.set({});
    if (c.video_selection_anchor.peek()) c.video_selection_anchor.set(std::nullopt);
    c.image_selection.set({});
    if (c.image_selection_anchor.peek()) c.image_selection_anchor.set(std::nullopt);
    c.clip_selection.set({});
    if (c.clip_selection_anchor.peek()) c.clip_selection_anchor.set(std::nullopt);
  });
}

void use_workspace_switch_effect(rx::Cx& cx, const RootCells& cells) {
  const rx::Handle self = cx.handle();
  auto switching = cells.workspace_switching;
  // A switch is a bump while this root lives. The epoch is the process's: a
  // root mounted after earlier switches (a remount, another root before it)
  // finds it above zero and has nothing to show for them.
  auto seen = cx.cell(workspace_epoch().peek());
  cx.effect([self, switching, seen] {
    const std::uint64_t epoch = workspace_epoch().read();
    if (epoch == std::exchange(*seen, epoch)) return;
    switching.set(true);
    self.spawn(end_workspace_switching(switching));
  });
}

RootHooks use_root_hooks(rx::Cx& cx, const RootCells& c) {
  // The page loads media through these routes for as long as the root lives.
  cx.once([] {
    register_media_routes();
    return true;
  });
  use_storage_refresh(cx, c.storage_used_bytes, [c] {
    c.open_video.read();
    c.video_selection.read();
    c.current_view.read();
  });
  use_import_banner_reset(cx, c.import_finished_banner,
                          [c] { return c.current_view.read() == view::kImports; });
  start_storage_poll(cx, c.storage_used_bytes);
  start_half_second_tick(cx, c.half_second_tick);
  start_scheduled_counts(cx, c.session, c.scheduled_counts);
  cx.once([&] {
    cx.spawn(run_live_refresh(c.favorites, c.video_collections, c.image_collections));
    return true;
  });
  // Requests from outside the render (the menu's "Settings...", the update
  // checks) arrive as posts to the loop while the root is mounted.
  cx.effect([c] {
    return listen_shell_requests(
        {.open_preferences = [open = c.preferences_open] { open.set(true); },
         .update_found = [update = c.available_update] { update.set(available_update()); }});
  });
  auto reload_drafts = use_x_drafts(cx, c.session, c.x_drafts);
  use_root_page_scripts(cx, c);
  // The transcript page's script: the playback time goes in, clicks on words
  // and play buttons come back as seeks of the player, selections as the
  // passage a clip can be made from.
  use_transcript_sync(
      cx, c.transcript_sync_script, c.player_position_secs, c.player_paused,
      TranscriptSyncTargets{.seek = [](std::int64_t ms) { seek_open_video(ms); },
                            .selection = c.transcript_selection,
                            .reveal = [reveal = c.transcript_reveal](std::size_t word) {
                              reveal.set({word, reveal.peek().turn + 1});
                            }},
      c.player_shown_secs);
  // Imports, in the root's order: the language questions of transcriptions,
  // the work a quit left unfinished, the open video's transcription and
  // analysis.
  use_language_forwarder(cx, c);
  use_launch_resume(cx, c);
  use_open_video_pipeline(cx, c);
  cx.effect([c] {
    const auto& open = c.open_video.read();
    std::optional<std::filesystem::path> path;
    if (open) path = open->path;
    if (c.open_video_path.peek() != path) c.open_video_path.set(std::move(path));
  });
  use_transcript_feed(cx, c.open_video_path, c.transcript_controller, c.player_orientation,
                      c.subtitles_visible);
  use_selection_reset(cx, c);
  use_workspace_switch_effect(cx, c);
  use_playback_effects(cx, c);
  use_workspace_revision_poll(cx, c, std::move(reload_drafts));

  RootHooks hooks;
  hooks.sidebar = use_sidebar_state(cx, sidebar_inputs(c));
  hooks.home_listing = use_home_listing(cx, c);
  hooks.dismiss_import_error =
      cx.callback<void()>([err = c.import_error] { err.set(std::nullopt); });
  hooks.open_home_clip = cx.callback<void(Clip)>(
      [c](Clip clip) { open_home_clip(c, video_path_for_uuid, std::move(clip)); });
  return hooks;
}

}  // namespace tv
