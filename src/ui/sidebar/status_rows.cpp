#include <algorithm>

#include <fmt/format.h>

#include "app/backend/online.h"
#include "app/sync/sync_status.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/library.h"
#include "reactive/reactive.h"
#include "ui/sidebar/sidebar.h"
#include "ui/sidebar/sidebar_parts.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;
using rx::el;
using rx::Event;

std::uint64_t import_count(const std::vector<std::string>& running_downloads) {
  // Runs every second (on the blocking pool): only each video's info.json is
  // read, never the listing rows (their scene reports and file facts).
  std::uint64_t count = 0;
  auto library = original_videos_dir();
  std::error_code ec;
  if (library.ok()) {
    for (fs::directory_iterator it(*library, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code type_ec;
      if (!it->is_directory(type_ec)) continue;
      // A running download's folder appears in the library before it
      // finishes; the download itself is counted below, once.
      const std::string folder = it->path().filename().string();
      if (std::find(running_downloads.begin(), running_downloads.end(), folder) !=
          running_downloads.end())
        continue;
      // A folder without its video file is a download that has not started
      // or a finished video whose file went: neither is importing, nor is
      // one whose import ended on a failure.
      const auto video = find_video_file(it->path());
      if (video && read_import_status(*video).any_pending() && !import_ended_reason(*video)) ++count;
    }
  }
  return count + running_downloads.size();
}

SyncDot sync_dot(bool has_session, bool online, std::uint8_t phase) {
  if (!has_session || !online) return SyncDot::Offline;
  // Offline with the backend answering: the object storage refuses or does
  // not answer, and files wait. Green would say they are in the cloud.
  if (phase == static_cast<std::uint8_t>(SyncPhase::Offline)) return SyncDot::Offline;
  if (phase >= 1 && phase <= 3) return SyncDot::Syncing;
  return SyncDot::Synced;
}

namespace {

const rx::SharedText& download_icon() {
  static const rx::SharedText icon = sidebar_icon(
      "<path d=\"M12 4v10\"/><polyline points=\"7 9 12 14 17 9\"/>"
      "<path d=\"M4 15v3a2 2 0 0 0 2 2h12a2 2 0 0 0 2-2v-3\"/>");
  return icon;
}

}  // namespace

El imports_pill(const SidebarInputs& in, SidebarState& state) {
  const std::uint64_t count = state.import_count.read();
  if (count == 0) return rx::nothing();
  const bool active = in.current_view.read() == sidebar_view::kImports;
  return el("div")
      .cls(active ? "sidebar-item imports-pill active" : "sidebar-item imports-pill")
      .on("click", [in](Event&) { navigate(in, sidebar_view::kImports, true); })
      .children(el("span").cls("sidebar-item-icon").inner_html(download_icon()),
                el("span").cls("sidebar-item-label").text("Importing"),
                el("span").cls("sidebar-badge").text(std::to_string(count)));
}

El update_pill(const SidebarInputs& in, SidebarState& state) {
  const std::optional<Manifest>& update = in.available_update.read();
  if (!update) return rx::nothing();
  const bool self = state.update.can_self_update && state.update.can_self_update();
  const std::string label = self ? fmt::format("Update to v{} & Restart →", update->version)
                                 : fmt::format("Update to v{} →", update->version);
  return el("button")
      .cls("update-pill")
      .attr("title", self ? "Download, install, and relaunch" : "Download the new Tessarvolde build")
      .on("click",
          [hooks = state.update, root = state.root, url = update->download_url, self](Event&) {
            if (self)
              start_self_update(root, hooks, url);
            else
              hooks.open_url(url);
          })
      .text(label);
}

El sidebar_footer(const SidebarInputs& in, SidebarState& state) {
  state.footer_tick.read();
  const SyncDot dot = sync_dot(load_session().has_value(), ONLINE.load(),
                               in.sync_phase ? in.sync_phase() : 0);
  static constexpr const char* kClass[] = {"ws-dot is-offline", "ws-dot is-syncing", "ws-dot is-synced"};
  static constexpr const char* kTip[] = {"Offline", "Syncing", "Synced"};
  const auto i = static_cast<int>(dot);
  const std::string caption = storage_caption(in.show_device_usage.read(), in.local_usage_bytes.read(),
                                              state.cloud_usage_bytes.read());
  auto shown = in.show_device_usage;
  return el("div")
      .cls("chrome-footer chrome-footer-btn")
      .attr("role", "button")
      .on("click", [shown](Event&) { shown.set(!shown.peek()); })
      .children(el("span").cls(kClass[i]).attr("title", kTip[i]),
                el("span").cls("chrome-footer-text").text(caption));
}

}  // namespace tv
