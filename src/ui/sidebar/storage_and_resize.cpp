#include <limits>

#include <fmt/format.h>

#include "app/backend/backend_url.h"
#include "app/backend/token_refresh.h"
#include "app/preferences.h"
#include "app/sync/sync_status.h"
#include "app/workspaces.h"
#include "base/json.h"
#include "base/log.h"
#include "reactive/async/first_paint.h"
#include "reactive/reactive.h"
#include "ui/prefs/prefs_format.h"
#include "ui/sidebar/sidebar.h"
#include "ui/sidebar/sidebar_parts.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;
using base::json::Json;

// In the units Preferences shows its sizes in, so that one amount reads the
// same in both places (a few megabytes never read "0.0").
std::string storage_amount_text(std::optional<std::uint64_t> bytes) {
  if (!bytes) return "—";
  return format_storage_size(*bytes);
}

std::string storage_caption(bool device, std::optional<std::uint64_t> local,
                            std::optional<std::uint64_t> cloud) {
  if (device) return storage_amount_text(local) + " used on this device";
  const std::string allowance =
      kCloudAllowanceGb == 1000 ? std::string("1 TB") : fmt::format("{} GB", kCloudAllowanceGb);
  return fmt::format("{} of {} used", storage_amount_text(cloud ? cloud : local), allowance);
}

std::optional<std::uint64_t> cloud_usage_from_reply(std::uint16_t status, std::string_view body) {
  if (status != 200) return std::nullopt;
  auto parsed = base::json::parse(body);
  if (!parsed.ok() || !parsed->is_object()) return std::nullopt;
  auto objects = parsed->find("objects");
  if (objects == parsed->end() || !objects->is_array()) return std::nullopt;
  std::uint64_t sum = 0;
  for (const Json& o : *objects) {
    if (!o.is_object()) continue;
    auto size = o.find("size");
    if (size == o.end()) continue;
    std::uint64_t n = 0;
    if (size->is_number_unsigned())
      n = size->get<std::uint64_t>();
    else if (size->is_number_integer() && size->get<std::int64_t>() >= 0)
      n = static_cast<std::uint64_t>(size->get<std::int64_t>());
    else
      continue;  // negative, fractional or not a number
    // Hostile sizes must not wrap the total round to a small figure.
    sum = n > std::numeric_limits<std::uint64_t>::max() - sum ? std::numeric_limits<std::uint64_t>::max()
                                                              : sum + n;
  }
  return sum;
}

namespace {

base::Result<ApiResponse> list_workspace_sync_objects(const Session& session,
                                                      const std::string& workspace_id) {
  Json body = Json::object();
  body["workspace_uuid"] = workspace_id;
  const std::string text = body.dump();
  return api_request_with_refresh("POST", backend_endpoint("/api/workspaces/sync/list"), session,
                                  std::string_view(text));
}

rx::Task<void> refresh_cloud_usage(rx::Signal<std::optional<std::uint64_t>> cloud, Session session,
                                   std::string workspace_id) {
  // A backend request: it waits for the first screen, which does not show it.
  co_await rx::first_paint();
  auto job = rx::run_blocking(
      [session, workspace_id] { return list_workspace_sync_objects(session, workspace_id); });
  auto joined = co_await job;
  // Every failure leaves the last figure in place, silently.
  if (!joined.ok() || !joined.value().ok()) co_return;
  const ApiResponse& reply = *joined.value();
  if (auto sum = cloud_usage_from_reply(reply.status, reply.body)) cloud.set(*sum);
}

// Lists the importing videos off the window's thread until no change came
// in while a listing ran; each finished listing is shown, being newer than
// the count on screen.
rx::Task<void> list_imports(rx::Signal<std::uint64_t> count, std::shared_ptr<ImportListing> listing) {
  // Each listing reads every video's record: the first waits until the
  // first screen is drawn.
  co_await rx::first_paint();
  do {
    listing->again = false;
    auto job = rx::run_blocking(
        [downloads = listing->running_downloads] { return import_count(downloads); });
    auto joined = co_await job;
    if (joined.ok()) count.set(joined.value());
  } while (listing->again);
  listing->running = false;
}

// One drag: widths until the mouseup's -1, which saves the width.
rx::Task<void> watch_sidebar_resize(rx::EvalHandle channel, rx::Signal<std::uint32_t> width) {
  for (;;) {
    std::optional<Json> msg = co_await channel.recv();
    if (!msg || !msg->is_number_integer()) co_return;
    const std::int64_t v = msg->get<std::int64_t>();
    if (v < std::numeric_limits<std::int32_t>::min() || v > std::numeric_limits<std::int32_t>::max())
      co_return;
    if (v == -1) {
      if (auto st = save_sidebar_width(width.peek()); !st)
        base::diag("user_prefs", "save sidebar_width failed: {}", st.error().chain());
      co_return;
    }
    if (v >= 1) width.set(static_cast<std::uint32_t>(v));
  }
}

}  // namespace

