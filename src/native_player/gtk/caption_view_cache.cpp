#include "native_player/gtk/caption_view_cache.h"

#include "native_player/gtk/drawn_bounds.h"

namespace tv::player {

namespace {

constexpr char kKey[] = "tv-caption-view-cache";

struct Cache {
  cairo_surface_t* surface = nullptr;
  int width = 0, height = 0, scale = 0;
  bool stale = true;
  int draws = 0;
  PixelBounds drawn;  // in the image's pixels

  ~Cache() { drop(); }
  void drop() {
    if (surface) cairo_surface_destroy(surface);
    surface = nullptr;
  }
};

Cache* cache_of(GtkWidget* view) { return static_cast<Cache*>(g_object_get_data(G_OBJECT(view), kKey)); }

// GDK tells of every invalidation of the view's own windows, and only of
// those: the picture below invalidates the window it draws in, which is not
// the view's, so a new picture never marks the captions stale.
void on_invalidated(GdkWindow* win, cairo_region_t*) {
  gpointer data = nullptr;
  gdk_window_get_user_data(win, &data);
  if (!data || !GTK_IS_WIDGET(data)) return;
  if (Cache* c = cache_of(static_cast<GtkWidget*>(data))) c->stale = true;
}

void watch_windows(GdkWindow* win, GtkWidget* view) {
  gpointer data = nullptr;
  gdk_window_get_user_data(win, &data);
  if (data == view) gdk_window_set_invalidate_handler(win, on_invalidated);
  for (GList* k = gdk_window_peek_children(win); k; k = k->next) {
    watch_windows(static_cast<GdkWindow*>(k->data), view);
  }
}

void on_realized(GtkWidget* view, gpointer) {
  if (GdkWindow* win = gtk_widget_get_window(view)) watch_windows(win, view);
  if (Cache* c = cache_of(view)) c->stale = true;
}

void on_unrealized(GtkWidget* view, gpointer) {
  if (Cache* c = cache_of(view)) {
    c->drop();
    c->stale = true;
  }
}

// The view draws its whole rectangle into the kept image, whatever part of
// it this paint covers, so the image never holds a half-refreshed picture.
void refresh(GtkWidget* view, Cache& c, int w, int h, int scale) {
  if (!c.surface || c.width != w || c.height != h || c.scale != scale) {
    c.drop();
    c.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w * scale, h * scale);
    cairo_surface_set_device_scale(c.surface, scale, scale);
    c.width = w;
    c.height = h;
    c.scale = scale;
  }
  cairo_t* cr = cairo_create(c.surface);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_OVER);
  GTK_WIDGET_GET_CLASS(view)->draw(view, cr);
  cairo_destroy(cr);
  cairo_surface_flush(c.surface);
  c.drawn = drawn_bounds(cairo_image_surface_get_data(c.surface), cairo_image_surface_get_stride(c.surface),
                         w * scale, h * scale, scale);
  c.stale = false;
  ++c.draws;
}

gboolean paint_kept(GtkWidget* view, cairo_t* cr, gpointer) {
  Cache* c = cache_of(view);
  if (!c) return FALSE;
  const int w = gtk_widget_get_allocated_width(view), h = gtk_widget_get_allocated_height(view);
  const int scale = gtk_widget_get_scale_factor(view);
  if (w <= 0 || h <= 0) return TRUE;
  if (c->stale || !c->surface || c->width != w || c->height != h || c->scale != scale) refresh(view, *c, w, h, scale);
  // The view is clear but for its line of captions, and blending the clear
  // rest of its rectangle over every picture changed no pixel.
  if (c->drawn.empty()) return TRUE;
  const PixelBounds& b = c->drawn;
  cairo_save(cr);
  cairo_rectangle(cr, b.x / scale, b.y / scale, b.w / scale, b.h / scale);
  cairo_clip(cr);
  cairo_set_source_surface(cr, c->surface, 0, 0);
  cairo_paint(cr);
  cairo_restore(cr);
  return TRUE;
}

}  // namespace

void cache_caption_view(GtkWidget* view) {
  if (cache_of(view)) return;
  g_object_set_data_full(G_OBJECT(view), kKey, new Cache, [](gpointer p) { delete static_cast<Cache*>(p); });
  g_signal_connect(view, "draw", G_CALLBACK(paint_kept), nullptr);
  g_signal_connect_after(view, "realize", G_CALLBACK(on_realized), nullptr);
  g_signal_connect(view, "unrealize", G_CALLBACK(on_unrealized), nullptr);
  if (gtk_widget_get_realized(view)) on_realized(view, nullptr);
}

int caption_view_draws(GtkWidget* view) {
  const Cache* c = cache_of(view);
  return c ? c->draws : 0;
}

}  // namespace tv::player
