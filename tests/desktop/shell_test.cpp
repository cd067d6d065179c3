// The desktop services in a real GTK window under Xvfb: the native menu and
// its accelerators, zoom, raising, the clipboard, opening URLs and revealing
// files through GIO and D-Bus, and the native file dialog. Only the programs
// the desktop launches (a browser, a file manager) are fakes that record.

#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gdk/gdkkeysyms.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include "base/fs.h"
#include "base/process.h"
#include "desktop/gtk/gtk_platform.h"
#include "desktop/gtk/gtk_window.h"
#include "desktop/web_view_host.h"
#include "reactive/async/glib_loop.h"
#include "support/testsupport.h"

namespace tv::desktop {
namespace {

// Iterates the loop until `done` holds or the deadline passes.
bool wait_until(const std::function<bool()>& done, int deadline_ms = 10000) {
  gint64 end = g_get_monotonic_time() + gint64(deadline_ms) * 1000;
  guint tick = g_timeout_add(
      20, [](gpointer) -> gboolean { return G_SOURCE_CONTINUE; }, nullptr);
  while (!done() && g_get_monotonic_time() < end) g_main_context_iteration(nullptr, TRUE);
  g_source_remove(tick);
  return done();
}

void set_env(const char* name, const std::string& value) {
  ::setenv(name, value.c_str(), 1);
}

// What the desktop talks to, set up once for the process: GIO reads the XDG
// paths and GDBus connects to the session bus once, and both keep what they
// found for the rest of the process.
class DesktopEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    xdg = std::make_unique<testsupport::TempDir>();
    const fs::path& root = xdg->path();
    // The launched programs: a .desktop handler for web URLs and folders
    // whose program records its arguments.
    tools = std::make_unique<testsupport::FakeTools>();
    tools->add("recorder");
    fs::create_directories(root / "data" / "applications");
    fs::create_directories(root / "config");
    bool written = base::atomic_write(root / "data" / "applications" / "tv-test-recorder.desktop",
                                      "[Desktop Entry]\nType=Application\nName=Recorder\nExec=" +
                                          tools->path_of("recorder").string() +
                                          " %u\nMimeType=x-scheme-handler/https;inode/directory;\n")
                       .ok() &&
                   base::atomic_write(root / "config" / "mimeapps.list",
                                      "[Default Applications]\n"
                                      "x-scheme-handler/https=tv-test-recorder.desktop\n"
                                      "inode/directory=tv-test-recorder.desktop\n")
                       .ok();
    set_env("XDG_DATA_HOME", (root / "data").string());
    // Ours first; the system's stay for the MIME database, schemas and icons.
    const char* data_dirs = std::getenv("XDG_DATA_DIRS");
    set_env("XDG_DATA_DIRS",
            (root / "data").string() + ":" +
                (data_dirs && *data_dirs ? data_dirs : "/usr/local/share:/usr/share"));
    set_env("XDG_CONFIG_HOME", (root / "config").string());
    ::unsetenv("XDG_CURRENT_DESKTOP");
    set_env("NO_AT_BRIDGE", "1");

    // A session bus of our own, so that the file manager's name is ours to
    // own or leave free. It starts no services: only what a test puts on it
    // is there.
    const fs::path config = root / "bus.conf";
    written =
        written && base::atomic_write(
                       config,
                       "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration "
                       "1.0//EN\" \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">"
                       "<busconfig><type>session</type><listen>unix:dir=" +
                           root.string() +
                           "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
                           "<allow send_destination=\"*\" eavesdrop=\"true\"/>"
                           "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>")
                       .ok();
    ASSERT_TRUE(written);
    auto started =
        base::Subprocess::start({.argv = {"dbus-daemon", "--config-file=" + config.string(),
                                          "--nofork", "--print-address=1"},
                                 .env = {},
                                 .pipe_stdin = false,
                                 .on_stderr_line = [](std::string_view) {}});
    if (!started.ok()) return;
    bus = std::make_unique<base::Subprocess>(std::move(*started));
    if (auto address = bus->read_line()) set_env("DBUS_SESSION_BUS_ADDRESS", *address);
  }

  void TearDown() override {
    bus.reset();
    tools.reset();
    xdg.reset();
  }

  std::unique_ptr<testsupport::TempDir> xdg;
  std::unique_ptr<testsupport::FakeTools> tools;
  std::unique_ptr<base::Subprocess> bus;
};

auto* const g_desktop =
    static_cast<DesktopEnvironment*>(::testing::AddGlobalTestEnvironment(new DesktopEnvironment));

class ShellTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("DISPLAY")) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    launches_before_ = launches_since_start().size();
    static bool initialised = gtk_init_check(nullptr, nullptr);
    if (!initialised) GTEST_SKIP() << "GTK could not open the display";
    loop_ = std::make_unique<rx::GlibLoop>();
    // One application and window for all the tests, as in the program: an
    // application cannot be registered on the bus again in one process.
    static Shared* shared = nullptr;
    if (!shared) {
      shared = new Shared;
      shared->app = gtk_application_new("org.tessarvolde.ShellTest", G_APPLICATION_NON_UNIQUE);
      GError* err = nullptr;
      ASSERT_TRUE(g_application_register(G_APPLICATION(shared->app), nullptr, &err))
          << (err ? err->message : "");
      shared->host = std::make_unique<WebViewHost>(WebViewHost::Options{});
      shared->window = gtk_application_window_new(shared->app);
      gtk_window_set_default_size(GTK_WINDOW(shared->window), 800, 600);
      gtk_container_add(GTK_CONTAINER(shared->window), shared->host->widget());
      shared->shell =
          std::make_unique<GtkWindowShell>(shared->app, shared->window, shared->host->widget());
      shared->platform = std::make_unique<GtkPlatform>(GTK_WINDOW(shared->window));
    }
    app_ = shared->app;
    window_ = shared->window;
    host_ = shared->host.get();
    shell_ = shared->shell.get();
    platform_ = shared->platform.get();
    gtk_widget_show_all(window_);
    ASSERT_TRUE(wait_until([&] { return host_->ready() && gtk_widget_get_mapped(window_); }));
  }

  void TearDown() override {
    if (shell_) {
      for (auto id : handlers_) shell_->remove_event_handler(id);
      shell_->set_zoom(1.0);
      gtk_widget_show_all(window_);
    }
    for (int i = 0; i < 100 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
    loop_.reset();
  }

  // Handlers see only this test's events.
  void on_event(WindowEventHandler h) {
    handlers_.push_back(shell_->add_event_handler(std::move(h)));
  }

  // The recorder's calls in this test, each the arguments of one launch.
  std::vector<std::vector<std::string>> launches() {
    auto all = launches_since_start();
    return {all.begin() + static_cast<std::ptrdiff_t>(launches_before_), all.end()};
  }
  static std::vector<std::vector<std::string>> launches_since_start() {
    std::vector<std::vector<std::string>> out;
    for (auto& c : g_desktop->tools->calls("recorder")) out.push_back(c.argv);
    return out;
  }

  std::string page_js(const std::string& js) {
    std::string out;
    bool done = false;
    host_->evaluate(js, [&](base::Result<std::string> r) {
      out = r.ok() ? *r : "error: " + r.error().chain();
      done = true;
    });
    wait_until([&] { return done; });
    return out;
  }

  std::size_t launches_before_ = 0;
  struct Shared {
    GtkApplication* app = nullptr;
    GtkWidget* window = nullptr;
    std::unique_ptr<WebViewHost> host;
    std::unique_ptr<GtkWindowShell> shell;
    std::unique_ptr<GtkPlatform> platform;
  };
  std::unique_ptr<rx::GlibLoop> loop_;
  GtkApplication* app_ = nullptr;
  GtkWidget* window_ = nullptr;
  WebViewHost* host_ = nullptr;
  GtkWindowShell* shell_ = nullptr;
  GtkPlatform* platform_ = nullptr;
  std::vector<std::uint64_t> handlers_;
};

// The action a menu item of a menu model activates, by its label, looking
// into submenus and the sections that separators make.
std::string action_of(GMenuModel* menu, const std::string& label) {
  for (int i = 0; i < g_menu_model_get_n_items(menu); ++i) {
    char* l = nullptr;
    char* a = nullptr;
    g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_LABEL, "s", &l);
    g_menu_model_get_item_attribute(menu, i, G_MENU_ATTRIBUTE_ACTION, "s", &a);
    std::string found = l && label == l && a ? a : "";
    g_free(l);
    g_free(a);
    if (!found.empty()) return found;
    for (const char* link : {G_MENU_LINK_SUBMENU, G_MENU_LINK_SECTION}) {
      GMenuModel* inner = g_menu_model_get_item_link(menu, i, link);
      if (!inner) continue;
      found = action_of(inner, label);
      g_object_unref(inner);
      if (!found.empty()) return found;
    }
  }
  return "";
}

