#pragma once
// The player's picture on its way to the window. A GlView is the source: the
// present thread keeps every pacing decision, "upload" fills a one-slot
// mailbox (taking the frame's buffer over, or copying a picture it is only
// lent) and "present" asks the main thread for a render. Pictures come with
// their rows bottom first, as the view asks the decoder for: the texture
// then holds them as OpenGL does, and a picture the drawable's size reaches
// it by a plain copy. A GlLayer is the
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
  base::Status upload_frame(FrameBytes bgra, std::uint32_t width, std::uint32_t height) override;
  base::Status present() override;
  CropState& crop() override { return crop_; }

  // Pictures handed over so far (tests: what the player presented, apart
  // from what the window got to draw).
  std::uint64_t pictures() {
    std::lock_guard lk(mu_);
    return latest_seq_;
  }
  // The full frame's size (pictures may come smaller: see WantedSize).
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The newest picture's number (0: none yet). When it is newer than
  // `newer_than`, `use` gets its bytes (rows bottom first) and size under
  // the lock, so it reads them in place; an upload meanwhile waits.
  using UsePicture =
      std::function<void(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height)>;
  std::uint64_t use_latest(std::uint64_t newer_than, const UsePicture& use);

 private:
  friend class GlLayer;
  GlView(std::uint32_t w, std::uint32_t h) : width_(w), height_(h), crop_(h ? float(w) / float(h) : 16.0f / 9.0f) {
    wanted_size().set_bottom_row_first(true);
  }
  base::Status keep(FrameBytes bgra, std::uint32_t width, std::uint32_t height);

  const std::uint32_t width_, height_;
  CropState crop_;
  std::mutex mu_;
  FrameBytes latest_;                  // guarded by mu_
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
  bool has_picture_ = false;
  std::uint64_t rendered_ = 0;
  ReadBack read_back_;
};

}  // namespace tv::player
