/*
 * Draws the Preferences modal and starts the background work that feeds its sections.
 * PreferencesModal makes its state and effects before it looks at is_open, so both exist while the
 * modal is closed. The effects watch the selected tab, the session and two counters, and spawn
 * tasks on the modal's handle; a task awaits a blocking job and writes the outcome into signals
 * that the sections are given. Measurements and account fetches go through PrefsServices, whose
 * real version is filled in here. A new tab needs a row in the text table and a case in
 * section_of, besides its place in kPrefsTabs.
 */
#include "ui/prefs/preferences_modal.h"

#include <thread>
#include <utility>

#include "app/preferences.h"
#include "app/sync/sign_out_stop.h"
#include "app/sync/sync_worker.h"
#include "app/sync/upload_sweep.h"
#include "app/update/update_check.h"
#include "app/workspaces.h"
#include "base/clock.h"
#include "base/log.h"
#include "media/jobs.h"
#include "reactive/async/first_paint.h"
#include "reactive/reactive.h"
#include "render/format_render.h"
#include "ui/common/stop_propagation.h"
#include "app/sync/cloud_workspaces.h"
#include "app/sync/pending_cloud_ops.h"
#include "ui/prefs/prefs_state.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

struct TabTexts {
  PrefsTab tab;
  const char* label;
  const char* title;
};

constexpr TabTexts kTabTexts[] = {
    {PrefsTab::Storage, "Storage", "Storage"},
    {PrefsTab::Workspaces, "Workspaces", "Workspaces"},
    {PrefsTab::Sync, "Sync", "Cloud sync"},
    {PrefsTab::Social, "Social", "Social"},
    {PrefsTab::Update, "Update", "Update"},
    {PrefsTab::Shortcuts, "Shortcuts", "Keyboard shortcuts"},
    {PrefsTab::Invite, "Invite", "Invite users"},
    {PrefsTab::Account, "Account", "Account"},
};

// Searches the table by value, so the order of its rows need not follow the enum. A tab without a
// row gets the first row's texts, those of Storage.
const TabTexts& texts_of(PrefsTab tab) {
  for (const auto& t : kTabTexts)
    if (t.tab == tab) return t;
  return kTabTexts[0];
}

// Uses the overloads that report through an error code, so a file that can't be removed doesn't
// throw and the caller decides what to do. A path that is already gone counts as removed, with no
// error.
std::error_code remove_entry(const std::filesystem::path& path, bool is_folder) {
  std::error_code ec;
  if (is_folder)
    std::filesystem::remove_all(path, ec);
  else
    std::filesystem::remove(path, ec);
  return ec;
}

// Measures again 2 s after each measurement ends, so two never overlap; it
// runs while the modal is mounted, open or closed. The modal is mounted,
// closed, with the first screen: its first walk of the library waits until
// that screen is drawn.
rx::Task<void> disk_usage_poll(std::shared_ptr<const PrefsServices> services,
                               rx::Signal<DiskUsage> usage) {
  co_await rx::first_paint();
  for (;;) {
    // The job holds its own share of the services, since it runs apart from this coroutine.
    auto job = rx::run_blocking([services] { return services->measure_disk_usage(); });
    auto joined = co_await job;
    // A job that ended abnormally keeps the previous figures.
    if (joined.ok()) usage.set(joined.value());
    co_await rx::sleep_ms(2000);
  }
}

rx::Task<void> workspace_sizes_task(std::shared_ptr<const PrefsServices> services,
                                    rx::Signal<std::map<std::string, std::uint64_t>> sizes) {
  auto job = rx::run_blocking([services] { return services->measure_workspace_sizes(); });
  auto joined = co_await job;
  // A job that ended abnormally empties the map, unlike the disk usage poll, which keeps its last
  // figures.
  sizes.set(joined.ok() ? std::move(joined).value() : std::map<std::string, std::uint64_t>{});
}

PrefsState use_prefs_state(rx::Cx& cx) {
  PrefsState s;
  s.selected_tab = cx.signal<PrefsTab>(PrefsTab::Storage);
  s.workspace_sizes = cx.signal<std::map<std::string, std::uint64_t>>();
  s.workspace_list_revision = cx.signal<std::uint64_t>(0);
  s.pending_workspace_delete = cx.signal<std::optional<std::pair<std::string, std::string>>>();
  s.pending_logout = cx.signal<std::optional<std::uint64_t>>();
  s.logging_out = cx.signal<bool>(false);
  s.syncing_first = cx.signal<bool>(false);
  // The stored preferences are read inside the function handed over, not by this statement itself,
  // which is reached at each render.
  s.disk_quota = cx.signal<std::uint32_t>([] { return initial_disk_quota(read_root_prefs().disk_quota_gb); });
  s.disk_usage = cx.signal<DiskUsage>();
  s.social_loading = cx.signal<bool>(false);
  s.x_accounts = cx.signal<std::vector<XAccount>>();
  s.zernio_accounts = cx.signal<std::vector<ZernioAccount>>();
  s.connect_error = cx.signal<std::optional<std::string>>();
  s.connecting_platform = cx.signal<std::optional<std::string>>();
  s.invites = cx.signal<InviteList>();
  s.modal = cx.handle();
  return s;
}

