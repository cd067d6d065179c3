#pragma once
// A clip card of the home pane's grids ("Recent clips", "Starred clips"). A
// click opens the clip with the player already loading its video: the player
// is told the clip's range, then its file, before the editor is shown.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "clips/clip_record.h"
#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

// What opening a clip asks of the native player, in this order.
class PlayerRequests {
 public:
  virtual ~PlayerRequests() = default;
  // The instant of the user's click, for the open-latency log.
  virtual void mark_open_click() = 0;
  virtual void set_desired_range(std::int64_t start_ms, std::int64_t end_ms) = 0;
  virtual void set_desired_video(const std::optional<std::filesystem::path>& path) = 0;
};
PlayerRequests& player_requests();
// Installs `p` (nullptr: back to the native player's desired state).
void set_player_requests(PlayerRequests* p);

struct HomeClipCardProps {
  Clip clip;
  rx::Callback<void(Clip)> on_open;
  bool operator==(const HomeClipCardProps&) const = default;
};
rx::El HomeClipCard(rx::Cx& cx, const HomeClipCardProps& props);

// The card's label: the title trimmed when it is not blank, else the text trimmed.
std::string home_clip_label(const Clip& clip);

}  // namespace tv
