#include "native_player/gtk/gtk_player_host.h"

#include <webkit2/webkit2.h>

#include <algorithm>
#include <cmath>

#include "desktop/gtk/gtk_window.h"
#include "desktop/window.h"
#include "native_player/player/build.h"
#include "native_player/reconcile/reconciler.h"

namespace tv::player {

namespace {
gboolean layer_position(GtkOverlay*, GtkWidget* child, GdkRectangle* allocation, gpointer);
}  // namespace

GtkPlayerHost::GtkPlayerHost(GtkOverlay* overlay, GtkWidget* main_web_view)
    : overlay_(overlay), main_view_(main_web_view) {
  g_object_ref(overlay_);
  g_signal_connect(overlay_, "get-child-position", G_CALLBACK(layer_position), nullptr);
}

GtkPlayerHost::~GtkPlayerHost() {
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

void empty_input(GdkWindow* win, GtkWidget* layer) {
  if (belongs_to(win, layer)) {
    cairo_region_t* none = cairo_region_create();
    gdk_window_input_shape_combine_region(win, none, 0, 0);
    cairo_region_destroy(none);
    gdk_window_set_pass_through(win, TRUE);
  }
  GList* kids = gdk_window_peek_children(win);
  for (GList* k = kids; k; k = k->next) empty_input(static_cast<GdkWindow*>(k->data), layer);
}

// The overlay's pass-through covers only the window it wraps the child in;
// the GL area's event window and the web view's own windows would still take
// the pointer. Every window of the layer gets an empty input shape, so
// clicks fall through to the page.
void pass_input_through(GtkWidget* layer, gpointer) {
  GtkWidget* top = gtk_widget_get_toplevel(layer);
  if (GdkWindow* win = top ? gtk_widget_get_window(top) : nullptr) empty_input(win, layer);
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
  gtk_widget_set_halign(w, GTK_ALIGN_START);
  gtk_widget_set_valign(w, GTK_ALIGN_START);
  gtk_widget_set_no_show_all(w, TRUE);
  gtk_overlay_add_overlay(overlay_, w);
  gtk_overlay_set_overlay_pass_through(overlay_, w, TRUE);
  gtk_overlay_reorder_overlay(overlay_, w, index);
  g_signal_connect_after(w, "map", G_CALLBACK(pass_input_through), nullptr);
}

void GtkPlayerHost::place(GtkWidget* w, const StageRect& rect) {
  const double zoom = main_view_ ? webkit_web_view_get_zoom_level(WEBKIT_WEB_VIEW(main_view_)) : 1.0;
  auto px = [&](double v) { return static_cast<int>(std::lround(std::clamp(v * zoom, -32767.0, 32767.0))); };
  // Negative positions cannot be margins: the layer is clipped at the edge.
  gtk_widget_set_margin_start(w, std::max(0, px(rect.x)));
  gtk_widget_set_margin_top(w, std::max(0, px(rect.y)));
  gtk_widget_set_size_request(w, std::max(1, px(rect.w)), std::max(1, px(rect.h)));
}

base::Status GtkPlayerHost::create_video_layer() {
  layer_ = GlLayer::create();  // no source yet: black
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
  layer_->set_source(std::dynamic_pointer_cast<GlView>(player.view()));
  gtk_widget_set_visible(video_, TRUE);
  // The overlay view stays above the video.
  if (overlay_view_) gtk_overlay_reorder_overlay(overlay_, overlay_view_, 1);
}

void GtkPlayerHost::show_placeholder() {
  if (layer_) layer_->set_source(nullptr);
}

void GtkPlayerHost::create_overlay(const std::string& html) {
  overlay_view_ = webkit_web_view_new();
  const GdkRGBA clear{0, 0, 0, 0};
  webkit_web_view_set_background_color(WEBKIT_WEB_VIEW(overlay_view_), &clear);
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
  if (!host) host = new GtkPlayerHost(overlay, main_web_view);
  set_view_factory([](std::uint32_t w, std::uint32_t h) -> base::Result<std::shared_ptr<FrameView>> {
    return std::shared_ptr<FrameView>(GlView::create(w, h));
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
