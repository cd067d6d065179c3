/*
 * Keeps the root's background values fresh in two ways. Effects rerun when a cell they read
 * changes, to measure storage again or clear the banner; endless coroutines, started once, sleep
 * and then update their signal. The storage poll and the storage effect both go through the same
 * measurement.
 */
#include "ui/shell/root_refreshers.h"

#include "app/workspaces.h"
#include "reactive/async/blocking.h"
#include "reactive/async/first_paint.h"
#include "reactive/async/sleep.h"
#include "ui/schedule/scheduled_tasks.h"

namespace tv {

namespace {

rx::Task<void> poll_storage_usage(StorageCell storage_used_bytes) {
  while (true) {
    // The pause comes first, so this loop makes no measurement at start. It also begins only after
    // the last one ended: a walk of 2 s puts 7 s between two starts.
    co_await rx::sleep_ms(kStoragePollMs);
    co_await measure_storage(storage_used_bytes);
  }
}

rx::Task<void> tick_half_second(rx::Signal<std::uint64_t> tick) {
  while (true) {
    co_await rx::sleep_ms(kHalfSecondTickMs);
    // Read with peek, since the task needs only the number and no subscription.
    tick.set(tick.peek() + 1);
  }
}

// Runs `start` on the component's first render only.
template <class F>
void on_first_render(rx::Cx& cx, F start) {
  cx.once([&] {
    start();
    return true;
  });
}

}  // namespace

rx::Task<void> measure_storage(StorageCell storage_used_bytes) {
  // The walk of every workspace competes with the first screen; the figure
  // is not on it.
  co_await rx::first_paint();
  auto job = rx::run_blocking([] { return workspaces_disk_usage(); });
  auto measured = co_await job;
  // A failed job overwrites an earlier figure with none; the old value is not kept.
  storage_used_bytes.set(measured.ok() ? measured.value() : std::nullopt);
}

void use_storage_refresh(rx::Cx& cx, StorageCell storage_used_bytes,
                         std::function<void()> read_triggers) {
  const rx::Handle self = cx.handle();
  cx.effect([self, storage_used_bytes, read_triggers = std::move(read_triggers)] {
    // Called in the effect's own body, before the spawn, so that the reads subscribe this effect
    // and not the task.
    if (read_triggers) read_triggers();
    // Earlier measurements still running are not cancelled: the last to
    // finish was started after the last change.
    self.spawn(measure_storage(storage_used_bytes));
  });
}

void use_import_banner_reset(rx::Cx& cx,
                             rx::Signal<std::optional<std::filesystem::path>> banner,
                             std::function<bool()> imports_view_current) {
  cx.effect([banner, imports_view_current = std::move(imports_view_current)] {
    // The view is read before the banner, so a banner set while Imports shows stays until the view
    // changes.
    if (imports_view_current()) return;
    if (banner.read()) banner.set(std::nullopt);
  });
}

void start_storage_poll(rx::Cx& cx, StorageCell storage_used_bytes) {
  on_first_render(cx, [&] { cx.spawn(poll_storage_usage(storage_used_bytes)); });
}

void start_half_second_tick(rx::Cx& cx, rx::Signal<std::uint64_t> half_second_tick) {
  on_first_render(cx, [&] { cx.spawn(tick_half_second(half_second_tick)); });
}

void start_scheduled_counts(rx::Cx& cx, rx::Signal<std::optional<Session>> session,
                            rx::Signal<ScheduledCounts> scheduled_counts) {
  on_first_render(cx, [&] { cx.spawn(poll_scheduled_counts(session, scheduled_counts)); });
}

}  // namespace tv
