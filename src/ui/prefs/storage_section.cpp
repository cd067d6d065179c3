/*
 * Draws the storage tab: a slider for the disk cap, a usage bar and a button that opens the
 * workspace folder. storage_figures turns raw byte counts and the chosen cap into what the markup
 * shows, so the arithmetic stays apart from the elements. Moving the slider changes the disk_quota
 * signal, which the section reads and so redraws from; letting go writes the value to preferences
 * and raises the two request flags for the sync worker.
 */
#include <algorithm>
#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "app/preferences.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "desktop/platform.h"
#include "reactive/reactive.h"
#include "ui/prefs/prefs_format.h"
#include "ui/prefs/prefs_state.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

constexpr std::uint64_t kGiB = 1ull << 30;

// The user chose a new cap: stored alone (every other key stays), and the
// sync worker asked to evict or fill at its next turn whatever the outcome.
void save_quota(std::uint32_t gb) {
  if (auto st = save_disk_quota_gb(gb); !st)
    base::diag("user_prefs", "save disk_quota_gb failed: {}", st.error().chain());
  EVICT_REQUEST.store(true);
  FILL_REQUEST.store(true);
}

void show_workspace_folder() {
  auto dir = workspace_dir();
  if (!dir) return;  // signed out
  // The path is percent-encoded below because a character such as # would otherwise end the path
  // part of the file URL.
  const std::string path = base::text::lossy_utf8(dir->string());
  (void)desktop::platform().open_url("file://" + base::percent_encode(path, "/"));
}

}  // namespace

// With nothing stored the cap is 50 GB; a stored 0 becomes 1, the slider's minimum.
std::uint32_t initial_disk_quota(std::optional<std::uint32_t> stored) {
  if (!stored) return 50;
  return std::max<std::uint32_t>(*stored, 1);
}

// Accepts a whole unsigned number and nothing else. from_chars takes no leading plus, so one is
// stripped first: "+5" gives 5, while "", "-5", "12.5" and "4294967296" give nullopt.
std::optional<std::uint32_t> parse_slider_value(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::uint32_t v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || p != text.data() + text.size()) return std::nullopt;
  return v;
}

StorageFigures storage_figures(DiskUsage usage, std::uint32_t quota_gb) {
  StorageFigures f;
  // The sum saturates instead of wrapping, so huge inputs can't yield a tiny disk.
  const std::uint64_t total =
      usage.used > std::numeric_limits<std::uint64_t>::max() - usage.free ? std::numeric_limits<std::uint64_t>::max()
                                                                          : usage.used + usage.free;
  std::uint32_t total_gb = static_cast<std::uint32_t>(std::min<std::uint64_t>(total / kGiB, UINT32_MAX));
  // Division rounds down, so a disk under 1 GiB gives 0; raising it to 1 keeps the slider's
  // maximum at or above its minimum.
  if (total_gb < 2) total_gb = 1;
  // A total of 0 means no sizes to go by, and the slider then runs to 256.
  f.max_gb = total == 0 ? 256 : total_gb;
  // With 120 GiB used, 80 GiB free and a quota of 50, max_gb is 200, shown_gb is 50, percent is
  // 240 clamped to 100, and over is true. A quota of 500 would show as 200. shown_gb is at least
  // 1, so the division by cap below never meets zero.
  f.shown_gb = quota_gb == 0 ? 1 : std::min(quota_gb, f.max_gb);
  const std::uint64_t cap = static_cast<std::uint64_t>(f.shown_gb) * kGiB;
  f.percent = std::clamp(static_cast<double>(usage.used) / static_cast<double>(cap) * 100.0, 0.0, 100.0);
  // Compared in bytes, since the clamped percent can't tell a full cap from an exceeded one.
  f.over = usage.used > cap;
  return f;
}

El StorageSection(rx::Cx&, const SectionProps& p) {
  const DiskUsage usage = p.state.disk_usage.read();
  const StorageFigures f = storage_figures(usage, p.state.disk_quota.read());
  auto quota = p.state.disk_quota;
  // Input events arrive during a drag: they move the signal and the label but write nothing to
  // disk.
  auto on_input = [quota](Event& e) {
    if (auto v = parse_slider_value(e.value)) quota.set(std::max<std::uint32_t>(*v, 1));
  };
  // The change event comes when the drag ends, so preferences are written once per choice.
  auto on_change = [](Event& e) {
    if (auto v = parse_slider_value(e.value)) save_quota(std::max<std::uint32_t>(*v, 1));
  };
  std::vector<El> body;
  body.push_back(el("div").cls("prefs-row").children(
      el("label").cls("prefs-label").text("Space allocated to Tessarvolde"),
      el("div").cls("prefs-slider-row").children(
          el("input")
              .cls("prefs-slider")
              .attr("type", "range")
              .attr("step", "1")
              .attr("min", "1")
              .attr("max", std::to_string(f.max_gb))
              .value(std::to_string(f.shown_gb))
              .on("input", on_input)
              .on("change", on_change),
          el("span").cls("prefs-slider-value").text(fmt::format("{} GB", f.shown_gb))),
      el("div")
          .cls(f.over ? "prefs-progress is-over" : "prefs-progress")
          .child(el("div").cls("prefs-progress-fill").style(fmt::format("width: {:.1f}%", f.percent))),
      el("div").cls("prefs-hint").text(
          fmt::format("{} of {} GB used", format_storage_size(usage.used), f.shown_gb))));
  body.push_back(el("div").cls("prefs-row").child(el("div").cls("prefs-account-row").children(
      el("div").cls("prefs-label").text("Workspace folder"),
      el("button")
          .cls("ghost")
          .attr("title", "Open this workspace's data folder in the file manager")
          .on("click", [](Event&) { show_workspace_folder(); })
          .text("Show in file manager"))));
  return prefs_section(PrefsTab::Storage, std::move(body));
}

}  // namespace tv
