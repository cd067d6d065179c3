#pragma once
// The reconciler's window host in GTK: the video's drawing area and a transparent
// overlay web view as pass-through children of the window's GtkOverlay, above
// the main web view and below the window's own title strip, placed by
// margins and size from the stage rectangle (CSS px x the page's zoom). While
// the editor edits, the overlay view alone takes the pointer over its own
// rectangle.

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>

#include "native_player/gtk/video_view.h"
#include "native_player/reconcile/player_host.h"

namespace tv::player {

class GtkPlayerHost final : public PlayerHost {
 public:
  // `overlay` holds `main_web_view` as its main child (the page: a web view,
  // or any widget where there is none).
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
  int overlay_loads() override { return overlay_loads_; }
  void set_overlay_editing(bool editing) override;
  void set_overlay_message_sink(std::function<void(const std::string&)> sink) override;

  GtkWidget* video_widget() const { return video_; }
  VideoLayer* video_layer() const { return layer_.get(); }
  GtkWidget* overlay_widget() const { return overlay_view_; }
  bool overlay_editing() const { return editing_; }

  // Gives a layer's windows the input they should have now: none (pointer
  // passes to the page) unless it is the overlay view while editing.
  void apply_input(GtkWidget* layer);
  // The page's message handler and its load: the editable flag follows a
  // reload of the page.
  void on_overlay_message(const std::string& json);
  void on_overlay_loaded();

 private:
  void put_layer(GtkWidget* w, int index);
  void place(GtkWidget* w, const StageRect& rect);
  void send_editable_flag();

  GtkOverlay* overlay_;
  GtkWidget* main_view_;
  GtkWidget* video_ = nullptr;
  GtkWidget* overlay_view_ = nullptr;
  std::shared_ptr<VideoLayer> layer_;
  bool editing_ = false;
  int overlay_loads_ = 0;
  std::function<void(const std::string&)> sink_;
};

// Wires the player into the running window: video views for builds, and the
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
