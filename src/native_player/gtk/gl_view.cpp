#include "native_player/gtk/gl_view.h"

#include <epoxy/gl.h>

#include "base/log.h"
#include "desktop/main_step.h"

namespace tv::player {

std::shared_ptr<GlView> GlView::create(std::uint32_t width, std::uint32_t height) {
  return std::shared_ptr<GlView>(new GlView(width, height));
}

base::Status GlView::upload_bgra(std::span<const std::uint8_t> bgra) {
  if (auto st = check_upload_size(bgra.size(), width_, height_); !st) return st;
  std::lock_guard lk(mu_);
  latest_.assign(bgra.begin(), bgra.begin() + static_cast<std::ptrdiff_t>(std::size_t(width_) * 4 * height_));
  ++latest_seq_;
  return base::ok_status();
}

base::Status GlView::present() {
  if (render_queued_.exchange(true)) return base::ok_status();
  auto* weak = new std::weak_ptr<GlView>(weak_from_this());
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<GlView>*>(data)->lock();
        if (!self) return G_SOURCE_REMOVE;
        self->render_queued_ = false;
        if (self->area_) gtk_gl_area_queue_render(GTK_GL_AREA(self->area_));
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<GlView>*>(data); });
  return base::ok_status();
}

GtkWidget* GlView::make_area() {
  GtkWidget* area = gtk_gl_area_new();
  gtk_gl_area_set_required_version(GTK_GL_AREA(area), 3, 3);
  gtk_gl_area_set_has_alpha(GTK_GL_AREA(area), FALSE);
  gtk_widget_set_can_focus(area, FALSE);
  // The area keeps a reference to this view for as long as it lives.
  auto* keep = new std::shared_ptr<GlView>(shared_from_this());
  g_object_set_data_full(G_OBJECT(area), "tv-gl-view", keep,
                         [](gpointer p) { delete static_cast<std::shared_ptr<GlView>*>(p); });
  g_signal_connect(area, "render", G_CALLBACK(&GlView::on_render), this);
  g_signal_connect(area, "realize", G_CALLBACK(&GlView::on_realize), this);
  g_signal_connect(area, "unrealize", G_CALLBACK(&GlView::on_unrealize), this);
  g_signal_connect(area, "destroy", G_CALLBACK(+[](GtkWidget* w, gpointer self) {
                     auto* v = static_cast<GlView*>(self);
                     if (v->area_ == w) v->area_ = nullptr;
                   }),
                   this);
  area_ = area;
  return area;
}

void GlView::on_realize(GtkGLArea* area, gpointer self) {
  gtk_gl_area_make_current(area);
  if (GError* err = gtk_gl_area_get_error(area)) {
    base::diag("native_player present", "GL context: {}", err->message);
    return;
  }
  auto* v = static_cast<GlView*>(self);
  v->renderer_.release();
  if (auto st = v->renderer_.init(); !st) base::diag("native_player present", "{}", st.error().chain());
  v->uploaded_seq_ = 0;
}

void GlView::on_unrealize(GtkGLArea* area, gpointer self) {
  gtk_gl_area_make_current(area);
  if (gtk_gl_area_get_error(area)) return;
  static_cast<GlView*>(self)->renderer_.release();
}

gboolean GlView::on_render(GtkGLArea* area, GdkGLContext*, gpointer self) {
  static_cast<GlView*>(self)->render(area);
  return TRUE;
}

void GlView::render(GtkGLArea* area) {
  if (!renderer_.ready()) return;
  {
    std::lock_guard lk(mu_);
    if (latest_seq_ != uploaded_seq_ && !latest_.empty()) {
      if (auto st = renderer_.upload(latest_, width_, height_); !st) {
        base::diag("native_player present", "upload: {}", st.error().chain());
      }
      uploaded_seq_ = latest_seq_;
    }
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  const int w = gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale;
  const int h = gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale;
  renderer_.draw(w, h, frag_params(crop_, w, h));
  if (uploaded_seq_) ++rendered_;
  if (read_back_) {
    std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, w, h, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
    auto cb = std::move(read_back_);
    read_back_ = nullptr;
    cb(w, h, rgba);
  }
  // Playing video moves the clock without any input: give the reconciler a
  // turn so the published position and the overlay time follow.
  desktop::request_main_step();
}

}  // namespace tv::player
