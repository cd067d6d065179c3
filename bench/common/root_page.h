#pragma once
// What the benchmarks of whole screens share: the root as the window draws
// it (without App's window set-up) mounted in a real WebKitGTK page in a
// shown window, clocks for wall and main-thread time, and a way to wait for
// the page to have applied and laid out what was sent.

#include <time.h>

#include <algorithm>
#include <cstdio>
#include <optional>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/web_process_env.h"
#include "desktop/web_view_host.h"
#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"

namespace tv::bench {

inline RootCells* root_cells = nullptr;

inline rx::El BenchRoot(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  root_cells = &c;
  const RootHooks hooks = use_root_hooks(cx, c);
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()),
                  root_content(c, hooks, panes, real_restore_source()));
}

inline double now_ms() { return g_get_monotonic_time() / 1000.0; }

inline double thread_cpu_ms() {
  timespec ts{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
  return ts.tv_sec * 1000.0 + ts.tv_nsec / 1e6;
}

inline long rss_kb() {
  std::ifstream f("/proc/self/status");
  std::string line;
  while (std::getline(f, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atol(line.c_str() + 6);
  return 0;
}

inline double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

class Page {
 public:
  explicit Page(desktop::WebViewHost& host) : host_(host) {}
  // The script's value as the page gives it (JSON text), once it has run.
  std::string eval(const std::string& js) {
    bool done = false;
    std::string out;
    host_.evaluate(js, [&](base::Result<std::string> r) {
      if (r) out = *r;
      done = true;
    });
    while (!done) g_main_context_iteration(nullptr, TRUE);
    return out;
  }
  void layout() { eval("document.body.offsetHeight"); }
  void run_for(double ms) {
    const double end = now_ms() + ms;
    while (now_ms() < end)
      if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(1000);
  }

 private:
  desktop::WebViewHost& host_;
};

// Opens the display and gives the process a private HOME under /tmp (named
// after the benchmark) and a backend address nothing answers on. Nothing
// when there is no display or no folder could be made.
inline std::optional<std::string> start(int& argc, char**& argv, const std::string& name) {
  desktop::set_window_rendering_env();
  if (!gtk_init_check(&argc, &argv)) {
    std::fprintf(stderr, "needs a display (run under xvfb-run)\n");
    return std::nullopt;
  }
  std::string home = "/tmp/tv-" + name + "-bench-XXXXXX";
  if (!mkdtemp(home.data())) return std::nullopt;
  setenv("HOME", home.c_str(), 1);
  setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
  desktop::set_web_process_rendering_env();
  return home;
}

// Shows the page in a window of the given size and mounts the root in it.
inline void mount_root(desktop::WebViewHost& host, int width, int height) {
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), width, height);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  gtk_widget_show_all(win);
  while (!host.ready()) g_main_context_iteration(nullptr, TRUE);
  host.runtime().mount(rx::component(BenchRoot, "BenchRoot"));
}

}  // namespace tv::bench
