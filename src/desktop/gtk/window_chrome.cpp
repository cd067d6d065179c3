/*
 * Builds the window's title strip from a transparent header bar inside an event box laid over the
 * page, and handles the presses that reach it. add_window_chrome has to run first: the
 * WindowChrome it returns carries the widget pointers the other two functions work on, and it
 * holds no references of its own. Nothing is shown while building, so the caller shows the strip;
 * show_chrome_menubar shows only the menu slot.
 */
#include "desktop/gtk/window_chrome.h"

#include <webkit2/webkit2.h>

namespace tv::desktop {

namespace {

// The 32px min-height and kChromeHeight each set a lower bound on the strip's height, so a lower
// strip needs both changed.
constexpr const char* kChromeCss =
    ".tv-chrome, .tv-chrome menubar, .tv-chrome menubar > menuitem {"
    "  background: transparent; border: none; box-shadow: none; }"
    ".tv-chrome { min-height: 32px; padding: 0 6px; }"
    ".tv-chrome button.titlebutton { min-height: 20px; min-width: 20px; padding: 2px; }";

// The provider is parsed once and kept for the process. It applies to the whole screen, so the
// selectors are limited to tv-chrome.
void add_css(GtkWidget* widget) {
  static GtkCssProvider* css = [] {
    GtkCssProvider* p = gtk_css_provider_new();
    gtk_css_provider_load_from_data(p, kChromeCss, -1, nullptr);
    return p;
  }();
  gtk_style_context_add_provider_for_screen(gtk_widget_get_screen(widget), GTK_STYLE_PROVIDER(css),
                                            GTK_STYLE_PROVIDER_PRIORITY_APPLICATION);
}

gboolean on_strip_press(GtkWidget* strip, GdkEventButton* e, gpointer) {
  if (e->button != GDK_BUTTON_PRIMARY) return FALSE;
  GtkWindow* window = GTK_WINDOW(gtk_widget_get_toplevel(strip));
  // GDK sends an ordinary press before the double one, so a double click passes through the move
  // branch below first.
  if (e->type == GDK_2BUTTON_PRESS) {
    if (gtk_window_is_maximized(window))
      gtk_window_unmaximize(window);
    else
      gtk_window_maximize(window);
    return TRUE;
  }
  if (e->type != GDK_BUTTON_PRESS) return FALSE;
  gtk_window_begin_move_drag(window, static_cast<gint>(e->button), static_cast<gint>(e->x_root),
                             static_cast<gint>(e->y_root), e->time);
  return TRUE;
}

}  // namespace

WindowChrome add_window_chrome(GtkWindow* window, GtkOverlay* overlay, GtkWidget* web_view) {
  // A title bar of our own that is never shown: GTK then draws the window
  // itself, without the system title bar, and keeps its resizable edges.
  GtkWidget* no_titlebar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  // Otherwise a gtk_widget_show_all on the window would reveal this empty box.
  gtk_widget_set_no_show_all(no_titlebar, TRUE);
  gtk_window_set_titlebar(window, no_titlebar);

  WindowChrome chrome;
  chrome.overlay = GTK_WIDGET(overlay);

  GtkWidget* bar = gtk_header_bar_new();
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(bar), TRUE);
  // Names before the colon go to the left end, whatever the desktop's own layout says.
  gtk_header_bar_set_decoration_layout(GTK_HEADER_BAR(bar), "close,minimize,maximize:");
  gtk_style_context_add_class(gtk_widget_get_style_context(bar), "tv-chrome");
  chrome.menu_slot = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_header_bar_pack_start(GTK_HEADER_BAR(bar), chrome.menu_slot);
  add_css(bar);

  chrome.strip = gtk_event_box_new();
  // Without a visible window the box paints no background, so the page shows through.
  gtk_event_box_set_visible_window(GTK_EVENT_BOX(chrome.strip), FALSE);
  gtk_container_add(GTK_CONTAINER(chrome.strip), bar);
  gtk_widget_set_valign(chrome.strip, GTK_ALIGN_START);
  gtk_widget_set_halign(chrome.strip, GTK_ALIGN_FILL);
  gtk_widget_set_size_request(chrome.strip, -1, kChromeHeight);
  g_signal_connect(chrome.strip, "button-press-event", G_CALLBACK(on_strip_press), nullptr);
  gtk_overlay_add_overlay(overlay, chrome.strip);

  // The page keeps its own right-click behaviour; no engine menu opens.
  g_signal_connect(web_view, "context-menu",
                   G_CALLBACK(+[](WebKitWebView*, WebKitContextMenu*, GdkEvent*,
                                  WebKitHitTestResult*, gpointer) -> gboolean { return TRUE; }),
                   nullptr);
  return chrome;
}

void show_chrome_menubar(const WindowChrome& chrome, GMenuModel* model) {
  // The returned list is a copy, so destroying children while walking it is fine; only its nodes
  // are freed.
  GList* old = gtk_container_get_children(GTK_CONTAINER(chrome.menu_slot));
  for (GList* c = old; c; c = c->next) gtk_widget_destroy(GTK_WIDGET(c->data));
  g_list_free(old);
  GtkWidget* menubar = gtk_menu_bar_new_from_model(model);
  gtk_container_add(GTK_CONTAINER(chrome.menu_slot), menubar);
  gtk_widget_show_all(chrome.menu_slot);
}

void raise_window_chrome(const WindowChrome& chrome) {
  // Position -1 means last in the overlay's order, which is drawn on top.
  gtk_overlay_reorder_overlay(GTK_OVERLAY(chrome.overlay), chrome.strip, -1);
}

}  // namespace tv::desktop
