#include "ui/shell/update_checks.h"

#include "app/update/install_root.h"
#include "app/update/update_check.h"
#include "desktop/platform.h"
#include "reactive/async/blocking.h"
#include "reactive/async/first_paint.h"
#include "reactive/async/sleep.h"

namespace tv {

namespace {

rx::Task<std::optional<Manifest>> checked(UpdateCheck check) {
  if (!check) check = check_for_update;
  auto job = rx::run_blocking([check] { return check(); });
  auto joined = co_await job;
  // A job that failed to run counts as no update.
  if (!joined.ok()) co_return std::nullopt;
  co_return joined.value();
}

}  // namespace

bool should_poll_for_updates() {
  return runs_from_user_install();
}

rx::Task<void> poll_for_updates(UpdateSink sink, UpdateCheck check) {
  co_await rx::first_paint();
  while (true) {
    if (auto found = co_await checked(check)) sink(*found);
    co_await rx::sleep_ms(kUpdatePollPauseMs);
  }
}

rx::Task<void> run_update_check_from_menu(UpdateSink sink, UpdateCheck check) {
  auto found = co_await checked(check);
  if (!found) co_return;
  // The download page opens without waiting; a failure to open it is not
  // the check's concern.
  (void)desktop::platform().open_url(found->download_url);
  sink(*found);
}

}  // namespace tv
