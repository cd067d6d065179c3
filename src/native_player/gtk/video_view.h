#pragma once
// The player's picture on its way to the window. A VideoView is the source:
// the present thread keeps every pacing decision, "upload" puts the picture
// in a paint queue (taking the frame's buffer over, or copying a picture it
// is only lent; see PaintQueue for what waits there) and "present" asks the
// main thread for a redraw. A VideoLayer is the one drawing area of the
// window that paints whichever source is installed (black with none) with
// cairo, straight from the queued bytes, and asks for another paint while
// pictures still wait; installing a player swaps the layer's source. Each
// paint also asks for a main-step turn, so the published position and the
// overlay time keep moving while video plays without input.
//
// No GL: on this platform GL is a software renderer, and a GL area makes
// the toolkit composite the whole window through it. Painted with cairo, the
// picture (already at the size it is drawn) is one copy into the window.

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "native_player/gtk/picture_painter.h"
#include "native_player/present/frame_view.h"

namespace tv::player {

class VideoLayer;

class VideoView final : public FrameView, public std::enable_shared_from_this<VideoView> {
 public:
  // Any thread: no GTK call happens here.
  static std::shared_ptr<VideoView> create(std::uint32_t width, std::uint32_t height);

  base::Status upload_bgra(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) override;
  base::Status upload_frame(FrameBytes bgra, std::uint32_t width, std::uint32_t height,
                            Order order = Order::replaces) override;
  base::Status present() override;
  CropState& crop() override { return crop_; }

  // Pictures handed over so far (tests: what the player presented, apart
  // from what the window got to draw).
  std::uint64_t pictures() {
    std::lock_guard lk(mu_);
    return queue_.handed();
  }
  // The full frame's size (pictures may come smaller: see WantedSize).
  std::uint32_t width() const { return width_; }
  std::uint32_t height() const { return height_; }
  // The number of the picture a paint is to show now (0: none yet), the
  // oldest one waiting, else the one shown before. With a picture, `use`
  // gets it under the lock, so it reads the bytes in place; an upload
  // meanwhile waits. `more`: whether pictures still wait after it.
  using UsePicture = std::function<void(const Picture& picture)>;
  std::uint64_t use_next(const UsePicture& use, bool& more);

 private:
  friend class VideoLayer;
  VideoView(std::uint32_t w, std::uint32_t h) : width_(w), height_(h), crop_(h ? float(w) / float(h) : 16.0f / 9.0f) {}
  base::Status keep(FrameBytes bgra, std::uint32_t width, std::uint32_t height, Order order);

  const std::uint32_t width_, height_;
  CropState crop_;
  std::mutex mu_;
  PaintQueue queue_;                 // guarded by mu_
  std::weak_ptr<VideoLayer> layer_;  // guarded by mu_: who draws this source
  std::atomic<bool> redraw_queued_{false};
  std::int64_t last_paint_us_ = 0;   // guarded by mu_: monotonic time of the last paint
  std::int64_t last_asked_us_ = 0;   // guarded by mu_: when a paint was last asked for
};

class VideoLayer final : public std::enable_shared_from_this<VideoLayer> {
 public:
  // Main thread. The widget keeps the layer alive until it is destroyed.
  static std::shared_ptr<VideoLayer> create();
  GtkWidget* widget() const { return area_; }

  // Main thread: draw `source` from now on (nothing: black).
  void set_source(std::shared_ptr<VideoView> source);
  const std::shared_ptr<VideoView>& source() const { return source_; }
  void queue_redraw();

  // Paints that drew a picture newer than the one painted before (tests,
  // bench: the pictures that reached the window).
  std::uint64_t rendered() const { return rendered_; }
  // Inside the next paint: the pixels it painted, BGRA, rows top first.
  using ReadBack = std::function<void(int w, int h, const std::vector<std::uint8_t>& bgra)>;
  void read_back_once(ReadBack cb) { read_back_ = std::move(cb); }

 private:
  VideoLayer() = default;
  static gboolean on_draw(GtkWidget* area, cairo_t* cr, gpointer self);
  void draw(cairo_t* cr);
  void paint(cairo_t* cr, int w, int h, const Picture* picture);
  void want_drawn_size(int w, int h);

  GtkWidget* area_ = nullptr;
  PicturePainter painter_;
  std::shared_ptr<VideoView> source_;
  std::uint64_t painted_seq_ = 0;
  std::uint64_t rendered_ = 0;
  ReadBack read_back_;
};

}  // namespace tv::player
