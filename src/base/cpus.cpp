#include "base/cpus.h"

#include <sched.h>
#include <unistd.h>

namespace base {
namespace {

unsigned online_cpus() {
  const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
  return n > 0 ? static_cast<unsigned>(n) : 0;
}

}  // namespace

unsigned usable_cpus() {
  cpu_set_t allowed;
  CPU_ZERO(&allowed);
  // The mask is wider than a cpu_set_t on machines of over 1024 processors
  // (EINVAL); the processors online stand in there.
  if (::sched_getaffinity(0, sizeof allowed, &allowed) != 0) return online_cpus();
  return static_cast<unsigned>(CPU_COUNT(&allowed));
}

}  // namespace base
