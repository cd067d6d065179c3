#include "app/sync/threads.h"

namespace tv {

void run_realtime_loop() {}

}  // namespace tv