void press_key(GtkWidget* window, guint keyval, GdkModifierType mods) {
  GdkDisplay* display = gtk_widget_get_display(window);
  GdkKeymapKey* keys = nullptr;
  gint n = 0;
  gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(display), keyval, &keys, &n);
  ASSERT_GT(n, 0);
  for (GdkEventType type : {GDK_KEY_PRESS, GDK_KEY_RELEASE}) {
    GdkEvent* e = gdk_event_new(type);
    e->key.window = GDK_WINDOW(g_object_ref(gtk_widget_get_window(window)));
    e->key.send_event = FALSE;
    e->key.time = GDK_CURRENT_TIME;
    e->key.state = mods;
    e->key.keyval = keyval;
    e->key.hardware_keycode = static_cast<guint16>(keys[0].keycode);
    e->key.group = static_cast<guint8>(keys[0].group);
    gdk_event_set_device(e, gdk_seat_get_keyboard(gdk_display_get_default_seat(display)));
    gdk_event_put(e);
    gdk_event_free(e);
  }
  g_free(keys);
}

TEST_F(ShellTest, MenuItemsAndAcceleratorsReachTheHandlerOnTheLoopThread) {
  std::vector<std::string> activated;
  std::vector<bool> on_loop_thread;
  const auto loop_thread = std::this_thread::get_id();
  on_event([&](const WindowEvent& e) {
    if (e.kind != WindowEvent::Kind::MenuActivated) return;
    activated.push_back(e.menu_id);
    on_loop_thread.push_back(std::this_thread::get_id() == loop_thread);
  });
  shell_->set_menus({{"Tessarvolde",
                      {{"settings", "Settings...", "<Control>comma"},
                       {"open a/b", "Open", ""},
                       {"open-a-b", "Open too", ""}}},
                     {"View", {{"zoom.in", "Zoom In", "<Control>plus"}}}});

  GMenuModel* bar = gtk_application_get_menubar(app_);
  ASSERT_NE(bar, nullptr);
  EXPECT_EQ(g_menu_model_get_n_items(bar), 2);
  std::string settings = action_of(bar, "Settings...");
  ASSERT_FALSE(settings.empty());
  char** accels = gtk_application_get_accels_for_action(app_, settings.c_str());
  ASSERT_TRUE(accels && accels[0]);
  guint key = 0;
  GdkModifierType mods{};
  gtk_accelerator_parse(accels[0], &key, &mods);
  g_strfreev(accels);
  EXPECT_EQ(key, guint(GDK_KEY_comma));
  EXPECT_EQ(mods, GDK_CONTROL_MASK);

  // A key press as the X server would deliver it to the focused window.
  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }));
  // With the web view focused, as it always is in the application.
  ASSERT_EQ(gtk_window_get_focus(GTK_WINDOW(window_)), host_->widget());
  page_js("window.__keys = 0; document.addEventListener('keydown', () => window.__keys++); 0");
  press_key(window_, GDK_KEY_comma, GDK_CONTROL_MASK);
  ASSERT_TRUE(wait_until([&] { return !activated.empty(); }));
  // The shortcut is the menu's: the page does not also get the key.
  EXPECT_EQ(page_js("window.__keys"), "0");
  EXPECT_EQ(activated, std::vector<std::string>{"settings"});

  // Items chosen from the menu: ids that differ only in punctuation stay apart.
  for (const char* label : {"Open", "Open too", "Zoom In"}) {
    std::string action = action_of(bar, label);
    ASSERT_EQ(action.rfind("app.", 0), 0u) << label;
    g_action_group_activate_action(G_ACTION_GROUP(app_), action.substr(4).c_str(), nullptr);
  }
  ASSERT_TRUE(wait_until([&] { return activated.size() == 4; }));
  EXPECT_EQ(activated, (std::vector<std::string>{"settings", "open a/b", "open-a-b", "zoom.in"}));
  EXPECT_EQ(on_loop_thread, std::vector<bool>(4, true));
}

