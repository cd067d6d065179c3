// The root's cells as the sidebar's inputs: plain cells pass through, and the
// cells whose types the root owns are reached through small actions.

#include "app/sync/sync_status.h"
#include "ui/root/slots.h"
#include "ui/workspace_epoch.h"

namespace tv {

SidebarInputs sidebar_inputs(const RootCells& c) {
  SidebarInputs in;
  in.current_view = c.current_view;
  in.sidebar_width = c.sidebar_width;
  in.available_update = c.available_update;
  in.show_preferences = c.preferences_open;
  in.show_device_usage = c.storage_usage_visible;
  in.local_usage_bytes = c.storage_used_bytes;
  in.session = c.session;
  in.workspace_changed = WORKSPACE_REVISION_SIGNAL;
  in.upcoming_counts = [counts = c.scheduled_counts] {
    const ScheduledCounts& v = counts.read();
    return UpcomingCounts{v.first, v.second};
  };
  in.clip_open = [clip = c.open_clip] { return clip.peek().has_value(); };
  in.close_clip = [clip = c.open_clip] { clip.set(std::nullopt); };
  in.close_video = [video = c.open_video] { video.set(std::nullopt); };
  in.release_playback = [c] { release_playback(c); };
  in.read_progress = [a = c.analysis_progress, t = c.transcription_progress,
                      g = c.clip_generation_event] {
    a.read();
    t.read();
    g.read();
  };
  in.running_downloads = [downloads = c.pending_imports] {
    std::vector<std::string> ids;
    // A row's video folder once the download has made one (the library
    // walk skips that folder, so a running download counts once); before
    // that the link itself, which names no folder.
    for (const PendingImport& p : downloads.read()) {
      const std::filesystem::path path(p.path);
      ids.push_back(path.is_absolute() ? path.parent_path().filename().string() : p.path);
    }
    return ids;
  };
  in.sync_phase = [] { return static_cast<std::uint8_t>(sync_status_snapshot().phase); };
  return in;
}

}  // namespace tv
