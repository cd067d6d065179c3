#include "native_player/gtk/gl_view.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>

#include "base/log.h"
#include "desktop/main_step.h"

namespace tv::player {

std::shared_ptr<GlView> GlView::create(std::uint32_t width, std::uint32_t height) {
  return std::shared_ptr<GlView>(new GlView(width, height));
}

base::Status GlView::upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  const auto end = bgra.begin() + static_cast<std::ptrdiff_t>(std::size_t(width) * 4 * height);
  return keep(std::vector<std::uint8_t>(bgra.begin(), end), width, height);
}

base::Status GlView::upload_frame(FrameBytes bgra, std::uint32_t width, std::uint32_t height) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  return keep(std::move(bgra), width, height);
}

base::Status GlView::keep(FrameBytes bgra, std::uint32_t width, std::uint32_t height) {
  if (width == 0 || height == 0) return base::Error("upload_bgra: empty picture");
  std::lock_guard lk(mu_);
  // The picture replaced goes back to its pool here.
  latest_ = std::move(bgra);
  latest_w_ = width;
  latest_h_ = height;
  ++latest_seq_;
  return base::ok_status();
}

std::uint64_t GlView::use_latest(std::uint64_t newer_than, const UsePicture& use) {
  std::lock_guard lk(mu_);
  if (latest_seq_ != newer_than && latest_.size() > 0) use(latest_, latest_w_, latest_h_);
  return latest_seq_;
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
        std::shared_ptr<GlLayer> layer;
        {
          std::lock_guard lk(self->mu_);
          layer = self->layer_.lock();
        }
        if (layer) layer->queue_render();
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<GlView>*>(data); });
  return base::ok_status();
}

std::shared_ptr<GlLayer> GlLayer::create() {
  std::shared_ptr<GlLayer> layer(new GlLayer);
  GtkWidget* area = gtk_gl_area_new();
  gtk_gl_area_set_required_version(GTK_GL_AREA(area), 3, 3);
  gtk_gl_area_set_has_alpha(GTK_GL_AREA(area), FALSE);
  gtk_widget_set_can_focus(area, FALSE);
  g_object_set_data_full(G_OBJECT(area), "tv-gl-layer", new std::shared_ptr<GlLayer>(layer),
                         [](gpointer p) { delete static_cast<std::shared_ptr<GlLayer>*>(p); });
  g_signal_connect(area, "render", G_CALLBACK(&GlLayer::on_render), layer.get());
  g_signal_connect(area, "realize", G_CALLBACK(&GlLayer::on_realize), layer.get());
  g_signal_connect(area, "unrealize", G_CALLBACK(&GlLayer::on_unrealize), layer.get());
  layer->area_ = area;
  return layer;
}

void GlLayer::set_source(std::shared_ptr<GlView> source) {
  if (source_) {
    std::lock_guard lk(source_->mu_);
    source_->layer_.reset();
  }
  source_ = std::move(source);
  if (source_) {
    std::lock_guard lk(source_->mu_);
    source_->layer_ = weak_from_this();
  }
  uploaded_seq_ = 0;
  has_picture_ = false;
  queue_render();
}

void GlLayer::queue_render() {
  if (area_) gtk_gl_area_queue_render(GTK_GL_AREA(area_));
}

void GlLayer::on_realize(GtkGLArea* area, gpointer self) {
  gtk_gl_area_make_current(area);
  if (GError* err = gtk_gl_area_get_error(area)) {
    base::diag("native_player present", "GL context: {}", err->message);
    return;
  }
  auto* l = static_cast<GlLayer*>(self);
  if (auto st = l->renderer_.init(); !st) base::diag("native_player present", "{}", st.error().chain());
  l->uploaded_seq_ = 0;
  l->has_picture_ = false;
}

void GlLayer::on_unrealize(GtkGLArea* area, gpointer self) {
  gtk_gl_area_make_current(area);
  if (gtk_gl_area_get_error(area)) return;
  static_cast<GlLayer*>(self)->renderer_.release();
}

gboolean GlLayer::on_render(GtkGLArea* area, GdkGLContext*, gpointer self) {
  static_cast<GlLayer*>(self)->render(area);
  return TRUE;
}

void GlLayer::render(GtkGLArea* area) {
  if (!renderer_.ready()) return;
  if (source_) {
    uploaded_seq_ = source_->use_latest(uploaded_seq_, [this](std::span<const std::uint8_t> bgra, std::uint32_t w,
                                                              std::uint32_t h) {
      if (auto st = renderer_.upload(bgra, w, h); !st) {
        base::diag("native_player present", "upload: {}", st.error().chain());
      } else {
        has_picture_ = true;
      }
    });
  }
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(area));
  const int w = gtk_widget_get_allocated_width(GTK_WIDGET(area)) * scale;
  const int h = gtk_widget_get_allocated_height(GTK_WIDGET(area)) * scale;
  if (source_) want_drawn_size(w, h);
  if (source_ && has_picture_) {
    FragParams params = frag_params(source_->crop(), w, h);
    const std::uint32_t drawn_h = renderer_.picture_height();
    if (drawn_h > 0 && source_->height() > drawn_h) {
      params.band_lod = std::max(0.0f, 5.0f - std::log2(float(source_->height()) / float(drawn_h)));
    }
    renderer_.draw(w, h, params);
    ++rendered_;
  } else {
    renderer_.draw(w, h, FragParams{}, /*picture=*/false);
  }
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
  if (source_) desktop::request_main_step();
}

// This platform has no GPU: the software renderer sampling a full frame down
// to the stage was the largest cost of playing. The decoder scales each
// picture once to what this layer draws instead. Both modes draw the frame's
// full height over the drawable's height (the cover composite's crop and its
// bands only pick columns), so the full frame at that height holds every
// pixel either reads; plain display stretches it to the drawable.
void GlLayer::want_drawn_size(int fb_w, int fb_h) {
  // A layer placed but not laid out yet (or a stage too small to see) keeps
  // the size it had: pictures for it would be coarse once it grows.
  if (fb_w < 32 || fb_h < 32) return;
  const CropState& crop = source_->crop();
  const float src_aspect = crop.src_aspect.load(std::memory_order_relaxed);
  const int w = crop.cover.load(std::memory_order_relaxed) ? static_cast<int>(std::lround(fb_h * src_aspect)) : fb_w;
  source_->wanted_size().set(static_cast<std::uint32_t>(std::max(1, w)), static_cast<std::uint32_t>(fb_h));
}

}  // namespace tv::player
