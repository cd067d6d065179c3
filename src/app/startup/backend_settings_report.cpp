/*
 * Logs what is wrong with the backend settings and the team CA under one "backend" tag, counting
 * as it goes.
 */
#include "app/startup/backend_settings_report.h"

#include "app/backend/backend_settings.h"
#include "app/backend/team_ca.h"
#include "base/log.h"

namespace tv {

int report_backend_settings() {
  int said = 0;
  const auto path = backend_settings_path();
  for (const auto& problem : read_backend_settings().problems) {
    // Without a known path the bare file name stands in.
    base::diag("backend", "{} {}: left out", path ? path->string() : std::string(kBackendSettingsFile), problem);
    ++said;
  }
  if (auto problem = team_ca_problem()) {
    base::diag("backend", "{}", *problem);
    ++said;
  }
  return said;
}

}  // namespace tv
