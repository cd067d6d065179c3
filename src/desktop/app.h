#pragma once
// The desktop application: one instance per user session (a second start
// hands its arguments, such as a tessarvolde:// URL, to the running one and
// exits), one window holding the web view, the native menu, and the GLib main
// loop that every task and render runs on.

#include <functional>
#include <string>
#include <vector>

#include "reactive/element.h"

namespace tv::desktop {

struct AppConfig {
  std::string app_id = "org.tessarvolde.Tessarvolde";
  std::string title = "Tessarvolde";
  int width = 900;
  int height = 600;
  int min_width = 900;
  int min_height = 600;
  bool maximized = true;
  // The window's colour behind the page until the page paints (any CSS
  // colour; the page's own background). Empty: the toolkit theme's.
  std::string background;
  // The lock file that keeps a second instance from running beside the first
  // when the session bus cannot hand it over (desktop/instance_lock.h).
  // Empty: no lock.
  std::string instance_lock;
  // The root component, mounted once the page is ready.
  std::function<rx::El()> root;
  // Runs once in the first instance, on the main thread, before the window is
  // created (a start that hands over to a running instance never runs it).
  std::function<void()> before_window;
  // Runs once on the loop thread when the window exists, before the root mounts.
  std::function<void()> on_window;
  // Runs once on the loop thread when the page is ready, right before the
  // root mounts (work begun before the window that the root needs done).
  std::function<void()> before_mount;
};

// Runs the application to its end and returns the exit status. `--automation`
// in argv lets WebKitWebDriver drive the window; arguments with a URL scheme
// become an opened-URLs event of the (running) window.
int run_app(int argc, char** argv, AppConfig config);

// The arguments of one start that are URLs the program was asked to open.
std::vector<std::string> urls_in_arguments(const std::vector<std::string>& args);

}  // namespace tv::desktop
