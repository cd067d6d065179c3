#pragma once
// Signs this machine in at a local backend, as the sign-in flow would leave
// it: a session file holding a device token the backend knows, and online.

#include <gtest/gtest.h>

#include <string>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/online.h"
#include "app/session.h"

namespace backend_test {

inline void sign_in_this_device(LocalBackend& backend,
                                const std::string& email = "ana@example.com") {
  tv::ONLINE = true;
  auto reply = backend.create_session(email, *tv::read_hardware_uuid());
  ASSERT_TRUE(tv::save_session({reply["device_token"], reply["refresh_token"], {}, {}, {}}).ok());
}

}  // namespace backend_test
