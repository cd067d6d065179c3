#pragma once
// What the reconciler asks of the window system: the video layer over the
// stage, the overlay view above it, and the page script it runs there. The
// GTK host places real children of the window's overlay; tests use a
// recording host.

#include <functional>
#include <optional>
#include <string>

#include "base/error.h"
#include "clips/view_enums.h"
#include "native_player/player/player_handle.h"

namespace tv::player {

class PlayerHost {
 public:
  virtual ~PlayerHost() = default;
  // False while the application has no visible main window.
  virtual bool has_main_window() = 0;

  // The video layer: created once, black until a player is installed.
  virtual bool video_layer_exists() = 0;
  virtual base::Status create_video_layer() = 0;
  // Rectangles are CSS pixels of the main page; the host applies the zoom.
  virtual void place_video_layer(const StageRect& rect) = 0;
  virtual void show_video_layer(bool shown) = 0;
  // Swaps the layer's source to the player's view and puts the overlay view
  // back above it.
  virtual void install_view(PlayerHandle& player) = 0;
  // The black placeholder again.
  virtual void show_placeholder() = 0;

  // The overlay view: a transparent page above the video, loaded once.
  virtual bool overlay_exists() = 0;
  virtual void create_overlay(const std::string& html) = 0;
  virtual void place_overlay(const StageRect& rect) = 0;
  virtual void show_overlay(bool shown) = 0;
  virtual void run_overlay_script(const std::string& script) = 0;
  virtual std::string overlay_title() = 0;
  // How many times the overlay page has finished loading. Scripts run before
  // a load went to the document it replaced, so what they set is lost.
  virtual int overlay_loads() = 0;
  // While editing, the overlay view takes the pointer over its own rectangle
  // (never the keyboard focus), runs its page editable and hands what the
  // page posts to the message sink; otherwise every input passes through to
  // the page below.
  virtual void set_overlay_editing(bool editing) = 0;
  virtual void set_overlay_message_sink(std::function<void(const std::string&)> sink) = 0;
};

}  // namespace tv::player
