#pragma once
// The reconciler's window host in GTK: the video's GL area and a transparent
// overlay web view as pass-through children of the window's GtkOverlay, above
// the main web view and below the window's own title strip, placed by
// margins and size from the stage rectangle (CSS px x the page's zoom).

#include <gtk/gtk.h>

#include <memory>

#include "native_player/gtk/gl_view.h"
#include "native_player/reconcile/player_host.h"

namespace tv::player {

class GtkPlayerHost final : public PlayerHost {
 public:
  // `overlay` holds `main_web_view` as its main child.
  GtkPlayerHost(GtkOverlay* overlay, GtkWidget* main_web_view);
  ~GtkPlayerHost() override;

  bool has_main_window() override;
  bool video_layer_exists() override { return video_ != nullptr; }
  base::Status create_video_layer() override;
  void place_video_layer(const StageRect& rect) override;
  void show_video_layer(bool shown) override;
  void install_view(PlayerHandle& player) override;
  void show_placeholder() override;

  bool overlay_exists() override { return overlay_view_ != nullptr; }
  void create_overlay(const std::string& html) override;
  void place_overlay(const StageRect& rect) override;
  void show_overlay(bool shown) override;
  void run_overlay_script(const std::string& script) override;
  std::string overlay_title() override;

  GtkWidget* video_widget() const { return video_; }
  GlLayer* video_layer() const { return layer_.get(); }
  GtkWidget* overlay_widget() const { return overlay_view_; }

 private:
  void put_layer(GtkWidget* w, int index);
  void place(GtkWidget* w, const StageRect& rect);

  GtkOverlay* overlay_;
  GtkWidget* main_view_;
  GtkWidget* video_ = nullptr;
  GtkWidget* overlay_view_ = nullptr;
  std::shared_ptr<GlLayer> layer_;
};

// Wires the player into the running window: GL views for builds, and the
// process reconciler over a GtkPlayerHost on the main window's overlay. The
// shell's main step then calls reconcile_player(). False when the main
// window has no overlay around its web view.
bool attach_player_to_window(GtkOverlay* overlay, GtkWidget* main_web_view);
// The host attach_player_to_window made (none before).
GtkPlayerHost* attached_player_host();
// The same for the desktop host's main window (its web view sits in the
// window's overlay); false before the host installed its window.
bool attach_player_to_main_window();

}  // namespace tv::player
