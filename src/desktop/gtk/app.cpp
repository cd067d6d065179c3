#include "desktop/app.h"

#include <chrono>
#include <csignal>
#include <memory>
#include <string_view>
#include <vector>

#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/first_paint_gate.h"
#include "base/log.h"
#include "desktop/automation_seam.h"
#include "desktop/gtk/app_icon.h"
#include "desktop/gtk/gtk_platform.h"
#include "desktop/gtk/first_paint.h"
#include "desktop/gtk/gtk_window.h"
#include "desktop/gtk/instance_registration.h"
#include "desktop/instance_lock.h"
#include "desktop/gtk/page_background.h"
#include "desktop/gtk/step_hook.h"
#include "desktop/gtk/window_chrome.h"
#include "desktop/web_view_host.h"
#include "reactive/async/glib_loop.h"

namespace tv::desktop {

std::vector<std::string> urls_in_arguments(const std::vector<std::string>& args) {
  std::vector<std::string> out;
  for (const auto& a : args) {
    if (a.empty() || a[0] == '-') continue;
    // A URL has a scheme: a letter, then letters, digits, '+', '-' or '.', then ':'.
    auto colon = a.find(':');
    if (colon == std::string::npos || colon == 0 || !std::isalpha(static_cast<unsigned char>(a[0])))
      continue;
    bool scheme = true;
    for (std::size_t i = 1; i < colon; ++i) {
      char c = a[i];
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
        scheme = false;
    }
    if (scheme) out.push_back(a);
  }
  return out;
}

namespace {

struct AppState {
  AppConfig config;
  GtkApplication* app = nullptr;
  bool automation = false;
  std::unique_ptr<WebViewHost> host;
  std::unique_ptr<GtkWindowShell> window;
  WindowChrome chrome;
  std::unique_ptr<GtkPlatform> platform;
  bool mounted = false;
  // URLs that arrived before the root could hear them.
  std::vector<std::string> pending_urls;
  // Where the last start-up step ended, for the start-up report.
  std::chrono::steady_clock::time_point step_start = std::chrono::steady_clock::now();
};

void deliver_urls(AppState& s, std::vector<std::string> urls) {
  if (!s.mounted) {
    s.pending_urls.insert(s.pending_urls.end(), urls.begin(), urls.end());
    return;
  }
  WindowEvent ev{WindowEvent::Kind::OpenedUrls};
  ev.urls = std::move(urls);
  s.window->emit(ev);
}

GtkWidget* on_automation_create_web_view(WebKitAutomationSession*, gpointer data) {
  auto& s = *static_cast<AppState*>(data);
  return s.host ? s.host->widget() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  webkit_application_info_set_name(info, "tessarvolde");
  webkit_application_info_set_version(info, 0, 10, 29);
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_automation_create_web_view), data);
}

void create_web_view(AppState& s) {
  if (s.automation) {
    enable_automation_seam();
    WebKitWebContext* ctx = webkit_web_context_get_default();
    webkit_web_context_set_automation_allowed(ctx, TRUE);
    g_signal_connect(ctx, "automation-started", G_CALLBACK(on_automation_started), &s);
  }
  s.host = std::make_unique<WebViewHost>(WebViewHost::Options{s.automation, s.config.background});
}

void create_window(AppState& s) {
  use_app_icon();
  GtkWidget* win = gtk_application_window_new(s.app);
  gtk_window_set_default_size(GTK_WINDOW(win), s.config.width, s.config.height);
  if (!s.config.background.empty() &&
      !paint_window_background(GTK_WINDOW(win), s.config.background))
    base::diag("main", "window background {} is not a colour", s.config.background);
  if (!s.host) create_web_view(s);
  // The web view under an overlay that holds the native layers and, on top,
  // the window's own title strip.
  GtkWidget* overlay = gtk_overlay_new();
  gtk_container_add(GTK_CONTAINER(overlay), s.host->widget());
  gtk_container_add(GTK_CONTAINER(win), overlay);
  s.chrome = add_window_chrome(GTK_WINDOW(win), GTK_OVERLAY(overlay), s.host->widget());
  s.window = std::make_unique<GtkWindowShell>(s.app, win, s.host->widget());
  s.window->set_menubar_host([&s](GMenuModel* model) { show_chrome_menubar(s.chrome, model); });
  install_step_event_hook(win);
  s.window->set_title(s.config.title);
  s.window->set_min_size(s.config.min_width, s.config.min_height);
  set_main_window(s.window.get());
  s.platform = std::make_unique<GtkPlatform>(GTK_WINDOW(win));
  set_platform(s.platform.get());
  if (s.config.maximized) gtk_window_maximize(GTK_WINDOW(win));
  gtk_widget_show_all(win);
  g_signal_connect(win, "delete-event",
                   G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto& s = *static_cast<AppState*>(data);
                     // Kept open while something the user would lose asks first.
                     if (s.window->close_refused()) return TRUE;
                     s.window->emit(WindowEvent{WindowEvent::Kind::CloseRequested});
                     return FALSE;
                   }),
                   &s);
  // A page or a WebDriver session asking the view to close ends the window
  // (and with the last window, the application).
  g_signal_connect(
      s.host->widget(), "close",
      G_CALLBACK(+[](WebKitWebView*, gpointer win) { gtk_widget_destroy(GTK_WIDGET(win)); }), win);
  if (s.config.on_window) s.config.on_window();
  report_startup_step("window", s.step_start);
  s.host->when_ready([&s] {
    report_startup_step("page ready", s.step_start);
    if (s.config.before_mount) {
      s.config.before_mount();
      report_startup_step("before mount", s.step_start);
    }
    if (s.config.root) s.host->runtime().mount(s.config.root());
    report_startup_step("root mount", s.step_start);
    report_first_paint_when_asked(s.host->widget());
    open_first_paint_gate_after_frame(s.host->widget());
    s.mounted = true;
    // The root installs its handlers while it renders; hand over early URLs after.
    rx::post([&s] {
      if (!s.pending_urls.empty()) deliver_urls(s, std::exchange(s.pending_urls, {}));
    });
  });
}

