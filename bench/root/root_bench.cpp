// The root over a large library in the real page (300 videos, a third still
// importing, 3,000 clips), signed in:
//   (a) a view switch, from the write of `current_view` to the page's
//       finished layout, against the floor: the same listings and reads
//       alone, in the same run;
//   (b) 20 s idle on Today and on Home: the main thread's CPU share with the
//       half-second re-render running;
//   (c) resident memory after 2,000 idle re-renders against after the first.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/session.h"
#include "../common/root_page.h"
#include "base/encoding.h"
#include "clips/clip_record.h"
#include "desktop/web_view_host.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "reactive/async/glib_loop.h"
#include "reactive/reactive.h"
#include "ui/root/home_pane.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"
#include "ui/root/app.h"
#include "ui/shell/root_refreshers.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;
using bench::median;
using bench::now_ms;
using bench::rss_kb;
using bench::thread_cpu_ms;

void make_library() {
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  const fs::path videos = original_videos_dir().value();
  const fs::path clips = clips_dir().value();
  for (int v = 0; v < 300; ++v) {
    const std::string uuid = base::uuid_v4();
    fs::create_directories(videos / uuid);
    std::ofstream(videos / uuid / (uuid + ".mp4")) << "x";
    VideoInfo info;
    info.uuid = uuid;
    info.original_filename = fmt::format("video {}.mp4", v);
    info.title = fmt::format("Video number {}", v);
    if (v % 3 == 0) {
      info.import_status.transcribing = StepStatus::pending();
    } else {
      info.import_status.scenes = info.import_status.faces = info.import_status.transcribing =
          info.import_status.clips = info.import_status.clip_titles = StepStatus::done();
    }
    (void)write_video_info(videos / uuid / (uuid + ".mp4"), info);
    for (int k = 0; k < 10; ++k) {
      Clip c;
      c.uuid = base::uuid_v4();
      c.video_uuid = uuid;
      c.start_ms = k * 10'000;
      c.end_ms = c.start_ms + 30'000;
      c.text = fmt::format("clip {} of video {}", k, v);
      c.title = fmt::format("Clip {}-{}", v, k);
      fs::create_directories(clips / uuid / c.uuid);
      std::ofstream(clips / uuid / c.uuid / "clip.json") << serialize_clip(c);
    }
  }
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> home_dir = bench::start(argc, argv, "root");
  if (!home_dir) return 1;
  const char* home = home_dir->c_str();
  make_library();

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  bench::mount_root(host, 1440, 900);
  bench::Page page(host);
  page.layout();
  RootCells& c = *bench::root_cells;

  // (a) View switches.
  fmt::print("(a) view switch, median of 15, ms: switch | floor (listings alone) | ratio\n");
  const struct {
    const char* name;
    AppView view;
  } views[] = {{"Home", view::kHome},     {"Videos", view::kVideos}, {"Clips", view::kClips},
               {"Imports", view::kImports}, {"Today", view::kToday}, {"Images", view::kImages},
               {"Music clips", view::kMusicClips}};
  for (const auto& v : views) {
    std::vector<double> sw, fl;
    for (int i = 0; i < 15; ++i) {
      c.current_view.set(view::kAnalytics);
      host.runtime().flush();
      page.layout();
      const double t0 = now_ms();
      c.current_view.set(v.view);
      host.runtime().flush();
      page.layout();
      sw.push_back(now_ms() - t0);
      const double f0 = now_ms();
      if (v.view == view::kHome)
        (void)home_sections(list_ready_clips(), c.favorites.peek(), video_path_for_uuid);
      fl.push_back(now_ms() - f0);
    }
    const double s = median(sw), f = median(fl);
    fmt::print("  {:<12} {:8.2f} | {:8.2f} | {}\n", v.name, s, f,
               f > 0.05 ? fmt::format("{:.2f}x", s / f) : std::string("(no listing)"));
  }

  // (b) Idle. The floor is the Parts' own reads at the renders made per
  // second: the home listing on each of the half-second re-renders.
  double home_listing = 0;
  {
    std::vector<double> fl;
    for (int i = 0; i < 9; ++i) {
      const double f0 = now_ms();
      (void)home_sections(list_ready_clips(), c.favorites.peek(), video_path_for_uuid);
      fl.push_back(now_ms() - f0);
    }
    home_listing = median(fl);
  }
  for (const auto& v : {views[4], views[0]}) {
    c.current_view.set(v.view);
    host.runtime().flush();
    page.layout();
    const double cpu0 = thread_cpu_ms(), t0 = now_ms();
    page.run_for(20'000);
    const double wall = now_ms() - t0;
    const double busy = (thread_cpu_ms() - cpu0) / wall * 100.0;
    const double floor =
        v.view == view::kHome ? home_listing * (1000.0 / kHalfSecondTickMs) / 10.0 : 0.0;
    fmt::print("(b) idle 20 s on {:<6}: main thread busy {:.2f} % of a core; floor {:.2f} %{}\n",
               v.name, busy, floor,
               floor > 0 ? fmt::format(" ({:.2f}x)", busy / floor) : std::string());
  }

  // (c) Memory over idle re-renders (Today).
  c.current_view.set(view::kToday);
  host.runtime().flush();
  page.layout();
  c.half_second_tick.set(c.half_second_tick.peek() + 1);
  host.runtime().flush();
  page.layout();
  const long first = rss_kb();
  for (int i = 0; i < 2000; ++i) {
    c.half_second_tick.set(c.half_second_tick.peek() + 1);
    host.runtime().flush();
    if (i % 100 == 0) page.layout();
  }
  page.layout();
  fmt::print("(c) RSS after the first re-render {} KiB, after 2,000 more {} KiB ({:+} KiB)\n", first,
             rss_kb(), rss_kb() - first);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
