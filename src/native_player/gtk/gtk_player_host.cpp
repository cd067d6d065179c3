#include "native_player/gtk/gtk_player_host.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "desktop/gtk/gtk_window.h"
#include "desktop/gtk/script_message.h"
#include "desktop/window.h"
#include "native_player/gtk/caption_view_cache.h"
#include "native_player/player/build.h"
#include "native_player/reconcile/overlay_messages.h"
#include "native_player/reconcile/reconciler.h"

namespace tv::player {

namespace {

gboolean layer_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer);

// The picture paints every pixel of its rectangle, right after the page below
// it: whatever the page paints there is never seen. With no GPU the window is
// composited in software on the main thread, and every picture made the page
// paint its rectangle again (a fill and a blend of the page's buffer), a
// third of what the main thread did while a video played. A paint of the
// picture alone leaves the page out; one reaching past it paints the page
// with the picture's rectangle clipped out (each handler of the signal gets
// the clip it was given, hence the page's own drawing called from here).
gboolean paint_page_around_picture(GtkWidget* page, cairo_t* cr, gpointer host) {
  GtkWidget* picture = static_cast<GtkPlayerHost*>(host)->video_widget();
  if (!picture || !gtk_widget_is_drawable(picture)) return FALSE;
  int x = 0, y = 0;
  if (!gtk_widget_translate_coordinates(picture, page, 0, 0, &x, &y)) return FALSE;
  const int w = gtk_widget_get_allocated_width(picture), h = gtk_widget_get_allocated_height(picture);
  double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
  cairo_clip_extents(cr, &x0, &y0, &x1, &y1);
  if (w <= 1 || h <= 1 || x1 <= x || y1 <= y || x0 >= x + w || y0 >= y + h) return FALSE;
  if (x0 >= x && y0 >= y && x1 <= x + w && y1 <= y + h) return TRUE;
  cairo_rectangle(cr, x0, y0, x1 - x0, y1 - y0);
  cairo_rectangle(cr, x, y, w, h);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_EVEN_ODD);
  cairo_clip(cr);
  cairo_set_fill_rule(cr, CAIRO_FILL_RULE_WINDING);
  GTK_WIDGET_GET_CLASS(page)->draw(page, cr);
  return TRUE;
}

}  // namespace

GtkPlayerHost::GtkPlayerHost(GtkOverlay* overlay, GtkWidget* main_web_view)
    : overlay_(overlay), main_view_(main_web_view) {
  g_object_ref(overlay_);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(layer_position), nullptr);
  if (main_view_) {
    g_object_add_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
    g_signal_connect(main_view_, "draw", G_CALLBACK(paint_page_around_picture), this);
  }
}

GtkPlayerHost::~GtkPlayerHost() {
  if (main_view_) {
    g_signal_handlers_disconnect_by_data(main_view_, this);
    g_object_remove_weak_pointer(G_OBJECT(main_view_), reinterpret_cast<gpointer*>(&main_view_));
  }
  if (video_) gtk_widget_destroy(video_);
  if (overlay_view_) gtk_widget_destroy(overlay_view_);
  g_object_unref(overlay_);
}

bool GtkPlayerHost::has_main_window() {
  GtkWidget* top = gtk_widget_get_toplevel(GTK_WIDGET(overlay_));
  return top && gtk_widget_is_toplevel(top) && gtk_widget_get_visible(top);
}

namespace {

bool belongs_to(GdkWindow* win, GtkWidget* layer) {
  gpointer data = nullptr;
  gdk_window_get_user_data(win, &data);
  for (auto* w = static_cast<GtkWidget*>(data); w; w = gtk_widget_get_parent(w)) {
    if (w == layer) return true;
  }
  return false;
}

// The layer's own GDK windows (the drawing area's window, the web view's
// windows): with no input shape and pass-through the pointer falls to the
// page below; with the default shape the layer takes it over its rectangle.
void set_layer_input(GdkWindow* win, GtkWidget* layer, bool take) {
  if (belongs_to(win, layer)) {
    if (take) {
      gdk_window_input_shape_combine_region(win, nullptr, 0, 0);
    } else {
      cairo_region_t* none = cairo_region_create();
      gdk_window_input_shape_combine_region(win, none, 0, 0);
      cairo_region_destroy(none);
    }
    gdk_window_set_pass_through(win, take ? FALSE : TRUE);
  }
  GList* kids = gdk_window_peek_children(win);
  for (GList* k = kids; k; k = k->next) set_layer_input(static_cast<GdkWindow*>(k->data), layer, take);
}

// Mapping creates the windows afresh: their input is set again each time.
void on_layer_mapped(GtkWidget* layer, gpointer host) {
  static_cast<GtkPlayerHost*>(host)->apply_input(layer);
}

void on_overlay_script_message(WebKitUserContentManager*, gpointer arg, gpointer host) {
  if (auto text = desktop::script_message_text(arg)) static_cast<GtkPlayerHost*>(host)->on_overlay_message(*text);
}

void on_overlay_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer host) {
  if (event == WEBKIT_LOAD_FINISHED) static_cast<GtkPlayerHost*>(host)->on_overlay_loaded();
}

