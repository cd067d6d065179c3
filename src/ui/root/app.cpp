#include "ui/root/app.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "app/backend/auto_refresh.h"
#include "app/backend/claim.h"
#include "app/backend/deep_link.h"
#include "app/sync/after_sign_in.h"
#include "base/log.h"
#include "desktop/automation_seam.h"
#include "desktop/window.h"
#include "reactive/reactive.h"
#include "ui/root/automation_triggers.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/shell/root_startup.h"
#include "ui/social/analytics/analytics_refresh.h"

namespace tv {
namespace {

using rx::El;
using rx::el;

rx::Task<void> complete_deep_link_sign_in_task(std::string code,
                                               rx::Signal<std::optional<Session>> session) {
  auto job = rx::run_blocking([code] { return claim_device(code); });
  auto claimed = co_await job;
  if (!claimed.ok()) {
    base::diag("auth", "claim join err: {}", claimed.error().message);
    co_return;
  }
  finish_deep_link_sign_in(
      claimed.value(), [session](const Session& s) { session.set(s); },
      [] { sync_after_sign_in(); });
}

// The refresher runs on a thread of its own; the session signal stays on the
// loop. It reads a copy kept in step by an effect and writes back by posting.
struct RefreshBridge {
  std::mutex mu;
  std::optional<Session> current;
  std::atomic<bool> stop{false};
};

void start_auto_refresh(rx::Signal<std::optional<Session>> session,
                        const std::shared_ptr<RefreshBridge>& bridge) {
  SessionSignal signal;
  signal.get = [bridge] {
    std::lock_guard lk(bridge->mu);
    return bridge->current;
  };
  signal.set = [bridge, session](const Session& s) {
    {
      std::lock_guard lk(bridge->mu);
      bridge->current = s;
    }
    rx::post([session, s, bridge] {
      if (!bridge->stop) session.set(s);
    });
  };
  std::thread([signal, bridge] { auto_refresh_device_token(signal, bridge->stop); }).detach();
}

}  // namespace

El App(rx::Cx& cx) {
  use_root_startup_hooks(cx, real_startup_hook_ops());
  // Initial values are read from disk on the first render only.
  const RootCells& cells = use_root_cells(cx, real_root_cell_sources());
  auto session = cells.session;
  auto social_refresh = cells.social_refresh;
  cx.provide(AppSignals{session, social_refresh});
  const rx::Handle self = cx.handle();

  auto bridge = cx.once([&] {
    auto b = std::make_shared<RefreshBridge>();
    // The refresher checks at once, before the effect below has run: it must
    // already see the saved session, or an expired token waits a full period.
    b->current = session.peek();
    return b;
  });
  cx.effect([session, bridge] {
    std::lock_guard lk(bridge->mu);
    bridge->current = session.read();
  });
  const std::uint64_t deep_link_handler = cx.once([&] {
    start_auto_refresh(session, bridge);
    self.spawn(run_analytics_refresh_loop(session));
    DeepLinkHandlers handlers;
    handlers.raise_window = [] { desktop::main_window().raise(); };
    handlers.bump_social_refresh = [social_refresh] {
      std::uint64_t next = social_refresh.peek() + 1;
      social_refresh.set(next);
      return next;
    };
    handlers.start_sign_in = [self, session](const std::string& code) {
      self.spawn(complete_deep_link_sign_in_task(code, session));
    };
    return desktop::main_window().add_event_handler([handlers](const desktop::WindowEvent& e) {
      if (e.kind == desktop::WindowEvent::Kind::OpenedUrls) handle_deep_link(e.urls, handlers);
    });
  });
  cx.on_unmount([bridge, deep_link_handler] {
    bridge->stop = true;
    desktop::main_window().remove_event_handler(deep_link_handler);
  });

  const RootHooks hooks = use_root_hooks(cx, cells);
  use_automation_triggers(cx, cells, desktop::automation_seam_enabled());
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()),
                  root_content(cells, hooks, panes, real_restore_source()));
}

}  // namespace tv
