#pragma once
// How many processors the program may use, for sizing its worker threads.

namespace base {

// Processors the calling thread, and the threads and children it starts, may
// run on: its affinity mask, which a container's cpuset or taskset narrows
// (every processor online would oversubscribe the few it has). The
// processors online when the mask cannot be read; 0 when neither is known.
unsigned usable_cpus();

}  // namespace base