// A layer gets exactly the rectangle it was placed at. The overlay would give
// a child its natural size, and a web view's natural size is its page's
// content size, which may be larger than the stage: the caption layer then
// reached past the picture and drew its captions over the page below it.
gboolean layer_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer) {
  if (!g_object_get_data(G_OBJECT(child), "tv-player-layer")) return FALSE;
  int width = 0, height = 0;
  gtk_widget_get_size_request(child, &width, &height);
  // Margins are taken off inside this allocation, leaving the placed size.
  allocation->x = 0;
  allocation->y = 0;
  allocation->width = gtk_widget_get_margin_start(child) + std::max(1, width);
  allocation->height = gtk_widget_get_margin_top(child) + std::max(1, height);
  return TRUE;
}

}  // namespace

// Layers sit just above the page (index 0 is the lowest overlay child), so
// the window's strip and anything else added later stays on top.
void GtkPlayerHost::put_layer(GtkWidget* w, int index) {
  g_object_set_data(G_OBJECT(w), "tv-player-layer", GINT_TO_POINTER(1));
  // Filling the rectangle layer_position gives, never shrunk to the layer's
  // own size: that size is cached, and a size request changed while the
  // layer is hidden leaves the cache as it was. A preview left at a small
  // window and opened again after it grew kept its small picture in the
  // stage's corner.
  gtk_widget_set_halign(w, GTK_ALIGN_FILL);
  gtk_widget_set_valign(w, GTK_ALIGN_FILL);
  gtk_widget_set_no_show_all(w, TRUE);
  gtk_overlay_add_overlay(overlay_, w);
  gtk_overlay_set_overlay_pass_through(overlay_, w, TRUE);
  gtk_overlay_reorder_overlay(overlay_, w, index);
  g_signal_connect_after(w, "map", G_CALLBACK(on_layer_mapped), this);
}

void GtkPlayerHost::apply_input(GtkWidget* layer) {
  const bool take = editing_ && layer == overlay_view_;
  gtk_overlay_set_overlay_pass_through(overlay_, layer, take ? FALSE : TRUE);
  GtkWidget* top = gtk_widget_get_toplevel(layer);
  if (GdkWindow* win = top ? gtk_widget_get_window(top) : nullptr) set_layer_input(win, layer, take);
}

void GtkPlayerHost::place(GtkWidget* w, const StageRect& rect) {
  const double zoom =
      WEBKIT_IS_WEB_VIEW(main_view_) ? webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(main_view_)) : 1.0;
  auto px = [&](double v) { return static_cast<int>(std::lround(std::clamp(v * zoom, -32767.0, 32767.0))); };
  // Negative positions cannot be margins: the layer is clipped at the edge.
  gtk_widget_set_margin_start(w, std::max(0, px(rect.x)));
  gtk_widget_set_margin_top(w, std::max(0, px(rect.y)));
  gtk_widget_set_size_request(w, std::max(1, px(rect.w)), std::max(1, px(rect.h)));
}

base::Status GtkPlayerHost::create_video_layer() {
  layer_ = VideoLayer::create();  // no source yet: black
  video_ = layer_->widget();
  put_layer(video_, 0);
  if (overlay_view_) gtk_overlay_reorder_overlay(overlay_, overlay_view_, 1);
  return base::ok_status();
}

void GtkPlayerHost::place_video_layer(const StageRect& rect) {
  if (video_) place(video_, rect);
}

void GtkPlayerHost::show_video_layer(bool shown) {
  if (video_) gtk_widget_set_visible(video_, shown);
}