// How long the refusal's box stays when nobody closes it.
constexpr guint kRefusalShownSecs = 20;

// Kept until the box is gone, which removes every source that may close it.
gboolean close_refusal(gpointer box) {
  gtk_dialog_response(GTK_DIALOG(box), GTK_RESPONSE_CLOSE);
  return G_SOURCE_CONTINUE;
}

// Said on the terminal and, since a start from a clicked link has none, in
// a message box too (not under automation, where nobody would close it).
// The box goes by itself after a while, and on the signals that quit the
// program, so a start nobody watches (a script, a session ending) ends.
void refuse_unreachable_start(bool automation) {
  const std::string text = unreachable_instance_text();
  if (automation || !gtk_init_check(nullptr, nullptr)) {
    base::diag("app", "{}", text);
    return;
  }
  GtkWidget* box = gtk_message_dialog_new(nullptr, GTK_DIALOG_MODAL, GTK_MESSAGE_WARNING, GTK_BUTTONS_CLOSE,
                                          "%s", text.c_str());
  gtk_window_set_title(GTK_WINDOW(box), "Tessarvolde");
  std::vector<guint> sources{g_timeout_add_seconds(kRefusalShownSecs, close_refusal, box)};
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) sources.push_back(g_unix_signal_add(sig, close_refusal, box));
  // Said once a signal closes the box: until then the program's own handlers
  // take the signals, and their quit would wait on the box's 20 seconds.
  base::diag("app", "{}", text);
  gtk_dialog_run(GTK_DIALOG(box));
  for (guint id : sources) g_source_remove(id);
  gtk_widget_destroy(box);
}

int on_command_line(GApplication*, GApplicationCommandLine* cmd, gpointer data) {
  auto& s = *static_cast<AppState*>(data);
  int argc = 0;
  char** argv = g_application_command_line_get_arguments(cmd, &argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  g_strfreev(argv);
  bool first = !s.window;
  if (first) {
    report_startup_step("application", s.step_start);
    // What the start-up hands to the gate waits for the first screen.
    base::first_paint_gate().hold();
    if (s.config.before_window) s.config.before_window();
    s.step_start = std::chrono::steady_clock::now();  // the pre-launch reports its own steps
    create_window(s);
  }
  auto urls = urls_in_arguments(args);
  if (!urls.empty())
    deliver_urls(s, std::move(urls));
  else if (!first)
    s.window->raise();
  return 0;
}

}  // namespace

int run_app(int argc, char** argv, AppConfig config) {
  rx::GlibLoop loop;
  AppState state;
  state.config = std::move(config);
  state.app = gtk_application_new(state.config.app_id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE);
  g_signal_connect(state.app, "command-line", G_CALLBACK(on_command_line), &state);
  // Ctrl+C in a terminal, or the session ending, quits as closing the window
  // does: the program ends normally, and with it the children it waits on.
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    g_unix_signal_add(
        sig,
        +[](gpointer app) -> gboolean {
          g_application_quit(G_APPLICATION(app));
          return G_SOURCE_CONTINUE;
        },
        state.app);
  }
  for (int i = 1; i < argc; ++i)
    if (std::string_view(argv[i]) == "--automation") state.automation = true;
  register_instance(G_APPLICATION(state.app));
  const bool primary = g_application_get_is_registered(G_APPLICATION(state.app)) &&
                       !g_application_get_is_remote(G_APPLICATION(state.app));
  InstanceLock lock;
  if (primary && !state.config.instance_lock.empty()) {
    lock = take_instance_lock(state.config.instance_lock);
    if (lock.state == InstanceLockState::HeldElsewhere) {
      refuse_unreachable_start(state.automation);
      g_object_unref(state.app);
      return 1;
    }
  }
  // The page's web process takes longer to start than anything the first
  // instance does before its window, and loading the page starts it: made
  // here (the registration has started the toolkit), the process boots while
  // the start-up steps run and the window is made.
  if (g_application_get_is_registered(G_APPLICATION(state.app)) &&
      !g_application_get_is_remote(G_APPLICATION(state.app)))
    create_web_view(state);
  int status = g_application_run(G_APPLICATION(state.app), argc, argv);
  if (state.host) state.host->runtime().unmount_all();
  set_platform(nullptr);
  set_main_window(nullptr);
  state.window.reset();
  state.host.reset();
  g_object_unref(state.app);
  return status;
}

}  // namespace tv::desktop
