// The main view's ground: opaque, the page is composited by what changed, and
// the window must still show all of the page after changes (over a clear
// ground the compositor would leave only the changed rectangles, the rest
// black).

#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <ostream>

#include "page_fixture.h"

namespace tv::desktop::testing {
namespace {

using PageGround = PageTest;

GdkRGBA view_background(const WebViewHost& host) {
  GdkRGBA bg{1, 1, 1, 1};
  webkit_web_view_get_background_color(WEBKIT_WEB_VIEW(host.widget()), &bg);
  return bg;
}

TEST_F(PageGround, OnlyAnOpaqueColourIsTaken) {
  EXPECT_EQ(view_background(*host_).alpha, 0.0) << "no ground";
  struct Case {
    const char* ground;
    double alpha;
  };
  const Case cases[] = {
      {"#111214", 1.0},
      {"rgba(17, 18, 20, 0.5)", 0.0},  // a translucent ground would show the clear buffer
      {"red; } * { color: blue", 0.0},
  };
  for (const auto& c : cases) {
    WebViewHost host(WebViewHost::Options{.ground = c.ground});
    const GdkRGBA bg = view_background(host);
    EXPECT_EQ(bg.alpha, c.alpha) << c.ground;
    if (c.alpha == 1.0) {
      EXPECT_NEAR(bg.red, 0x11 / 255.0, 1e-6) << c.ground;
    }
  }
}

struct Rgb {
  int r = -1, g = -1, b = -1;
  bool operator==(const Rgb&) const = default;
  friend std::ostream& operator<<(std::ostream& os, const Rgb& c) {
    return os << "rgb(" << c.r << ", " << c.g << ", " << c.b << ")";
  }
};

Rgb pixel_at(GdkPixbuf* shot, int x, int y) {
  const guchar* p = gdk_pixbuf_read_pixels(shot) + y * gdk_pixbuf_get_rowstride(shot) +
                    x * gdk_pixbuf_get_n_channels(shot);
  return {p[0], p[1], p[2]};
}

TEST_F(PageGround, TheWholePageShowsAfterSmallChanges) {
  // The fixture's host has no ground: replaced by one that has, in a shown window.
  host_->runtime().unmount_all();
  drain();
  gtk_container_remove(GTK_CONTAINER(window_), host_->widget());
  host_.reset();
  gtk_widget_destroy(GTK_WIDGET(window_));
  host_ = std::make_unique<WebViewHost>(WebViewHost::Options{.ground = "#111214"});
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 400, 300);
  gtk_container_add(GTK_CONTAINER(win), host_->widget());
  gtk_widget_show_all(win);
  window_ = win;
  ASSERT_TRUE(wait_for([&] { return host_->ready(); }));
  js("document.body.style.background = 'rgb(40, 80, 120)';"
     "const dot = document.createElement('div'); dot.id = 'dot';"
     "Object.assign(dot.style, {position: 'absolute', left: '10px', top: '10px', width: '20px',"
     "  height: '20px', background: 'rgb(200, 0, 0)'});"
     "document.body.appendChild(dot); true;");

  // The window as the X server holds it, read once its pixel at (x, y) is `want`.
  auto shown = [&](int x, int y, Rgb want) -> GdkPixbuf* {
    GdkPixbuf* shot = nullptr;
    wait_for([&] {
      if (shot) g_object_unref(shot);
      shot = gdk_pixbuf_get_from_window(gtk_widget_get_window(win), 0, 0, 400, 300);
      return shot && pixel_at(shot, x, y) == want;
    });
    return shot;
  };
  GdkPixbuf* first = shown(200, 200, {40, 80, 120});
  if (first) g_object_unref(first);
  // Several frames, each changing only the small square.
  const Rgb colours[] = {{0, 200, 0}, {0, 0, 200}, {200, 200, 0}};
  GdkPixbuf* last = nullptr;
  for (const Rgb& c : colours) {
    js("document.getElementById('dot').style.background = 'rgb(" + std::to_string(c.r) + ", " +
       std::to_string(c.g) + ", " + std::to_string(c.b) + ")'; true;");
    if (last) g_object_unref(last);
    last = shown(20, 20, c);
  }
  ASSERT_NE(last, nullptr);
  EXPECT_EQ(pixel_at(last, 20, 20), (Rgb{200, 200, 0}));
  for (auto [x, y] : {std::pair{200, 200}, std::pair{390, 290}, std::pair{60, 20}})
    EXPECT_EQ(pixel_at(last, x, y), (Rgb{40, 80, 120})) << x << "," << y;
  g_object_unref(last);
}

}  // namespace
}  // namespace tv::desktop::testing
