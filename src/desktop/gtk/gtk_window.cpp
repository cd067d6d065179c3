/*
 * Wraps a GTK window and its web view: window signals become minimized_ and FocusChanged events,
 * and a Menu list becomes a GMenu whose items fire actions on the application. set_menus builds
 * three things together: the menu model, the "app." actions behind it, and shortcuts_, which
 * on_key_press searches. A custom item ends in on_menu_action, which emits its id; a standard one
 * ends in run_standard, which acts on the web view, window or application directly. Signal
 * handlers and actions hold the shell as a raw pointer, so it must outlive them.
 */
#include "desktop/gtk/gtk_window.h"

#include <fmt/format.h>
#include <webkit2/webkit2.h>

#include "base/log.h"

namespace tv::desktop {

GtkWindowShell::GtkWindowShell(GtkApplication* app, GtkWidget* window, GtkWidget* web_view)
    : app_(app), window_(window), web_view_(web_view) {
  g_signal_connect(window_, "window-state-event", G_CALLBACK(on_state), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus_in), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus_out), this);
  // Menu shortcuts are matched here, before the window hands the key to the
  // focused web view. GTK's own lookup starts from the focused widget's
  // actions, which the web view does not have, so it never finds them.
  g_signal_connect(window_, "key-press-event", G_CALLBACK(on_key_press), this);
}

// TRUE stops a matched key here, so the page does not see it; FALSE lets the key travel on to the
// web view. The first matching entry wins.
gboolean GtkWindowShell::on_key_press(GtkWidget* widget, GdkEventKey* e, gpointer self) {
  auto* shell = static_cast<GtkWindowShell*>(self);
  if (shell->shortcuts_.empty()) return FALSE;
  // The modifiers that produced the key (Shift for "+") are not part of it.
  GdkKeymap* keymap = gdk_keymap_get_for_display(gtk_widget_get_display(widget));
  guint keyval = e->keyval;
  GdkModifierType consumed{};
  gdk_keymap_translate_keyboard_state(keymap, e->hardware_keycode,
                                      static_cast<GdkModifierType>(e->state), e->group, &keyval,
                                      nullptr, nullptr, &consumed);
  keyval = gdk_keyval_to_lower(keyval);
  // Masking drops lock keys such as Caps Lock. Example: Ctrl+Shift with a key that gives "+" only
  // under Shift leaves Shift in consumed, so mods is Ctrl alone and matches a Ctrl shortcut on
  // plus.
  const guint mods = e->state & gtk_accelerator_get_default_mod_mask() & ~consumed;
  for (const auto& s : shell->shortcuts_) {
    if (s.keyval != keyval || s.mods != mods) continue;
    g_action_group_activate_action(G_ACTION_GROUP(shell->app_), s.action.c_str(), nullptr);
    return TRUE;
  }
  return FALSE;
}

// new_window_state is the complete state after the change, so the flag is simply overwritten, for
// minimizing and restoring alike.
gboolean GtkWindowShell::on_state(GtkWidget*, GdkEventWindowState* e, gpointer self) {
  static_cast<GtkWindowShell*>(self)->minimized_ =
      (e->new_window_state & GDK_WINDOW_STATE_ICONIFIED) != 0;
  return FALSE;
}

gboolean GtkWindowShell::on_focus_in(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent ev{WindowEvent::Kind::FocusChanged};
  ev.focused = true;
  static_cast<GtkWindowShell*>(self)->emit(ev);
  // FALSE lets GTK's own focus handling run too, which TRUE would cut off.
  return FALSE;
}

gboolean GtkWindowShell::on_focus_out(GtkWidget*, GdkEvent*, gpointer self) {
  WindowEvent ev{WindowEvent::Kind::FocusChanged};
  ev.focused = false;
  static_cast<GtkWindowShell*>(self)->emit(ev);
  return FALSE;
}

void GtkWindowShell::set_title(std::string_view title) {
  // The view need not end in a null byte, so a terminated copy is made for GTK.
  gtk_window_set_title(GTK_WINDOW(window_), std::string(title).c_str());
}

void GtkWindowShell::set_min_size(int width, int height) {
  GdkGeometry g{};
  g.min_width = width;
  g.min_height = height;
  // Only the minimum size is flagged as set, so GTK ignores the zeroed fields of g.
  gtk_window_set_geometry_hints(GTK_WINDOW(window_), nullptr, &g, GDK_HINT_MIN_SIZE);
}

double GtkWindowShell::zoom() const {
  return webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(web_view_));
}

