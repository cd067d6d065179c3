#include "native_player/gtk/video_view.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "base/log.h"
#include "desktop/main_step.h"

namespace tv::player {

namespace {

// The window's lines on painted and lost pictures: several a second of
// play, so only when asked (the playback bench does).
bool present_log_asked() {
  static const bool asked = [] {
    const char* v = std::getenv("TESSARVOLDE_PRESENT_LOG");
    return v && *v && std::string_view(v) != "0";
  }();
  return asked;
}

}  // namespace

std::shared_ptr<VideoView> VideoView::create(std::uint32_t width, std::uint32_t height) {
  return std::shared_ptr<VideoView>(new VideoView(width, height));
}

base::Status VideoView::upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  const auto end = bgra.begin() + static_cast<std::ptrdiff_t>(std::size_t(width) * 4 * height);
  return keep(std::vector<std::uint8_t>(bgra.begin(), end), width, height, Order::replaces);
}

base::Status VideoView::upload_frame(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  return keep(std::move(bgra), width, height, order);
}

base::Status VideoView::keep(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order) {
  if (width == 0 || height == 0) return base::Error("upload_bgra: empty picture");
  std::lock_guard lk(mu_);
  const std::uint64_t seq = queue_.handed() + 1;
  if (const std::size_t let_go = queue_.hand_over(std::move(bgra), width, height, order); let_go && present_log_asked()) {
    // Whether the window's main thread was held up (a long time since the
    // last paint, with a paint asked for long ago) or the picture was
    // replaced on purpose tells where such a loss comes from.
    const std::int64_t now = g_get_monotonic_time();
    base::diag("present/let-go", "{} before picture {} ({}), last paint {} ms ago, a paint asked {} ms ago", let_go,
               seq, order == Order::replaces ? "replaced" : "overflow", (now - last_paint_us_) / 1000,
               (now - last_asked_us_) / 1000);
  } else if (queue_.waiting_count() == PaintQueue::kMaxWaiting && present_log_asked()) {
    // The queue is full: the next picture before a paint lets one go, and a
    // shorter queue would have let one go already. How often it fills, and
    // after how long without a paint, tells whether its depth fits the main
    // thread's longest holds.
    const std::int64_t now = g_get_monotonic_time();
    base::diag("present/full", "{} waiting at picture {}, last paint {} ms ago", queue_.waiting_count(), seq,
               (now - last_paint_us_) / 1000);
  }
  return base::ok_status();
}

std::uint64_t VideoView::use_next(const UsePicture& use, bool& more) {
  std::lock_guard lk(mu_);
  last_paint_us_ = g_get_monotonic_time();
  const QueuedPicture* next = queue_.next_to_paint();
  more = queue_.waiting();
  if (!next) return 0;
  use(Picture{next->bgra, next->width, next->height});
  return next->seq;
}

base::Status VideoView::present() {
  if (redraw_queued_.exchange(true)) return base::ok_status();
  auto* weak = new std::weak_ptr<VideoView>(weak_from_this());
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        auto self = static_cast<std::weak_ptr<VideoView>*>(data)->lock();
        if (!self) return G_SOURCE_REMOVE;
        self->redraw_queued_ = false;
        std::shared_ptr<VideoLayer> layer;
        {
          std::lock_guard lk(self->mu_);
          layer = self->layer_.lock();
        }
        if (layer) layer->queue_redraw();
        {
          std::lock_guard lk(self->mu_);
          self->last_asked_us_ = g_get_monotonic_time();
        }
        return G_SOURCE_REMOVE;
      },
      weak, [](gpointer data) { delete static_cast<std::weak_ptr<VideoView>*>(data); });
  return base::ok_status();
}

std::shared_ptr<VideoLayer> VideoLayer::create() {
  std::shared_ptr<VideoLayer> layer(new VideoLayer);
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_set_can_focus(area, FALSE);
  g_object_set_data_full(G_OBJECT(area), "tv-video-layer", new std::shared_ptr<VideoLayer>(layer),
                         [](gpointer p) { delete static_cast<std::shared_ptr<VideoLayer>*>(p); });
  g_signal_connect(area, "draw", G_CALLBACK(&VideoLayer::on_draw), layer.get());
  layer->area_ = area;
  return layer;
}

