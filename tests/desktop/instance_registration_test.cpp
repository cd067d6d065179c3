// Starting again right after the first instance died.

#include "desktop/gtk/instance_registration.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

namespace tv::desktop {
namespace {

// Serves both as the bus name the dying instance owns and as the id of the application started
// later, so the two compete for the same name.
constexpr const char* kAppId = "org.tessarvolde.RegistrationTest";

// On the session bus, the name of a first instance that dies as soon as it
// is asked anything, as a killed one does before the bus has seen it go.
struct DyingFirstInstance {
  GDBusConnection* connection = nullptr;
  guint name = 0;
  // Both flags are atomic because GDBus runs message filters on its own worker thread, while the
  // test reads them from the main one.
  std::atomic<bool> owned = false;
  std::atomic<bool> asked = false;

  static GDBusMessage* on_message(GDBusConnection* c, GDBusMessage* message, gboolean incoming,
                                  gpointer data) {
    auto* self = static_cast<DyingFirstInstance*>(data);
    // Returning the message lets it go on as usual. Outgoing messages, replies and signals all
    // pass, since only a call counts as being asked.
    if (!incoming || g_dbus_message_get_message_type(message) != G_DBUS_MESSAGE_TYPE_METHOD_CALL)
      return message;
    // Calls sent by the bus itself do not come from a second instance, so they must not trigger
    // the death.
    if (g_strcmp0(g_dbus_message_get_sender(message), "org.freedesktop.DBus") == 0) return message;
    self->asked = true;
    // The connection closes with the call unanswered. A filter owns the message it is given, so
    // dropping it means releasing it and returning null.
    g_dbus_connection_close(c, nullptr, nullptr, nullptr);
    g_object_unref(message);
    return nullptr;
  }
};

// Runs the default main context while waiting, because the callback that reports the name as owned
// is delivered there; sleeping alone would never see it. Returns false after 30 seconds.
bool wait_until(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (std::chrono::steady_clock::now() < deadline) {
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return done();
}

TEST(InstanceRegistration, AStartRightAfterTheFirstInstanceDiedBecomesTheInstance) {
  const char* address = std::getenv("DBUS_SESSION_BUS_ADDRESS");
  if (!address || !*address) GTEST_SKIP() << "no session bus";
  DyingFirstInstance first;
  // A private connection, not the shared one of the process, so closing it leaves the
  // application's own link to the bus intact.
  first.connection = g_dbus_connection_new_for_address_sync(
      address,
      static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                        G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
      nullptr, nullptr, nullptr);
  if (!first.connection) GTEST_SKIP() << "the session bus is not reachable";
  g_dbus_connection_set_exit_on_close(first.connection, FALSE);
  g_dbus_connection_add_filter(first.connection, DyingFirstInstance::on_message, &first, nullptr);
  first.name = g_bus_own_name_on_connection(
      first.connection, kAppId, G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer d) { static_cast<DyingFirstInstance*>(d)->owned = true; },
      nullptr, &first, nullptr);
  // The name must be taken before the application registers; otherwise there would be no first
  // instance to run into.
  ASSERT_TRUE(wait_until([&] { return first.owned.load(); }));

  GApplication* app = g_application_new(kAppId, G_APPLICATION_DEFAULT_FLAGS);
  register_instance(app);
  // Shows that registration did meet the old owner and was not simply first. The two checks below
  // then show that it ended up as the primary instance, not as a remote of the dead one.
  EXPECT_TRUE(first.asked.load());
  EXPECT_TRUE(g_application_get_is_registered(app));
  EXPECT_FALSE(g_application_get_is_remote(app));

  g_object_unref(app);
  g_bus_unown_name(first.name);
  g_object_unref(first.connection);
}

}  // namespace
}  // namespace tv::desktop