std::string sidebar_resize_script(std::uint32_t start_width) {
  return fmt::format(
      "const startWidth = {};\n"
      "let startX = null;\n"
      "const move = (e) => {{\n"
      "  if (startX === null) {{ startX = e.clientX; return; }}\n"
      "  let w = Math.round(startWidth + (e.clientX - startX));\n"
      "  if (w < {}) w = {};\n"
      "  if (w > {}) w = {};\n"
      "  send(w);\n"
      "}};\n"
      "const up = () => {{\n"
      "  document.removeEventListener('mousemove', move, true);\n"
      "  document.removeEventListener('mouseup', up, true);\n"
      "  send(-1);\n"
      "}};\n"
      "document.addEventListener('mousemove', move, true);\n"
      "document.addEventListener('mouseup', up, true);\n"
      "while (true) await new Promise((r) => setTimeout(r, 86400000));\n",
      start_width, kSidebarDragMin, kSidebarDragMin, kSidebarDragMax, kSidebarDragMax);
}

El resize_handle(const SidebarInputs& in, SidebarState& state) {
  return el("div").cls("sidebar-resize-handle").on(
      "mousedown",
      [width = in.sidebar_width, root = state.root](Event& e) {
        e.stop_propagation();
        rx::EvalHandle channel = root.eval(sidebar_resize_script(width.peek()));
        root.spawn(watch_sidebar_resize(channel, width));
      },
      rx::kPreventDefault);
}

std::shared_ptr<SidebarState> use_sidebar_state(rx::Cx& cx, const SidebarInputs& in,
                                                UpdateHooks update) {
  auto state = cx.cell<SidebarState>();
  if (!state->root.mounted()) {
    state->cloud_usage_bytes = rx::Signal<std::optional<std::uint64_t>>(std::nullopt);
    state->switcher_tick = rx::Signal<std::uint64_t>(0);
    state->footer_tick = rx::Signal<std::uint64_t>(0);
    state->root = cx.handle();
    state->update = std::move(update);
    state->import_count = rx::Signal<std::uint64_t>(0);
    state->import_listing = std::make_shared<ImportListing>();
    state->last_sync_phase = std::make_shared<std::uint8_t>(0);
  }
  rx::Signal<std::uint64_t> switcher_tick = state->switcher_tick;
  rx::Signal<std::uint64_t> footer_tick = state->footer_tick;
  rx::Handle root = state->root;
  // Started once, on the first render; they make the root render every
  // second so that disk and sync state shown here stay current.
  cx.effect([root, switcher_tick, footer_tick] {
    root.spawn([](rx::Signal<std::uint64_t> a, rx::Signal<std::uint64_t> b) -> rx::Task<void> {
      for (;;) {
        co_await rx::sleep_ms(1000);
        a.set(a.peek() + 1);
        b.set(b.peek() + 1);
      }
    }(switcher_tick, footer_tick));
  });
  cx.effect([session = in.session, changed = in.workspace_changed,
             cloud = state->cloud_usage_bytes, root] {
    changed.read();
    const std::string workspace = current_workspace_id();
    const std::optional<Session>& s = session.read();
    if (!s) {
      cloud.set(std::nullopt);
      return;
    }
    // The previous figure stays until the new one arrives.
    root.spawn(refresh_cloud_usage(cloud, *s, workspace));
  });
  // What a sync moved changes the cloud's sum: read it again when one ends
  // (uploading or pulling back to idle), else it stays at the figure of before.
  cx.effect([in, footer_tick, cloud = state->cloud_usage_bytes, last = state->last_sync_phase, root] {
    footer_tick.read();
    const std::uint8_t phase = in.sync_phase ? in.sync_phase() : 0;
    const bool moved_files = *last == static_cast<std::uint8_t>(SyncPhase::Uploading) ||
                             *last == static_cast<std::uint8_t>(SyncPhase::Pulling);
    *last = phase;
    const std::optional<Session>& s = in.session.peek();
    if (moved_files && phase == static_cast<std::uint8_t>(SyncPhase::Idle) && s)
      root.spawn(refresh_cloud_usage(cloud, *s, current_workspace_id()));
  });
  cx.effect([in, footer_tick, count = state->import_count, listing = state->import_listing, root] {
    footer_tick.read();
    in.workspace_changed.read();
    if (in.read_progress) in.read_progress();
    listing->running_downloads =
        in.running_downloads ? in.running_downloads() : std::vector<std::string>{};
    if (listing->running) {
      listing->again = true;
      return;
    }
    listing->running = true;
    root.spawn(list_imports(count, listing));
  });
  return state;
}

}  // namespace tv
