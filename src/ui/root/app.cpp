/*
 * The root component: it holds the session and wires it to the work that goes on outside
 * rendering. A detached thread refreshes the device token through RefreshBridge, a locked copy of
 * the session, and posts its results back to the UI loop. Deep links start a sign-in coroutine,
 * and a sign-in ended by the backend clears the session. One-time setup runs in cx.once, and
 * unmounting sets the bridge's stop flag and removes the handlers.
 */
#include "ui/root/app.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "app/backend/auto_refresh.h"
#include "app/backend/claim.h"
#include "app/backend/deep_link.h"
#include "app/backend/ended_sign_in.h"
#include "app/sync/after_sign_in.h"
#include "app/sync/upload_sweep.h"
#include "base/log.h"
#include "desktop/automation_seam.h"
#include "desktop/window.h"
#include "reactive/reactive.h"
#include "ui/login/account_switch.h"
#include "ui/prefs/log_out.h"
#include "ui/root/automation_triggers.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/shell/root_startup.h"
#include "ui/social/analytics/analytics_refresh.h"

namespace tv {
namespace {

using rx::El;
using rx::el;

// Parameters are taken by value because the coroutine's frame must own them across each co_await;
// the caller's code string may be gone by then.
rx::Task<void> complete_deep_link_sign_in_task(std::string code, std::shared_ptr<const SignInFinish> finish,
                                               rx::Signal<std::optional<PendingAccountSwitch>> pending) {
  auto job = rx::run_blocking([code] { return claim_device(code); });
  auto claimed = co_await job;
  // Two layers can fail: here the job itself, below the claim it ran. Either is logged and ends
  // the task with the session untouched.
  if (!claimed.ok()) {
    base::diag("auth", "claim join err: {}", claimed.error().message);
    co_return;
  }
  if (!claimed.value()) {
    base::diag("auth", "claim failed: {}", claimed.value().error().chain());
    co_return;
  }
  co_await sign_in_after_claim(*claimed.value(), *finish, pending);
}

// Gathers the real effects of finishing a sign-in behind plain functions, so the sign-in flow and
// the account switch question can share one set.
SignInFinish real_sign_in_finish(rx::Signal<std::optional<Session>> session) {
  SignInFinish f;
  f.sign_in = [session](const Session& s) {
    finish_deep_link_sign_in(s, [session](const Session& signed_in) { session.set(signed_in); },
                             [] { sync_after_sign_in(); });
  };
  f.count_unsynced = files_not_in_cloud;
  f.wipe = [steps = real_prefs_services().sign_out] { stop_writers_and_wipe(steps); };
  // Runs on its own thread so that the UI doesn't wait for it. std::thread copies the session, so
  // the reference s need not outlive the call.
  f.give_back = [](const Session& s) { std::thread(revoke_device_on_logout, s).detach(); };
  return f;
}

// The refresher runs on a thread of its own; the session signal stays on the
// loop. It reads a copy kept in step by an effect and writes back by posting.
struct RefreshBridge {
  // Guards current, which the refresher and the UI loop both touch. stop is atomic and needs no
  // lock.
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
  // The copy is updated at once, so the refresher's next get sees the new token without waiting
  // for the loop; the signal follows by post.
  signal.set = [bridge, session](const Session& s) {
    {
      std::lock_guard lk(bridge->mu);
      bridge->current = s;
    }
    rx::post([session, s, bridge] {
      // Tested when the posted call runs, not when it is queued, so a refresh that lands after
      // unmount sets nothing.
      if (!bridge->stop) session.set(s);
    });
  };
  // The thread is never joined. Its lambda holds a share of the bridge, which keeps stop and
  // current alive until the refresher returns.
  std::thread([signal, bridge] { auto_refresh_device_token(signal, bridge->stop); }).detach();
}

// A sign-in the backend ended sends the window to the sign-in screen; what
// it showed closes, as after a log-out, but nothing on disk is touched.
void on_sign_in_ended(const RootCells& cells, const std::shared_ptr<RefreshBridge>& bridge) {
  // The handler may be called off the UI loop, so the signals are changed in a posted call, which
  // does nothing once the root has unmounted.
  set_sign_in_ended_handler([cells, bridge] {
    rx::post([cells, bridge] {
      if (bridge->stop) return;
      cells.preferences_open.set(false);
      return_to_library(cells);
      cells.session.set(std::nullopt);
    });
  });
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
  // Reading the session subscribes the effect, so a sign-in or log-out made on the loop also
  // reaches the refresher's copy.
  cx.effect([session, bridge] {
    std::lock_guard lk(bridge->mu);
    bridge->current = session.read();
  });
  auto pending_switch = cx.signal<std::optional<PendingAccountSwitch>>();
  auto finish = cx.once([&] { return std::make_shared<const SignInFinish>(real_sign_in_finish(session)); });
  // Work that must start once, not on each render. The value kept is the window handler's id,
  // which the unmount step needs to remove it.
  const std::uint64_t deep_link_handler = cx.once([&] {
    start_auto_refresh(session, bridge);
    on_sign_in_ended(cells, bridge);
    self.spawn(run_analytics_refresh_loop(session));
    DeepLinkHandlers handlers;
    handlers.raise_window = [] { desktop::main_window().raise(); };
    handlers.bump_social_refresh = [social_refresh] {
      // peek reads without subscribing; the new count is also returned to the deep link code.
      std::uint64_t next = social_refresh.peek() + 1;
      social_refresh.set(next);
      return next;
    };
    handlers.start_sign_in = [self, finish, pending_switch](const std::string& code) {
      self.spawn(complete_deep_link_sign_in_task(code, finish, pending_switch));
    };
    return desktop::main_window().add_event_handler([handlers](const desktop::WindowEvent& e) {
      if (e.kind == desktop::WindowEvent::Kind::OpenedUrls) handle_deep_link(e.urls, handlers);
    });
  });
  // stop comes first, so calls already posted find it set and do nothing; it is also the flag
  // handed to the refresher thread.
  cx.on_unmount([bridge, deep_link_handler] {
    bridge->stop = true;
    set_sign_in_ended_handler({});
    desktop::main_window().remove_event_handler(deep_link_handler);
  });

  const RootHooks hooks = use_root_hooks(cx, cells);
  use_automation_triggers(cx, cells, desktop::automation_seam_enabled());
  // Built on the first render and reused by later ones.
  static const RootPanes panes = default_root_panes();
  // The account switch question sits beside the content and gets the same pending_switch and
  // finish as the sign-in task, so a switch left pending there can be completed here.
  return rx::frag(rx::style_el(global_stylesheet()), root_content(cells, hooks, panes, real_restore_source()),
                  rx::component(AccountSwitchQuestion, AccountSwitchProps{pending_switch, finish},
                                "AccountSwitchQuestion"));
}

}  // namespace tv