void use_prefs_effects(rx::Cx& cx, const SectionProps& sp) {
  const PrefsState& s = sp.state;
  auto services = sp.modal.services;
  // Reads no signal, so no later change starts a second polling loop beside the first.
  cx.effect([s, services] { s.modal.spawn(disk_usage_poll(services, s.disk_usage)); });
  // Sizes are measured each time the Workspaces tab is chosen and after a
  // delete made while it shows; not periodically.
  cx.effect([s, services] {
    // The value is dropped; the read only makes the effect depend on the counter. It stands before
    // the tab check so that the dependency holds whichever tab shows.
    s.workspace_list_revision.read();
    if (s.selected_tab.read() == PrefsTab::Workspaces)
      s.modal.spawn(workspace_sizes_task(services, s.workspace_sizes));
  });
  cx.effect([sp] {
    // Both signals are read before the early return, so the effect runs again when either moves. A
    // refresh while another tab shows fetches nothing; choosing Social later does.
    const std::uint64_t refresh = sp.modal.social_refresh.read();
    const PrefsTab tab = sp.state.selected_tab.read();
    base::diag("social", "accounts effect: tab={} refresh={}", prefs_tab_label(tab), refresh);
    if (tab != PrefsTab::Social) return;
    // Peeked, not read: the session must not become a dependency here, because the effect below
    // already fetches on a sign-in and the lists would be fetched twice.
    const auto& session = sp.modal.session.peek();
    if (!session) {
      base::diag("social", "accounts effect: no session, skipping fetch");
      return;
    }
    start_social_fetch(sp, *session);
  });
  // The lists belong to whoever is signed in: a sign-out drops them, and a
  // sign-in while the tab shows fetches the new user's.
  auto had_session = cx.cell<std::optional<bool>>();
  cx.effect([sp, had_session] {
    const bool has = sp.modal.session.read().has_value();
    // Stores the new state and yields the previous one, which is empty on the first run. That run
    // only records, as the effect above makes the first fetch. Afterwards only a change acts:
    // false to true is a sign-in, true to false a sign-out, and a session replaced by another one
    // (true to true) does nothing.
    const std::optional<bool> had = std::exchange(*had_session, has);
    if (!had || *had == has) return;
    if (!has) {
      sp.state.x_accounts.set({});
      sp.state.zernio_accounts.set({});
    } else if (sp.state.selected_tab.peek() == PrefsTab::Social) {
      start_social_fetch(sp, *sp.modal.session.peek());
    }
  });
}

// Builds the section of one tab. The Sync section gets just its view and the time instead of the
// shared props, as it draws nothing from the other signals.
El section_of(PrefsTab tab, const SectionProps& sp, const SyncView& sync) {
  switch (tab) {
    case PrefsTab::Storage: return rx::component(StorageSection, sp, "StorageSection");
    case PrefsTab::Workspaces: return rx::component(WorkspacesSection, sp, "WorkspacesSection");
    case PrefsTab::Sync: {
      // The time is part of the compared props, so they differ once a second has passed even if
      // the sync status stands still. A clock set before 1970 counts as 0.
      const std::int64_t now = base::clock().now_unix_secs();
      return rx::component(SyncSection, SyncSectionProps{sync, now < 0 ? 0 : now}, "SyncSection");
    }
    case PrefsTab::Social: return rx::component(SocialSection, sp, "SocialSection");
    case PrefsTab::Update: return rx::component(UpdateSection, sp, "UpdateSection");
    case PrefsTab::Shortcuts: return rx::component(ShortcutsSection, sp, "ShortcutsSection");
    case PrefsTab::Invite: return rx::component(InviteSection, sp, "InviteSection");
    case PrefsTab::Account: return rx::component(AccountSection, sp, "AccountSection");
  }
  // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
  // when a new tab lacks its case.
  return El();
}

// Reading the signal here ties the caller's render to it, so a click that sets another tab redraws
// both the bar and the section.
El tab_bar(const rx::Signal<PrefsTab>& selected) {
  std::vector<El> buttons;
  const PrefsTab current = selected.read();
  for (PrefsTab tab : kPrefsTabs)
    buttons.push_back(el("button")
                          .cls(tab == current ? "prefs-tab is-active" : "prefs-tab")
                          .on("click", [selected, tab](Event&) { selected.set(tab); })
                          .text(prefs_tab_label(tab)));
  return el("div").cls("prefs-tabs").children_list(std::move(buttons));
}

}  // namespace

