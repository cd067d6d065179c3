/*
 * Answers both account fetches with a fixed error, ignoring the session, so callers take their
 * failure path.
 */
#include "ui/prefs/social_account_stand_ins.h"

namespace tv {

base::Result<std::vector<XAccount>> fetch_x_accounts(const Session&) {
  return base::Error("account lists not available in this build");
}

base::Result<std::vector<ZernioAccount>> fetch_zernio_accounts(const Session&) {
  return base::Error("account lists not available in this build");
}

}  // namespace tv
