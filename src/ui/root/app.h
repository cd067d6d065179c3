#pragma once
// The root component: the global stylesheet, the login gate, the periodic
// device-token refresh and the deep-link handler.

#include <cstdint>
#include <optional>

#include "app/session.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

// What the root hands to every screen below it (rx::Cx::consume<AppSignals>()).
struct AppSignals {
  // The signed-in session; none while signed out.
  rx::Signal<std::optional<Session>> session;
  // Bumped by social-account deep links; the preferences reload on change.
  rx::Signal<std::uint64_t> social_refresh;
  bool operator==(const AppSignals&) const = default;
};

rx::El App(rx::Cx& cx);

// The application's stylesheet, shared so that the page diff compares it by
// identity.
const rx::SharedText& global_stylesheet();

}  // namespace tv
