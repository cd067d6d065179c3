#include "desktop/gtk/gtk_window.h"

#include <webkit2/webkit2.h>

#include "base/log.h"

namespace tv::desktop {

GtkWindowShell::GtkWindowShell(GtkApplication* app, GtkWidget* window, GtkWidget* web_view)
    : app_(app), window_(window), web_view_(web_view) {
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
}

gboolean GtkWindowShell::on_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  static_cast<GtkWindowShell*>(self)->minimized_ =
      (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkWindowShell::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent ev{WindowEvent::Kind::FocusChanged};
  ev.focused = true;
  static_cast<GtkWindowShell*>(self)->emit(ev);
  return FALSE;
}

gboolean GtkWindowShell::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent ev{WindowEvent::Kind::FocusChanged};
  ev.focused = false;
  static_cast<GtkWindowShell*>(self)->emit(ev);
  return FALSE;
}

void GtkWindowShell::set_title(std::string_view title) {
  gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
}

void GtkWindowShell::set_min_size(int width, int height) {
  GdkGeometry g{};
  g.min_width = width;
  g.min_height = height;
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g, GDK_HINT_MIN_SIZE);
}

double GtkWindowShell::zoom() const {
  return webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(web_view_));
}

void GtkWindowShell::set_zoom(double level) {
  if (level > 0) webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(web_view_), level);
}

bool GtkWindowShell::visible() const {
  return gtk_widget_get_visible(window_);
}

void GtkWindowShell::raise() {
  if (minimized_ || !visible()) return;
  gtk_window_present(GTK_WINDOW(window_));
}

namespace {

struct MenuAction {
  GtkWindowShell* shell;
  std::string id;
};

void on_menu_action(GSimpleAction*, GVariant*, gpointer data) {
  auto* a = static_cast<MenuAction*>(data);
  WindowEvent ev{WindowEvent::Kind::MenuActivated};
  ev.menu_id = a->id;
  a->shell->emit(ev);
}

// Menu ids become action names; anything but [A-Za-z0-9-.] becomes '-'.
std::string action_name(std::string_view id) {
  std::string out = "menu-";
  for (char c : id)
    out += (std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '.') ? c : '-';
  return out;
}

}  // namespace

void GtkWindowShell::set_menus(const std::vector<Menu>& menus) {
  GMenu* bar = g_menu_new();
  for (const auto& m : menus) {
    GMenu* section = g_menu_new();
    for (const auto& item : m.items) {
      std::string name = action_name(item.id);
      if (!g_action_map_lookup_action(G_ACTION_MAP(app_), name.c_str())) {
        GSimpleAction* action = g_simple_action_new(name.c_str(), nullptr);
        g_signal_connect_data(
            action, "activate", G_CALLBACK(on_menu_action), new MenuAction{this, item.id},
            [](gpointer d, GClosure*) { delete static_cast<MenuAction*>(d); }, GConnectFlags(0));
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
        g_object_unref(action);
      }
      std::string detailed = "app." + name;
      g_menu_append(section, item.label.c_str(), detailed.c_str());
      if (!item.accel.empty()) {
        const char* accels[] = {item.accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
      }
    }
    g_menu_append_submenu(bar, m.label.c_str(), G_MENU_MODEL(section));
    g_object_unref(section);
  }
  gtk_application_set_menubar(app_, G_MENU_MODEL(bar));
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
  g_object_unref(bar);
}

}  // namespace tv::desktop
