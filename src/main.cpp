// The process entry: the start-up steps before any window exists, then the
// window with the root component on the GLib loop.

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

#include "app/record_file.h"
#include "app/record_writes.h"
#include "app/startup/pre_launch.h"
#include "app/sync/file_fetch.h"
#include "app/sync/threads.h"
#include "app/sync/upload_sweep.h"
#include "app/update/available_update.h"
#include "app/workspaces.h"
#include "base/log.h"
#include "clips/startup/media_backfill.h"
#include "desktop/app.h"
#include "desktop/stylesheet_colour.h"
#include "desktop/web_process_env.h"
#include "desktop/url_handler.h"
#include "media/import_status.h"
#include "media/startup/library_passes.h"
#include "native_player/gtk/gtk_player_host.h"
#include "reactive/element.h"
#include "render/render_driver.h"
#include "ui/media_routes.h"
#include "ui/root/app.h"
#include "ui/shell/app_menu.h"
#include "ui/shell/shell_requests.h"
#include "ui/shell/update_checks.h"

namespace {

// Each library pass's own time, for the start-up report.
std::vector<tv::StepTime> g_pass_times;

tv::PreLaunch pre_launch_steps() {
  const tv::MediaMakers makers = tv::real_media_makers();
  tv::PreLaunch steps;
  steps.library_passes = [makers] {
    g_pass_times = {
        tv::time_step("nest loose videos", [&] { tv::nest_loose_videos(makers); }),
        tv::time_step("slim transcripts", [] { tv::slim_transcripts(); }),
        tv::time_step("round scene reports", [&] { tv::round_scene_reports(makers); }),
        tv::time_step("fold legacy video meta", [] { tv::fold_legacy_video_meta(); }),
    };
  };
  // Sync's hooks into the layers above it, before its threads start.
  tv::render::set_source_fetcher(tv::ensure_file_local);
  tv::set_import_running_check(tv::import_still_running);
  steps.threads.sync_worker = tv::run_sync_worker;
  steps.threads.workspace_discovery = tv::run_workspace_discovery;
  steps.threads.backfill_sync_rows = tv::backfill_sync_rows;
  steps.threads.realtime_loop = tv::run_realtime_loop;
  steps.threads.media_backfill = [makers] {
    // The temporaries that killed writers left go first: a full walk of the
    // application-support folder, so never on the window's thread.
    tv::remove_stale_record_temporaries();
    tv::backfill_media_assets(makers);
  };
  return steps;
}

void register_url_scheme() {
  // The desktop learns that tessarvolde:// URLs open this program.
  std::error_code ec;
  auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
  if (ec) return;
  auto installed = tv::desktop::install_url_handler(self);
  if (!installed.ok())
    base::diag("deeplink", "registering the URL scheme failed: {}", installed.error().chain());
}

void install_shell_on_window() {
  register_url_scheme();
  tv::serve_played_media_on_loopback();
  // The video and overlay layers go above the page in the window's overlay;
  // without one the program still runs, only without pictures.
  if (!tv::player::attach_player_to_main_window())
    base::diag("main", "the main window has no overlay for the player");
  tv::build_app_menu();
  tv::install_menu_handler({.open_preferences = tv::request_preferences,
                            .set_available_update = tv::set_available_update,
                            .scope = &tv::rx::process_scope()});
  if (tv::should_poll_for_updates())
    tv::rx::process_scope().spawn(tv::poll_for_updates(tv::set_available_update));
}

// For measuring start-up (the benchmark reads these lines).
void report_steps(const std::vector<tv::StepTime>& times) {
  if (const char* show = std::getenv("TESSARVOLDE_STARTUP_TIMES"); show && *show)
    for (const auto& t : times) base::diag("startup", "{}: {} us", t.step, t.took.count());
}

void pre_launch() {
  report_steps(tv::run_pre_launch(pre_launch_steps()));
}

// The root reads the library the passes may still be mending.
void before_root_mount() {
  std::vector<tv::StepTime> times{tv::wait_for_library_passes()};
  times.insert(times.end(), g_pass_times.begin(), g_pass_times.end());
  report_steps(times);
}

}  // namespace

int main(int argc, char** argv) {
  // Set before anything starts a web process (they inherit it).
  tv::desktop::set_web_process_rendering_env();
  tv::desktop::set_window_rendering_env();
  tv::desktop::AppConfig config;
  config.before_window = pre_launch;
  // Beside the data folder, not in it: a log-out empties that folder while
  // the program runs on.
  if (auto support = tv::app_support_dir())
    config.instance_lock = (support->parent_path() / ".tessarvolde-instance.lock").string();
  config.root = [] { return tv::rx::component(tv::App, "App"); };
  config.background =
      tv::desktop::css_custom_property(*tv::global_stylesheet(), "--bg").value_or("");
  config.on_window = install_shell_on_window;
  config.before_mount = before_root_mount;
  const int status = tv::desktop::run_app(argc, argv, std::move(config));
  // A window that never opened never waited for the library passes: they
  // end here, while everything they use still exists.
  (void)tv::wait_for_library_passes();
  // The last edits may still be on their way to the disk; a disk that hangs
  // must not keep the program from ending, so the wait is bounded.
  if (!tv::drain_record_writes(std::chrono::seconds(5)))
    base::diag("main", "record saves still unwritten at exit");
  return status;
}
