/*
 * Registers the application on the session bus, retrying only while the error says that the name's
 * owner has gone. Failures are logged, not returned.
 */
#include "desktop/gtk/instance_registration.h"

#include "base/log.h"

namespace tv::desktop {
namespace {

constexpr int kAttempts = 10;
constexpr gulong kPauseMicroseconds = 200'000;

// The name's owner left the bus (or was gone by the time it was asked).
bool first_instance_vanished(const GError* error) {
  return g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NO_REPLY) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_SERVICE_UNKNOWN) ||
         g_error_matches(error, G_DBUS_ERROR, G_DBUS_ERROR_NAME_HAS_NO_OWNER);
}

}  // namespace

void register_instance(GApplication* app) {
  // With ten vanished-owner failures the pauses add up to 10 × 0.2 s = 2 s, during which the
  // calling thread is blocked.
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    GError* error = nullptr;
    if (g_application_register(app, nullptr, &error)) return;
    // Must be read before the error is freed.
    const bool vanished = first_instance_vanished(error);
    base::diag("app", "registering on the session bus failed (attempt {}): {}", attempt,
               error->message);
    g_error_free(error);
    if (!vanished) return;
    g_usleep(kPauseMicroseconds);
  }
}

}  // namespace tv::desktop
