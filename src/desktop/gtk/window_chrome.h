#pragma once
// The main window's own title strip: no system title bar; a transparent
// 32 px strip over the top of the page holds close, minimise and maximise at
// its left with the menu bar beside them, and a press in its empty area
// moves the window (a double press maximises or restores it). The edges still
// resize the window. The page's context menu is suppressed.

#include <gtk/gtk.h>

namespace tv::desktop {

inline constexpr int kChromeHeight = 32;

struct WindowChrome {
  GtkWidget* overlay = nullptr;  // the window's content: the web view, layers, the strip on top
  GtkWidget* strip = nullptr;    // the strip's event box
  GtkWidget* menu_slot = nullptr;
};

// Puts the strip over `overlay` (the window's content, whose main child is
// `web_view`) and drops the system title bar of `window`.
WindowChrome add_window_chrome(GtkWindow* window, GtkOverlay* overlay, GtkWidget* web_view);

// Shows the menu model in the strip (replacing an earlier one).
void show_chrome_menubar(const WindowChrome& chrome, GMenuModel* model);

// Puts the strip back above every other overlay child; whoever re-stacks the
// overlay's children (the native player) calls it afterwards.
void raise_window_chrome(const WindowChrome& chrome);

}  // namespace tv::desktop