TEST_F(ShellTest, StandardItemsRunInThePageAndCtrlCommaReachesTheHandler) {
  std::vector<std::string> activated;
  on_event([&](const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::MenuActivated) activated.push_back(e.menu_id);
  });
  MenuItem separator;
  separator.role = MenuRole::Separator;
  MenuItem select_all;
  select_all.role = MenuRole::SelectAll;
  select_all.label = "Select All";
  shell_->set_menus({{"Tessarvolde",
                      {{"tessarvolde.preferences", "Settings...", "<Primary>comma"}, separator}},
                     {"Edit", {select_all}}});
  GMenuModel* bar = gtk_application_get_menubar(app_);
  const std::string select = action_of(bar, "Select All");
  ASSERT_EQ(select.rfind("app.", 0), 0u);

  gtk_window_present(GTK_WINDOW(window_));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }));
  page_js("document.body.innerHTML = '<p id=t>some text</p>'; 0");
  // Ctrl+comma (the Primary modifier here) reaches the handler.
  press_key(window_, GDK_KEY_comma, GDK_CONTROL_MASK);
  ASSERT_TRUE(wait_until([&] { return !activated.empty(); }));
  EXPECT_EQ(activated, std::vector<std::string>{"tessarvolde.preferences"});
  page_js("window.getSelection().removeAllRanges(); 0");
  // The menu's Select All runs the command in the page.
  g_action_group_activate_action(G_ACTION_GROUP(app_), select.substr(4).c_str(), nullptr);
  EXPECT_TRUE(wait_until(
      [&] { return page_js("window.getSelection().toString()").find("some text") != std::string::npos; }));
  EXPECT_EQ(activated.size(), 1u);
}

TEST_F(ShellTest, ZoomIsQueriedAndRequestedAndThePageFollows) {
  EXPECT_DOUBLE_EQ(shell_->zoom(), 1.0);
  const int width = std::stoi(page_js("window.innerWidth"));
  shell_->set_zoom(2.0);
  EXPECT_DOUBLE_EQ(shell_->zoom(), 2.0);
  ASSERT_TRUE(wait_until([&] { return std::stoi(page_js("window.innerWidth")) == width / 2; }));
  shell_->set_zoom(0);  // nonsense is ignored
  EXPECT_DOUBLE_EQ(shell_->zoom(), 2.0);
}

TEST_F(ShellTest, RaiseFocusesAShownWindowAndLeavesAHiddenOneHidden) {
  std::vector<bool> focus;
  on_event([&](const WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::FocusChanged) focus.push_back(e.focused);
  });
  GtkWidget* other = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_widget_show(other);
  gtk_window_present(GTK_WINDOW(other));
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(other)); }));
  focus.clear();
  shell_->raise();
  ASSERT_TRUE(wait_until([&] { return gtk_window_is_active(GTK_WINDOW(window_)); }));
  ASSERT_FALSE(focus.empty());
  EXPECT_TRUE(focus.back());
  gtk_widget_destroy(other);

  gtk_widget_hide(window_);
  EXPECT_FALSE(shell_->visible());
  shell_->raise();
  EXPECT_FALSE(shell_->visible());
}

TEST_F(ShellTest, TheClipboardHoldsWhatWasSet) {
  const std::string text = "clip \u2713 \"quoted\" & more\nsecond line";
  platform_->set_clipboard(text);
  // Read back as another program would: a selection request through X.
  gchar* got = gtk_clipboard_wait_for_text(gtk_clipboard_get(GDK_SELECTION_CLIPBOARD));
  ASSERT_NE(got, nullptr);
  EXPECT_EQ(std::string(got), text);
  g_free(got);
}

TEST_F(ShellTest, UrlsOpenWithTheDefaultHandlerAsOneArgument) {
  const std::string url = "https://example.org/watch?v=a%20b&list=c;$(touch x)";
  ASSERT_TRUE(platform_->open_url(url).ok());
  // The recorder writes its record while we read: wait for the whole of it.
  const std::vector<std::vector<std::string>> expected{{url}};
  wait_until([&] { return launches() == expected; });
  EXPECT_EQ(launches(), expected);

  // A scheme nothing handles is an error, not a silent success.
  EXPECT_FALSE(platform_->open_url("tv-nothing-handles-this:x").ok());
}