void VideoLayer::set_source(std::shared_ptr<VideoView> source) {
  if (source_) {
    std::lock_guard lk(source_->mu_);
    source_->layer_.reset();
  }
  source_ = std::move(source);
  if (source_) {
    std::lock_guard lk(source_->mu_);
    source_->layer_ = weak_from_this();
  }
  painted_seq_ = 0;
  queue_redraw();
}

void VideoLayer::queue_redraw() {
  if (area_) gtk_widget_queue_draw(area_);
}

gboolean VideoLayer::on_draw(GtkWidget*, cairo_t* cr, gpointer self) {
  static_cast<VideoLayer*>(self)->draw(cr);
  return TRUE;
}

void VideoLayer::draw(cairo_t* cr) {
  // Painted in device pixels, which is what the decoder scales pictures to.
  const int scale = gtk_widget_get_scale_factor(area_);
  const int w = gtk_widget_get_allocated_width(area_) * scale;
  const int h = gtk_widget_get_allocated_height(area_) * scale;
  cairo_save(cr);
  cairo_scale(cr, 1.0 / scale, 1.0 / scale);
  std::uint64_t seq = 0;
  bool more = false;
  if (source_) {
    want_drawn_size(w, h);
    seq = source_->use_next([&](const Picture& picture) { paint(cr, w, h, &picture); }, more);
  }
  if (seq == 0) paint(cr, w, h, nullptr);
  cairo_restore(cr);
  if (seq != 0 && seq != painted_seq_) {
    painted_seq_ = seq;
    // Pictures the window showed against those handed over: the queue lets
    // a picture go unpainted when three more came before a paint.
    if (++rendered_ % 6 == 0 && present_log_asked()) base::diag("present/window", "painted={} handed={}", rendered_, seq);
  }
  // A picture that came while this one waited gets the next paint.
  if (more) queue_redraw();
  // Playing video moves the clock without any input: give the reconciler a
  // turn so the published position and the overlay time follow.
  if (source_) desktop::request_main_step();
}

void VideoLayer::paint(cairo_t* cr, int w, int h, const Picture* picture) {
  const CropParams params = source_ ? crop_params(source_->crop(), w, h) : CropParams{};
  const std::uint32_t full_w = source_ ? source_->width() : 0, full_h = source_ ? source_->height() : 0;
  painter_.paint(cr, w, h, picture, params, full_w, full_h);
  if (!read_back_ || w <= 0 || h <= 0) return;
  std::vector<std::uint8_t> bgra(std::size_t(w) * h * 4);
  cairo_surface_t* surface = cairo_image_surface_create_for_data(bgra.data(), CAIRO_FORMAT_RGB24, w, h, w * 4);
  cairo_t* copy = cairo_create(surface);
  painter_.paint(copy, w, h, picture, params, full_w, full_h);
  cairo_destroy(copy);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  auto cb = std::move(read_back_);
  read_back_ = nullptr;
  cb(w, h, bgra);
}

// This platform has no GPU: scaling a full frame down to the stage for every
// paint was the largest cost of playing. The decoder scales each picture once
// to what this layer draws instead. Both modes draw the frame's full height
// over the drawable's height (the cover composite's crop and its bands only
// pick columns), so the full frame at that height holds every pixel either
// reads; plain display stretches it to the drawable.
void VideoLayer::want_drawn_size(int w, int h) {
  // A layer placed but not laid out yet (or a stage too small to see) keeps
  // the size it had: pictures for it would be coarse once it grows.
  if (w < 32 || h < 32) return;
  const CropState& crop = source_->crop();
  const float src_aspect = crop.src_aspect.load(std::memory_order_relaxed);
  const int want_w = crop.cover.load(std::memory_order_relaxed) ? static_cast<int>(std::lround(h * src_aspect)) : w;
  source_->wanted_size().set(static_cast<std::uint32_t>(std::max(1, want_w)), static_cast<std::uint32_t>(h));
}

}  // namespace tv::player
