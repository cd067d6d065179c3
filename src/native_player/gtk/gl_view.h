#pragma once
// The player's picture on its way to the window. A GlView is the source: the
// present thread keeps every pacing decision, "upload" fills a one-slot
// mailbox and "present" asks the main thread for a render. A GlLayer is the
// one GtkGLArea of the window that draws whichever source is installed (black
// with none); installing a player swaps the layer's source. Each render also
// asks for a main-step turn, so the published position and the overlay time
// keep moving while video plays without input.

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "native_player/gtk/gl_renderer.h"
#include "native_player/present/frame_view.h"

namespace tv::player {

class GlLayer;

class GlView final : public FrameView, public std::enable_shared_from_this<GlView> {
 public:
  // Any thread: no GTK call happens here.
  static std::shared_ptr<GlView> create(std::uint32_t width, std::uint32_t height);

  base::Status upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) override;
  base::Status present() override;
  CropState& crop() override { return crop_; }

  // The full frame's size (pictures may come smaller: see WantedSize).
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The newest picture, its size and its number (0: none yet), copied under
  // the lock when newer than `newer_than`.
  struct Picture {
    std::uint64_t seq = 0;
    std::uint32_t width = 0, height = 0;
  };
  Picture latest(std::vector<std::uint8_t>& out, std::uint64_t newer_than);

 private:
  friend class GlLayer;
  GlView(std::uint32_t w, std::uint32_t h) : width_(w), height_(h), crop_(h ? float(w) / float(h) : 16.0f / 9.0f) {}

  const std::uint32_t width_, height_;
  CropState crop_;
  std::mutex mu_;
  std::vector<std::uint8_t> latest_;   // guarded by mu_
  std::uint64_t latest_seq_ = 0;       // guarded by mu_
  std::uint32_t latest_w_ = 0, latest_h_ = 0;  // guarded by mu_
  std::weak_ptr<GlLayer> layer_;       // guarded by mu_: who draws this source
  std::atomic<bool> render_queued_{false};
};

class GlLayer final : public std::enable_shared_from_this<GlLayer> {
 public:
  // Main thread. The area keeps the layer alive until it is destroyed.
  static std::shared_ptr<GlLayer> create();
  GtkWidget* widget() const { return area_; }

  // Main thread: draw `source` from now on (nothing: black).
  void set_source(std::shared_ptr<GlView> source);
  const std::shared_ptr<GlView>& source() const { return source_; }
  void queue_render();

  // Renders that drew a picture (tests).
  std::uint64_t rendered() const { return rendered_; }
  // Inside the next render: the drawn pixels, bottom row first, RGBA.
  using ReadBack = std::function<void(int w, int h, const std::vector<std::uint8_t>& rgba)>;
  void read_back_once(ReadBack cb) { read_back_ = std::move(cb); }

 private:
  GlLayer() = default;
  static gboolean on_render(GtkGLArea* area, GdkGLContext*, gpointer self);
  static void on_realize(GtkGLArea* area, gpointer self);
  static void on_unrealize(GtkGLArea* area, gpointer self);
  void render(GtkGLArea* area);
  void want_drawn_size(int fb_w, int fb_h);

  GtkWidget* area_ = nullptr;
  GlRenderer renderer_;
  std::shared_ptr<GlView> source_;
  std::uint64_t uploaded_seq_ = 0;
  std::uint32_t uploaded_w_ = 0, uploaded_h_ = 0;
  bool has_picture_ = false;
  std::vector<std::uint8_t> scratch_;
  std::uint64_t rendered_ = 0;
  ReadBack read_back_;
};

}  // namespace tv::player