const char* prefs_tab_label(PrefsTab tab) {
  return texts_of(tab).label;
}

const char* prefs_tab_title(PrefsTab tab) {
  return texts_of(tab).title;
}

El prefs_section(PrefsTab tab, std::vector<El> body) {
  El section = el("div").cls("prefs-section").child(el("div").cls("prefs-section-title").text(prefs_tab_title(tab)));
  // The body was passed by value, so its elements can be moved out one by one, in order.
  for (El& e : body) section.child(std::move(e));
  return section;
}

PrefsServices real_prefs_services() {
  PrefsServices s;
  s.measure_workspace_sizes = [] { return tv::measure_workspace_sizes(); };
  s.measure_disk_usage = [] { return tv::measure_disk_usage(); };
  s.spawn_register_workspace = [](std::string id) { tv::spawn_register_workspace(std::move(id)); };
  s.queue_cloud_workspace_delete = [](std::string id) { tv::queue_cloud_workspace_delete(std::move(id)); };
  s.fetch_x_accounts = [](const Session& session) { return tv::fetch_x_accounts(session); };
  s.fetch_zernio_accounts = [](const Session& session) { return tv::fetch_zernio_accounts(session); };
  s.check_for_update = [] { return tv::check_for_update(); };
  s.update = default_update_hooks();
  s.sign_out.stop_sync = [](std::chrono::milliseconds bound) { return stop_sync_for_sign_out(bound); };
  s.sign_out.cancel_renders = [](std::chrono::milliseconds bound) {
    return render::cancel_all_renders(bound);
  };
  s.sign_out.stop_imports = [](const std::filesystem::path& folder, std::chrono::milliseconds bound) {
    // Cancel first, then wait: without the cancel the wait could use up its whole bound on jobs
    // nobody had told to stop. The result is that of the wait.
    JobRegistry::global().cancel_under(folder);
    return JobRegistry::global().wait_none_under(folder, bound);
  };
  s.sign_out.remove_entry = remove_entry;
  // Blocks the calling thread for the whole pause, so it must not be called from the interface's
  // thread.
  s.sign_out.pause = [](std::chrono::milliseconds ms) { std::this_thread::sleep_for(ms); };
  s.count_unsynced = files_not_in_cloud;
  s.sync_now = wake_upload_cycle;
  return s;
}

El PreferencesModal(rx::Cx& cx, const PreferencesModalProps& props) {
  // State and effects come before the closed check below; moved after it, the poll and the session
  // effect would not be set up until the modal was first opened.
  const SectionProps sp{props, use_prefs_state(cx)};
  use_prefs_effects(cx, sp);
  // Both handlers are stable, so the closed modal's cards are not rebuilt.
  auto is_open = props.is_open;
  auto close = cx.callback<void()>([is_open] { is_open.set(false); });
  if (!props.is_open.read()) return El();
  props.refresh_tick.read();
  // The status comes from a plain call, not a signal, so the tick read above is what brings its
  // changes to the screen.
  const SyncView sync = sync_view(sync_status_snapshot());
  const PrefsTab tab = sp.state.selected_tab.read();

  // The card lies inside the backdrop, whose handlers close the modal, so it stops both events
  // from rising to it. The section is keyed by its tab's label, so another tab mounts a new
  // component instead of reusing the last one's place.
  El card = el("div")
                .cls("confirm-card prefs-card")
                .on("mousedown", stop_propagation_handler)
                .on("click", stop_propagation_handler)
                .children(el("button")
                              .cls("modal-close")
                              .attr("title", "Close")
                              .on("click", [close](Event&) { close(); })
                              .text("\u2715"),
                          el("div").cls("confirm-title").text("Preferences"), tab_bar(sp.state.selected_tab),
                          section_of(tab, sp, sync).key(prefs_tab_label(tab)));
  // The press closes at once, before the button comes up.
  El backdrop = el("div")
                    .cls("confirm-backdrop prefs-backdrop")
                    .on("mousedown", [close](Event&) { close(); })
                    .on("click", [close](Event&) { close(); })
                    .child(std::move(card));
  // The confirmations are siblings of the backdrop, not children, so a click in one doesn't rise
  // to the backdrop and close the modal. They are drawn only while the modal is open.
  return rx::frag(std::move(backdrop), rx::component(LogoutConfirmation, sp, "LogoutConfirmation"),
                  rx::component(WorkspaceDeleteConfirmation, sp, "WorkspaceDeleteConfirmation"));
}

}  // namespace tv