void GtkWindowShell::set_zoom(double level) {
  // Zero, negative and NaN levels fail this test and leave the zoom as it was.
  if (level > 0) webkit_web_view_set_zoom_level(WEBKIT_WEB_VIEW(web_view_), level);
}

bool GtkWindowShell::visible() const {
  return gtk_widget_get_visible(window_);
}

bool GtkWindowShell::maximized() const {
  return gtk_window_is_maximized(GTK_WINDOW(window_));
}

void GtkWindowShell::maximize() {
  gtk_window_maximize(GTK_WINDOW(window_));
}

void GtkWindowShell::raise() {
  // Presenting would also show a hidden window and restore a minimized one, so both are left
  // alone.
  if (minimized_ || !visible()) return;
  gtk_window_present(GTK_WINDOW(window_));
}

namespace {

// Keeps its own copy of the id, because the action outlives the Menu list it was built from. The
// signal closure owns it and deletes it.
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

// Menu ids become action names, which allow only [A-Za-z0-9-.]: other bytes
// (and '.' itself) are written as ".xx" in hex, so that two ids never share
// an action.
std::string action_name(std::string_view id) {
  std::string out = "menu-";
  for (char c : id) {
    // std::isalnum is undefined for negative values, which a plain char may hold for non-ASCII
    // bytes.
    auto b = static_cast<unsigned char>(c);
    // Example: "a.b" becomes "menu-a.2eb", while the id "a.2eb" becomes "menu-a.2e2eb", so an id
    // that already looks escaped stays distinct.
    if (std::isalnum(b) || c == '-')
      out += c;
    else
      out += fmt::format(".{:02x}", b);
  }
  return out;
}

}  // namespace

// Takes effect at the next set_menus; a bar that is already built is not passed on.
void GtkWindowShell::set_menubar_host(std::function<void(GMenuModel*)> host) {
  menubar_host_ = std::move(host);
}

namespace {

struct StandardAction {
  const char* action;  // app action name
  const char* accel;   // shown beside the item only: the web view handles the key itself
};

// The "std-" prefix keeps these names apart from the "menu-" names of custom items. A null action
// makes set_menus leave the item out.
StandardAction standard_action(MenuRole role) {
  switch (role) {
    case MenuRole::About: return {"std-about", nullptr};
    case MenuRole::Hide: return {"std-hide", nullptr};
    case MenuRole::Quit: return {"std-quit", "<Primary>q"};
    case MenuRole::Undo: return {"std-undo", "<Primary>z"};
    case MenuRole::Redo: return {"std-redo", "<Primary><Shift>z"};
    case MenuRole::Cut: return {"std-cut", "<Primary>x"};
    case MenuRole::Copy: return {"std-copy", "<Primary>c"};
    case MenuRole::Paste: return {"std-paste", "<Primary>v"};
    case MenuRole::SelectAll: return {"std-select-all", "<Primary>a"};
    default: return {nullptr, nullptr};
  }
}

// Null means the role is not an editing command, and run_standard goes on to its own switch.
const char* editing_command(MenuRole role) {
  switch (role) {
    case MenuRole::Undo: return WEBKIT_EDITING_COMMAND_UNDO;
    case MenuRole::Redo: return WEBKIT_EDITING_COMMAND_REDO;
    case MenuRole::Cut: return WEBKIT_EDITING_COMMAND_CUT;
    case MenuRole::Copy: return WEBKIT_EDITING_COMMAND_COPY;
    case MenuRole::Paste: return WEBKIT_EDITING_COMMAND_PASTE;
    case MenuRole::SelectAll: return WEBKIT_EDITING_COMMAND_SELECT_ALL;
    default: return nullptr;
  }
}

// Holds a full copy of the item, since run_standard needs its role, label and about texts long
// after set_menus has returned.
struct StandardItem {
  GtkWindowShell* shell;
  MenuItem item;
};

void on_standard_action(GSimpleAction*, GVariant*, gpointer data) {
  static_cast<StandardItem*>(data)->shell->run_standard(static_cast<StandardItem*>(data)->item);
}

}  // namespace

