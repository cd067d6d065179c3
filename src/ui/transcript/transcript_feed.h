#pragma once
// The transcript controller's feed: while a video is open, its transcript.json
// is watched every two seconds and sent whole to the controller script when
// it changed; the orientation and subtitle switches are sent the same way.
// No page script opens the controller channel yet, so the feed's visible
// effects are its log lines and the repeated-words diagnostic.

#include <cstdint>
#include <filesystem>
#include <optional>

#include "reactive/reactive.h"

namespace tv {

using ControllerCell = rx::Signal<std::optional<rx::EvalHandle>>;
using OpenVideoCell = rx::Signal<std::optional<std::filesystem::path>>;

inline constexpr std::int64_t kFeedPollMs = 2000;
inline constexpr std::uint32_t kFeedTickLimit = 1800;  // about an hour

// Polls until the open video changes away or the tick limit.
rx::Task<void> run_transcript_feed(std::filesystem::path video, OpenVideoCell open_video,
                                   ControllerCell controller);

// {"cmd":"mode","v":"vertical"|"horizontal"} when the channel is up.
void send_orientation_mode(const std::optional<rx::EvalHandle>& controller, bool vertical);
// {"cmd":"subtitles","on":...} when the channel is up, with a log line either way.
void send_subtitles_toggle(const std::optional<rx::EvalHandle>& controller, bool on);

// The root's effects: a feed per opened video, and the two switches.
void use_transcript_feed(rx::Cx& cx, OpenVideoCell open_video, ControllerCell controller,
                         rx::Signal<std::uint8_t> player_orientation,
                         rx::Signal<bool> subtitles_visible);

}  // namespace tv
