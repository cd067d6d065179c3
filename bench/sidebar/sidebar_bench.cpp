// sidebar_bench: the sidebar's share of the root's renders. The root renders
// two to four times a second for reasons of its own and once a second for
// the sidebar's tick; only the tick lists the library again. Measured in a
// headless host (the patch stream applied to an in-memory page) with 300
// videos, a third of them importing, against the floor: the same listings
// and reads done alone in the same run.
//
//   build/bench/sidebar/sidebar_bench
// Runs in a private HOME under /tmp, removed at the end.

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>

#include "app/session.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/log.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/sidebar/sidebar.h"

namespace fs = std::filesystem;
using namespace tv;

namespace {

double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double per_call(int n, const std::function<void()>& f) {
  f();
  const double start = now_secs();
  for (int i = 0; i < n; ++i) f();
  return (now_secs() - start) / n;
}

struct Cells {
  rx::Signal<std::uint8_t> view{std::uint8_t{9}};
  rx::Signal<std::uint32_t> width{std::uint32_t{200}};
  rx::Signal<std::optional<Manifest>> update{std::nullopt};
  rx::Signal<bool> prefs{false};
  rx::Signal<bool> device{false};
  rx::Signal<std::optional<std::uint64_t>> local{std::nullopt};
  rx::Signal<std::optional<Session>> session{std::nullopt};
  rx::Signal<std::uint64_t> changed{std::uint64_t{0}};
  rx::Signal<int> other{0};  // the root's own reasons to render
  std::shared_ptr<SidebarState> state;
};
Cells* g_cells = nullptr;

SidebarInputs inputs(Cells& c) {
  SidebarInputs in;
  in.current_view = c.view;
  in.sidebar_width = c.width;
  in.available_update = c.update;
  in.show_preferences = c.prefs;
  in.show_device_usage = c.device;
  in.local_usage_bytes = c.local;
  in.session = c.session;
  in.workspace_changed = c.changed;
  in.clip_open = [] { return false; };
  return in;
}

rx::El Root(rx::Cx& cx) {
  g_cells->other.read();
  SidebarInputs in = inputs(*g_cells);
  UpdateHooks hooks;
  hooks.can_self_update = [] { return false; };
  g_cells->state = use_sidebar_state(cx, in, hooks);
  return sidebar_pane(in, *g_cells->state);
}

void make_library(int videos) {
  create_default_workspace();
  const fs::path lib = *original_videos_dir();
  for (int i = 0; i < videos; ++i) {
    const std::string id = base::uuid_v4();
    const fs::path file = lib / id / (id + ".mp4");
    fs::create_directories(file.parent_path());
    std::FILE* f = std::fopen(file.c_str(), "w");
    std::fputs("v", f);
    std::fclose(f);
    VideoInfo info;
    info.uuid = id;
    info.original_filename = "v.mp4";
    info.imported_at_unix = 1;
    for (auto s : {ImportStage::Scenes, ImportStage::Faces, ImportStage::Transcribing,
                   ImportStage::Clips, ImportStage::ClipTitles})
      stage_status(info.import_status, s) = i % 3 == 0 ? StepStatus::pending() : StepStatus::done();
    if (!write_video_info(file, info).ok()) std::exit(1);
  }
}

}  // namespace

int main() {
  std::string home = "/tmp/sidebar-bench-XXXXXX";
  if (!::mkdtemp(home.data())) return 1;
  setenv("HOME", home.c_str(), 1);
  // The listing says each missing cover; the bench's videos have none.
  base::set_diag_sink([](std::string_view) {});
  make_library(300);
  if (!save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok()) return 1;

  Cells cells;
  g_cells = &cells;
  rx::headless::HeadlessHost host;
  host.mount(rx::component(Root, "Root"));

  // The floor: what one render reads, done alone.
  const double floor_tick = per_call(50, [] {
    (void)import_count({});
    for (const std::string& id : known_workspace_ids()) (void)workspace_display_name(id);
    (void)current_workspace_id();
    (void)load_session();
  });
  const double floor_other = per_call(50, [] {
    for (const std::string& id : known_workspace_ids()) (void)workspace_display_name(id);
    (void)current_workspace_id();
    (void)load_session();
  });
  int n = 0;
  const double tick_render = per_call(50, [&] {
    cells.state->footer_tick.set(++n);
    host.settle();
  });
  const double other_render = per_call(50, [&] {
    cells.other.set(++n);
    host.settle();
  });

  std::printf("sidebar_bench: 300 videos, 100 importing (per render, and against its floor)\n");
  std::printf("  %-40s %8.2f ms  floor %8.2f ms  %5.2fx\n", "render after the one-second tick",
              tick_render * 1e3, floor_tick * 1e3, tick_render / floor_tick);
  std::printf("  %-40s %8.2f ms  floor %8.2f ms  %5.2fx\n", "render for the root's own reasons",
              other_render * 1e3, floor_other * 1e3, other_render / floor_other);
  // One tick a second plus four other renders a second.
  const double busy = tick_render + 4 * other_render;
  std::printf("  main-thread share at 1 tick + 4 renders a second: %.2f %% of a core\n", busy * 100);
  host.runtime().unmount_all();
  fs::remove_all(home);
  return 0;
}
