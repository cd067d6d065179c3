#pragma once
// The player's view in the window: a GtkGLArea that draws the newest
// picture. The present thread keeps every pacing decision; "upload" fills a
// one-slot mailbox and "present" queues a render on the main thread, where
// GTK draws. Each render also asks for a main-step turn, so the published
// position and the overlay time keep moving while video plays without input.

#include <gtk/gtk.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "native_player/gtk/gl_renderer.h"
#include "native_player/present/frame_view.h"

namespace tv::player {

class GlView final : public FrameView, public std::enable_shared_from_this<GlView> {
 public:
  // Any thread: no GTK call happens until attach().
  static std::shared_ptr<GlView> create(std::uint32_t width, std::uint32_t height);

  base::Status upload_bgra(std::span<const std::uint8_t> bgra) override;
  base::Status present() override;
  CropState& crop() override { return crop_; }

  // Main thread: a new GL area (pass-through, shows this view). The view
  // follows the area's life; the area keeps the view alive.
  GtkWidget* make_area();
  // Main thread: the number of renders that drew a picture (tests).
  std::uint64_t rendered() const { return rendered_.load(); }
  // Main thread, inside a render of the area: the drawn pixels, bottom row
  // first, RGBA (tests read the result back with glReadPixels).
  using ReadBack = std::function<void(int w, int h, const std::vector<std::uint8_t>& rgba)>;
  void read_back_once(ReadBack cb) { read_back_ = std::move(cb); }

 private:
  GlView(std::uint32_t w, std::uint32_t h) : width_(w), height_(h), crop_(h ? float(w) / float(h) : 16.0f / 9.0f) {}
  static gboolean on_render(GtkGLArea* area, GdkGLContext*, gpointer self);
  static void on_realize(GtkGLArea* area, gpointer self);
  static void on_unrealize(GtkGLArea* area, gpointer self);
  void render(GtkGLArea* area);

  const std::uint32_t width_, height_;
  CropState crop_;
  std::mutex mu_;
  std::vector<std::uint8_t> latest_;  // guarded by mu_
  std::uint64_t latest_seq_ = 0;      // guarded by mu_
  std::atomic<bool> render_queued_{false};
  std::atomic<std::uint64_t> rendered_{0};

  // Main thread only.
  GtkWidget* area_ = nullptr;
  GlRenderer renderer_;
  std::uint64_t uploaded_seq_ = 0;
  ReadBack read_back_;
};

}  // namespace tv::player
