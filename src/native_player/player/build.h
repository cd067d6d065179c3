#pragma once
// Builds run on detached threads and leave the finished player in one slot
// the reconciler takes from; the last build to finish wins, an earlier player
// left in the slot is released.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>

#include "native_player/player/native_player.h"

namespace tv::player {

class BuiltSlot {
 public:
  // Stores the player; a player already waiting is released (joined).
  void deposit(std::string path, std::unique_ptr<PlayerHandle> player);
  std::optional<std::pair<std::string, std::unique_ptr<PlayerHandle>>> take();

 private:
  std::mutex mu_;
  std::optional<std::pair<std::string, std::unique_ptr<PlayerHandle>>> slot_;
};

// The process slot the reconciler installs from.
BuiltSlot& BUILT_PLAYER();

// Where the view of process builds comes from (the GTK side installs the GL
// view); without one a build fails.
void set_view_factory(ViewFactory factory);

// The build thread's body for the process: builds and deposits into
// BUILT_PLAYER, or logs "[overlay] background player build failed: …".
void build_player_in_background(const std::string& path, std::int64_t start_ms);
// Starts build_player_in_background on a detached thread.
void start_player_build(const std::string& path, std::int64_t start_ms);

}  // namespace tv::player