void GtkWindowShell::run_standard(const MenuItem& item) {
  if (const char* command = editing_command(item.role)) {
    webkit_web_view_execute_editing_command(WEBKIT_WEB_VIEW(web_view_), command);
    return;
  }
  switch (item.role) {
    case MenuRole::About: {
      GtkWidget* about = gtk_about_dialog_new();
      gtk_window_set_transient_for(GTK_WINDOW(about), GTK_WINDOW(window_));
      gtk_about_dialog_set_program_name(GTK_ABOUT_DIALOG(about), item.about_name.c_str());
      gtk_about_dialog_set_version(GTK_ABOUT_DIALOG(about), item.about_version.c_str());
      gtk_window_set_title(GTK_WINDOW(about), item.label.c_str());
      // The dialog is shown without blocking, so it has to destroy itself once the user responds.
      g_signal_connect(about, "response", G_CALLBACK(gtk_widget_destroy), nullptr);
      gtk_widget_show(about);
      break;
    }
    case MenuRole::Hide:
      gtk_window_iconify(GTK_WINDOW(window_));
      break;
    case MenuRole::Quit:
      // A refused close cancels the menu's Quit; quit() itself does not ask.
      if (!close_refused()) quit();
      break;
    default:
      break;
  }
}

void GtkWindowShell::quit() {
  g_application_quit(G_APPLICATION(app_));
}

void GtkWindowShell::set_menus(const std::vector<Menu>& menus) {
  // Rebuilt from scratch below, so shortcuts of the previous menus stop matching.
  shortcuts_.clear();
  GMenu* bar = g_menu_new();
  for (const auto& m : menus) {
    GMenu* submenu = g_menu_new();
    // Separators split the items into sections, which GTK draws with a line.
    GMenu* section = g_menu_new();
    auto close_section = [&] {
      // Empty sections are dropped, so leading, trailing or doubled separators add nothing.
      // Appending takes its own reference, hence the unref. A fresh section always follows, which
      // is why the last one is released after the loop.
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0)
        g_menu_append_section(submenu, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const auto& item : m.items) {
      if (item.role == MenuRole::Separator) {
        close_section();
        continue;
      }
      if (item.role != MenuRole::Custom) {
        const StandardAction std_action = standard_action(item.role);
        if (!std_action.action) continue;
        GSimpleAction* action = g_simple_action_new(std_action.action, nullptr);
        g_signal_connect_data(
            action, "activate", G_CALLBACK(on_standard_action), new StandardItem{this, item},
            [](gpointer d, GClosure*) { delete static_cast<StandardItem*>(d); }, GConnectFlags(0));
        // Adding under an existing name replaces the earlier action, so a rebuilt menu runs with
        // the new label and about texts.
        g_action_map_add_action(G_ACTION_MAP(app_), G_ACTION(action));
        g_object_unref(action);
        GMenuItem* entry = g_menu_item_new(item.label.c_str(), nullptr);
        g_menu_item_set_detailed_action(entry, (std::string("app.") + std_action.action).c_str());
        if (std_action.accel) g_menu_item_set_attribute(entry, "accel", "s", std_action.accel);
        g_menu_append_item(section, entry);
        g_object_unref(entry);
        continue;
      }
      std::string name = action_name(item.id);
      // An existing action is kept: equal names mean equal ids, so its stored id is still right.
      // Two items with one id, or a rebuilt menu, therefore share one action.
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
        // GTK shows the shortcut next to the item; on_key_press runs it.
        const char* accels[] = {item.accel.c_str(), nullptr};
        gtk_application_set_accels_for_action(app_, detailed.c_str(), accels);
        Shortcut sc;
        GdkModifierType mods{};
        gtk_accelerator_parse(item.accel.c_str(), &sc.keyval, &mods);
        // The parser reports failure as keyval 0. The item is already in the menu and still works
        // by click; it just gets no entry in shortcuts_.
        if (sc.keyval == 0) {
          base::diag("menu", "unreadable shortcut {} for {}", item.accel, item.id);
          continue;
        }
        // Same lower case and modifier mask as in on_key_press; the two must change together or
        // nothing matches.
        sc.keyval = gdk_keyval_to_lower(sc.keyval);
        sc.mods = mods & gtk_accelerator_get_default_mod_mask();
        // Stored without "app.", because on_key_press activates it on the application's action
        // group directly.
        sc.action = name;
        shortcuts_.push_back(std::move(sc));
      }
    }
    close_section();
    g_object_unref(section);
    g_menu_append_submenu(bar, m.label.c_str(), G_MENU_MODEL(submenu));
    g_object_unref(submenu);
  }
  gtk_application_set_menubar(app_, G_MENU_MODEL(bar));
  if (menubar_host_)
    menubar_host_(G_MENU_MODEL(bar));
  else
    gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(window_), TRUE);
  // The application holds its own reference to the model, so the local one can go.
  g_object_unref(bar);
}

}  // namespace tv::desktop
