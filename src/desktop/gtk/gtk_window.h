#pragma once
// The Window of the GTK application.

#include <functional>
#include <map>
#include <string>
#include <vector>

#include <gtk/gtk.h>

#include "desktop/window.h"

namespace tv::desktop {

class GtkWindowShell final : public Window {
 public:
  GtkWindowShell(GtkApplication* app, GtkWidget* window, GtkWidget* web_view);

  void set_title(std::string_view title) override;
  void set_min_size(int width, int height) override;
  double zoom() const override;
  void set_zoom(double level) override;
  void raise() override;
  bool minimized() const override { return minimized_; }
  bool visible() const override;
  void set_menus(const std::vector<Menu>& menus) override;
  bool maximized() const override;
  void maximize() override;
  void quit() override;

  GtkWidget* gtk_window() const { return window_; }
  GtkWidget* web_view() const { return web_view_; }

  // Where the menu bar goes: without a host the window shows it itself.
  void set_menubar_host(std::function<void(GMenuModel*)> host);
  // Carries out a standard item (about box, hide, quit, editing commands).
  void run_standard(const MenuItem& item);

 private:
  static gboolean on_state(GtkWidget*, GdkEventWindowState* e, gpointer self);
  static gboolean on_focus_in(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus_out(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_key_press(GtkWidget* widget, GdkEventKey* e, gpointer self);

  struct Shortcut {
    guint keyval = 0;  // lower case
    guint mods = 0;    // the default modifier mask's bits only
    std::string action;
  };
  std::vector<Shortcut> shortcuts_;

  std::function<void(GMenuModel*)> menubar_host_;
  GtkApplication* app_;
  GtkWidget* window_;
  GtkWidget* web_view_;
  bool minimized_ = false;
};

}  // namespace tv::desktop