void GtkPlayerHost::install_view(PlayerHandle& player) {
  if (!layer_) return;
  layer_->set_source(std::dynamic_pointer_cast<VideoView>(player.view()));
  gtk_widget_set_visible(video_, TRUE);
  // The overlay view stays above the video.
  if (overlay_view_) gtk_overlay_reorder_overlay(overlay_, overlay_view_, 1);
}

void GtkPlayerHost::show_placeholder() {
  if (layer_) layer_->set_source(nullptr);
}

void GtkPlayerHost::create_overlay(const std::string& html) {
  WebKitUserContentManager* ucm = webkit_user_content_manager_new();
  webkit_user_content_manager_register_script_message_handler(ucm, "tessarvoldeOverlay");
  g_signal_connect(ucm, "script-message-received::tessarvoldeOverlay", G_CALLBACK(on_overlay_script_message),
                   this);
  overlay_view_ = webkit_web_view_new_with_user_content_manager(ucm);
  g_object_unref(ucm);
  // Keys stay with the page below (Space, the arrows, typing) even while the
  // overlay takes the pointer.
  gtk_widget_set_can_focus(overlay_view_, FALSE);
  g_signal_connect(overlay_view_, "load-changed", G_CALLBACK(on_overlay_load_changed), this);
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(overlay_view_), &clear);
  // The window paints the view again with every picture below it, and each
  // paint of a composited web view here reads its buffer back from the
  // software GL and flips it row by row: what it last drew is kept instead.
  cache_caption_view(overlay_view_);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(overlay_view_), html.c_str(), nullptr);
  put_layer(overlay_view_, video_ ? 1 : 0);
}

void GtkPlayerHost::place_overlay(const StageRect& rect) {
  if (overlay_view_) place(overlay_view_, rect);
}

void GtkPlayerHost::show_overlay(bool shown) {
  if (overlay_view_) gtk_widget_set_visible(overlay_view_, shown);
}

void GtkPlayerHost::run_overlay_script(const std::string& script) {
  if (!overlay_view_) return;
  webkit_web_view_evaluate_javascript(WEBKIT_WEB_VIEW(overlay_view_), script.data(),
                                      static_cast<gssize>(script.size()), nullptr, nullptr, nullptr, nullptr,
                                      nullptr);
}

void GtkPlayerHost::set_overlay_editing(bool editing) {
  editing_ = editing;
  if (!overlay_view_) return;
  apply_input(overlay_view_);
  send_editable_flag();
}

void GtkPlayerHost::set_overlay_message_sink(std::function<void(const std::string&)> sink) {
  sink_ = std::move(sink);
}

void GtkPlayerHost::on_overlay_message(const std::string& json) {
  // A message that was already on its way when editing ended is dropped.
  if (editing_ && sink_) sink_(json);
}

void GtkPlayerHost::on_overlay_loaded() {
  ++overlay_loads_;
  send_editable_flag();
}

void GtkPlayerHost::send_editable_flag() {
  run_overlay_script(editing_ ? "window.__tessarvoldeEditable = true;" : "window.__tessarvoldeEditable = false;");
}

std::string GtkPlayerHost::overlay_title() {
  if (!overlay_view_) return {};
  const char* t = webkit_web_view_get_title(WEBKIT_WEB_VIEW(overlay_view_));
  return t ? t : "";
}

namespace {
GtkPlayerHost* attached_host = nullptr;
}  // namespace

GtkPlayerHost* attached_player_host() { return attached_host; }

bool attach_player_to_window(GtkOverlay* overlay, GtkWidget* main_web_view) {
  if (!overlay) return false;
  GtkPlayerHost*& host = attached_host;
  if (!host) {
    host = new GtkPlayerHost(overlay, main_web_view);
    host->set_overlay_message_sink(deliver_overlay_message);
  }
  set_view_factory([](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<FrameView>> {
    return std::shared_ptr<FrameView>(VideoView::create(w, h));
  });
  install_process_reconciler(*host);
  return true;
}

}  // namespace tv::player

namespace tv::player {

bool attach_player_to_main_window() {
  auto* shell = dynamic_cast<desktop::GtkWindowShell*>(&desktop::main_window());
  if (!shell || !shell->web_view()) return false;
  GtkWidget* parent = gtk_widget_get_parent(shell->web_view());
  if (!parent || !GTK_IS_OVERLAY(parent)) return false;
  return attach_player_to_window(GTK_OVERLAY(parent), shell->web_view());
}

}  // namespace tv::player
