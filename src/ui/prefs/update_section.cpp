/*
 * Draws the update tab: the running version, any update found, when the last check ran, and the
 * buttons to install or check. The section reads the available_update signal, so a check that sets
 * it redraws the status and adds the install button. The check itself runs as a coroutine whose
 * blocking part is kept off the UI loop.
 */
#include <fmt/format.h>

#include "app/update/available_update.h"
#include "app/update/update_check.h"
#include "app/update/version.h"
#include "reactive/reactive.h"
#include "ui/prefs/prefs_format.h"
#include "ui/prefs/prefs_state.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Every click starts another check; a find goes to the process-wide store,
// which the sidebar's pill follows too.
rx::Task<void> run_update_check(std::shared_ptr<const PrefsServices> services,
                                rx::Signal<std::optional<Manifest>> available) {
  // The job captures its own shared_ptr, so the services outlive the call even if the section is
  // gone by then.
  auto job = rx::run_blocking([services] { return services->check_for_update(); });
  auto joined = co_await job;
  // A job that failed and a check that found nothing end alike: both stores keep what they had,
  // including an earlier find.
  if (!joined.ok() || !joined.value()) co_return;
  set_available_update(*joined.value());
  available.set(joined.value());
}

}  // namespace

El UpdateSection(rx::Cx&, const SectionProps& p) {
  // "Last checked" ages with the modal's tick.
  p.modal.refresh_tick.read();
  const auto& update = p.modal.available_update.read();
  const UpdateHooks& hooks = p.modal.services->update;
  // The hook may be empty, and calling an empty one would throw, so it is tested first. Without it
  // the button offers a download.
  const bool installable = hooks.can_self_update && hooks.can_self_update();
  // Capped before the cast so that a huge value can't turn negative and read as "Not checked yet".
  // It comes from an atomic, not a signal, so a new time appears at the next render, at the latest
  // with the tick read above.
  const auto last = static_cast<std::int64_t>(std::min<std::uint64_t>(LAST_UPDATE_CHECK.load(), INT64_MAX));
  // "Up to date" only once a check has said so.
  const std::string status = update     ? fmt::format("v{} \u00b7 update to v{} available", kAppVersion, update->version)
                             : last > 0 ? fmt::format("v{} \u00b7 up to date", kAppVersion)
                                        : fmt::format("v{}", kAppVersion);
  const std::string last_line = last > 0 ? "Last checked " + format_relative_time(last) : "Not checked yet";

  El actions = el("div").style("display:flex; gap: 0.5rem; align-items:center;");
  if (update) {
    // The click handler outlives this render, so it captures copies of the handle, the hooks and
    // the URL instead of references into p or the signal's value.
    auto modal = p.state.modal;
    actions.child(el("button")
                      .cls("primary")
                      .text(installable ? "Update & Restart" : "Download")
                      .on("click", [hooks, modal, url = update->download_url, installable](Event&) {
                        // While an installation runs (from here or the pill)
                        // a click starts nothing.
                        if (installable)
                          start_self_update(modal, hooks, url);
                        else if (!self_update_running())
                          hooks.open_url(url);
                      }));
  }
  auto services = p.modal.services;
  auto available = p.modal.available_update;
  auto modal = p.state.modal;
  actions.child(el("button")
                    .cls("ghost")
                    .attr("title", "Check for a new version now")
                    .text("Check now")
                    .on("click", [services, available, modal](Event&) {
                      // Spawned on the modal's handle, not on a context of this section, whose own
                      // Cx goes unused.
                      modal.spawn(run_update_check(services, available));
                    }));
  return prefs_section(
      PrefsTab::Update,
      {el("div").cls("prefs-row").child(
           el("div").cls("prefs-account-row").children(el("div").cls("prefs-label").text(status), std::move(actions))),
       el("div").cls("prefs-row").child(el("div").cls("prefs-hint").text(last_line))});
}

}  // namespace tv