TEST_F(ShellTest, RevealAsksTheFileManagerAndOpensTheFolderWithoutOne) {
  if (!g_desktop->bus) GTEST_SKIP() << "no dbus-daemon";
  testsupport::TempDir dir;
  fs::path file = dir.path() / "clip one.mp4";
  ASSERT_TRUE(base::atomic_write(file, "x").ok());

  // No file manager on the bus: the folder opens with its default handler.
  ASSERT_TRUE(platform_->reveal(file).ok());
  // GIO hands a local folder to the program as a path.
  const std::vector<std::vector<std::string>> expected{{dir.path().string()}};
  wait_until([&] { return launches() == expected; });
  EXPECT_EQ(launches(), expected);

  // A file manager on the bus is asked to show the file itself.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  ASSERT_NE(bus, nullptr);
  static const char* kXml =
      "<node><interface name='org.freedesktop.FileManager1'><method name='ShowItems'>"
      "<arg type='as' name='uris' direction='in'/><arg type='s' name='startup_id' "
      "direction='in'/></method></interface></node>";
  GDBusNodeInfo* info = g_dbus_node_info_new_for_xml(kXml, nullptr);
  std::vector<std::string> shown;
  GDBusInterfaceVTable vtable{};
  vtable.method_call = [](GDBusConnection*, const char*, const char*, const char*, const char*,
                          GVariant* params, GDBusMethodInvocation* call, gpointer data) {
    GVariantIter* uris = nullptr;
    const char* startup = nullptr;
    g_variant_get(params, "(as&s)", &uris, &startup);
    const char* uri = nullptr;
    while (g_variant_iter_loop(uris, "&s", &uri))
      static_cast<std::vector<std::string>*>(data)->push_back(uri);
    g_variant_iter_free(uris);
    g_dbus_method_invocation_return_value(call, nullptr);
  };
  guint object = g_dbus_connection_register_object(
      bus, "/org/freedesktop/FileManager1", info->interfaces[0], &vtable, &shown, nullptr, nullptr);
  bool owned = false;
  guint name = g_bus_own_name_on_connection(
      bus, "org.freedesktop.FileManager1", G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer owned) { *static_cast<bool*>(owned) = true; },
      nullptr, &owned, nullptr);
  ASSERT_TRUE(wait_until([&] { return owned; }));

  ASSERT_TRUE(platform_->reveal(file).ok());
  ASSERT_TRUE(wait_until([&] { return !shown.empty(); }));
  GFile* f = g_file_new_for_path(file.c_str());
  char* file_uri = g_file_get_uri(f);
  EXPECT_EQ(shown, std::vector<std::string>{file_uri});
  g_free(file_uri);
  g_object_unref(f);
  EXPECT_EQ(launches().size(), 1u);  // no folder opened this time

  g_bus_unown_name(name);
  g_dbus_connection_unregister_object(bus, object);
  g_dbus_node_info_unref(info);
  g_object_unref(bus);
}

TEST_F(ShellTest, TheNativeFileDialogAnswersTheAwaitingCaller) {
  testsupport::TempDir dir;
  fs::path video = dir.path() / "talk.mp4";
  ASSERT_TRUE(base::atomic_write(video, "x").ok());

  FileDialogOptions options;
  options.title = "Import a video";
  options.filters = {{"Videos", {"*.mp4", "*.mov"}}};
  std::optional<std::vector<fs::path>> chosen;
  platform_->choose_files(options, [&](std::vector<fs::path> p) { chosen = std::move(p); });

  // Without a portal the native dialog is GTK's own: find it and choose.
  GtkWidget* dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        dialog = GTK_WIDGET(l->data);
    g_list_free(tops);
    return dialog != nullptr;
  }));
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(dialog)), "Import a video");
  EXPECT_EQ(gtk_window_get_transient_for(GTK_WINDOW(dialog)), GTK_WINDOW(window_));
  EXPECT_TRUE(gtk_window_get_modal(GTK_WINDOW(dialog)));
  ASSERT_TRUE(gtk_file_chooser_select_filename(GTK_FILE_CHOOSER(dialog), video.c_str()));
  ASSERT_TRUE(wait_until([&] {
    char* f = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog));
    bool ok = f && video == f;
    g_free(f);
    return ok;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_ACCEPT);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  EXPECT_EQ(*chosen, std::vector<fs::path>{video});

  // Cancelled: no paths.
  chosen.reset();
  platform_->choose_files(options, [&](std::vector<fs::path> p) { chosen = std::move(p); });
  dialog = nullptr;
  ASSERT_TRUE(wait_until([&] {
    GList* tops = gtk_window_list_toplevels();
    for (GList* l = tops; l; l = l->next)
      if (GTK_IS_FILE_CHOOSER_DIALOG(l->data) && gtk_widget_get_visible(GTK_WIDGET(l->data)))
        dialog = GTK_WIDGET(l->data);
    g_list_free(tops);
    return dialog != nullptr;
  }));
  gtk_dialog_response(GTK_DIALOG(dialog), GTK_RESPONSE_CANCEL);
  ASSERT_TRUE(wait_until([&] { return chosen.has_value(); }));
  EXPECT_TRUE(chosen->empty());
}

}  // namespace
}  // namespace tv::desktop
