/*
 * Turns a snapshot of the sync worker's status into the sync tab. sync_view copies the snapshot
 * into the plain view, three pure helpers derive the phase label, the last-synced line and the
 * progress figures from it, and SyncSection lays them out. The view and the current time both
 * arrive as props, so the same props give the same text.
 */
#include <algorithm>

#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/prefs/prefs_format.h"
#include "ui/prefs/prefs_state.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

const rx::SharedText& spin_icon() {
  // Built on the first call and shared by later renders, which get a reference to the same text.
  static const rx::SharedText svg = rx::share_text(
      "<svg viewBox=\"0 0 24 24\" width=\"14\" height=\"14\" fill=\"none\" stroke=\"currentColor\" "
      "stroke-width=\"2.2\" stroke-linecap=\"round\" stroke-linejoin=\"round\">"
      "<path d=\"M20.49 15a9 9 0 1 1-2.12-9.36L23 10\"/><polyline points=\"23 4 23 10 17 10\"/></svg>");
  return svg;
}

}  // namespace

SyncView sync_view(const SyncStatusSnapshot& s) {
  SyncView v;
  v.phase = s.phase;
  v.message = s.message;
  v.bytes_total = s.bytes_total;
  v.bytes_done = s.bytes_done;
  // Capped before the cast: a value above INT64_MAX would otherwise turn negative and read as "Not
  // synced yet".
  v.last_synced = static_cast<std::int64_t>(std::min<std::uint64_t>(s.last_synced, INT64_MAX));
  v.session_expired = s.session_expired;
  v.waiting_for = s.waiting_for;
  return v;
}

// The order sets the priority: an expired session hides whatever the phase is, and the wait for an
// import shows only when the phase is Idle, because the other phases return from the switch first.
std::string sync_phase_label(const SyncView& v) {
  if (v.session_expired) return kSessionExpiredText;
  switch (v.phase) {
    case SyncPhase::Uploading: return "Uploading";
    case SyncPhase::Pulling: return "Restoring";
    case SyncPhase::Offline: return fmt::format("Error \u00b7 {}", v.message);
    case SyncPhase::Idle: break;
  }
  // Held back, not lifted: the files go up once the import is over.
  if (!v.waiting_for.empty()) return "Idle \u00b7 waiting for the import of " + v.waiting_for;
  return "Idle";
}

std::string sync_last_text(const SyncView& v, std::int64_t now) {
  // Zero stands for no sync so far; without this test it would be formatted as an age counted from
  // time zero.
  if (v.last_synced <= 0) return "Not synced yet";
  return "Last synced " + format_relative_time(v.last_synced, now);
}

// Returns nullopt when there is no bar to draw; the zero-total test also guards the division
// below.
std::optional<SyncProgress> sync_progress(const SyncView& v) {
  // The bytes are the running sweep's: once it is over they would read as the
  // size of the library, which the storage figures give.
  if (v.bytes_total == 0 || (v.phase != SyncPhase::Uploading && v.phase != SyncPhase::Pulling))
    return std::nullopt;
  SyncProgress p;
  // bytes_done may run past bytes_total; the clamp keeps the bar within its track.
  p.percent = std::clamp(static_cast<double>(v.bytes_done) / static_cast<double>(v.bytes_total) * 100.0, 0.0,
                         100.0);
  // From a total of 1 GiB up, the done part is given in whole units of 2^20 bytes, so it keeps
  // moving visibly during a long transfer. With 512 MiB done of 2 GiB, done is "512 MB" and
  // percent is 25.
  const std::string done = v.bytes_total < (1ull << 30)
                               ? format_storage_size(v.bytes_done)
                               : fmt::format("{:.0f} MB", static_cast<double>(v.bytes_done) / (1 << 20));
  p.hint = fmt::format("{} of {} \u00b7 {:.0f}%", done, format_storage_size(v.bytes_total), p.percent);
  return p;
}

El SyncSection(rx::Cx&, const SyncSectionProps& p) {
  const SyncView& v = p.view;
  El row = el("div").cls("prefs-row").child(el("div").cls("prefs-account-row").children(
      el("div").cls("prefs-label").text(sync_phase_label(v)),
      el("div").cls("prefs-slider-value").text(sync_last_text(v, p.now))));
  // Without progress the row keeps just its label and last-synced line.
  if (auto progress = sync_progress(v)) {
    row.child(el("div").cls("prefs-progress").child(
        el("div").cls("prefs-progress-fill").style(fmt::format("width: {:.1f}%", progress->percent))));
    row.child(el("div").cls("prefs-hint").text(progress->hint));
    if (v.phase == SyncPhase::Uploading || v.phase == SyncPhase::Pulling)
      row.child(el("div").cls("prefs-spinner").child(el("span").cls("icon-spin").inner_html(spin_icon())));
  }
  return prefs_section(PrefsTab::Sync, {std::move(row)});
}

}  // namespace tv
