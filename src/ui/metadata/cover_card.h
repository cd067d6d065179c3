#pragma once
// The open video's cover and the two ways to replace it: a picture picked in
// the native file dialog, or the frame the player shows. The card writes no
// file itself; the cover jobs write a temporary and rename it into place, so a
// failed job leaves the old cover. One job per cover at a time: both buttons
// stay disabled while one runs, also in a card made again meanwhile.

#include <cstdint>
#include <filesystem>
#include <string>

#include "desktop/platform.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/metadata/metadata_services.h"

namespace tv {

struct CoverCardProps {
  std::filesystem::path video_path;
  rx::Signal<double> position_secs;  // the player's position, read at the click
  MetadataServicesPtr services;
  bool operator==(const CoverCardProps&) const = default;
};
rx::El CoverCard(rx::Cx& cx, const CoverCardProps& props);

// "/covers/{path}?v={stamp}": the path percent-encoded byte by byte (invalid
// UTF-8 replaced first) and the stamp that makes the web view load a
// replaced cover.
std::string cover_page_url(const std::filesystem::path& video, std::int64_t stamp);

// The open-file dialog's one "Image" filter, in any letter case.
desktop::FileDialogOptions cover_file_dialog();

// "Cover set to representative frame." below 0.05 s, else "Cover set at
// {t:.1f}s.".
std::string cover_frame_message(double secs, bool reset);
inline constexpr double kCoverResetBelowSecs = 0.05;

}  // namespace tv
