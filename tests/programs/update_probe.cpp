// update_probe [--wait-pid PID] [--wait-tries N] [--wait-interval SECS]
//
// Checks the update feed and installs the newer version it names. Exit 0
// (from inside self_update) once the swap script runs; 3 when the feed names
// nothing newer; 1 with the failure on standard output otherwise.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "app/update/self_update.h"
#include "app/update/update_check.h"

int main(int argc, char** argv) {
  tv::SelfUpdateOptions options;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--wait-pid") options.wait_for_pid = std::atoi(argv[i + 1]);
    if (flag == "--wait-tries") options.wait_tries = std::atoi(argv[i + 1]);
    if (flag == "--wait-interval") options.wait_interval_secs = argv[i + 1];
  }
  auto manifest = tv::check_for_update();
  if (!manifest) {
    std::puts("no update");
    return 3;
  }
  const base::Error failed = tv::self_update(manifest->download_url, options);
  std::puts(failed.message().c_str());
  return 1;
}
