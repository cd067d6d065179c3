/*
 * Holds two process-wide counters as function-local statics, each built at its first call, so even
 * another file's static initialiser can use them.
 */
#include "ui/workspace_epoch.h"

namespace tv {

const rx::Signal<std::uint64_t>& workspace_epoch() {
  static const rx::Signal<std::uint64_t> epoch(0);
  return epoch;
}

void bump_workspace_epoch() {
  workspace_epoch().update([](std::uint64_t& n) { ++n; });
}

}  // namespace tv

namespace tv {

const rx::Signal<std::uint64_t>& workspace_revision_signal() {
  static const rx::Signal<std::uint64_t> revision(0);
  return revision;
}

}  // namespace tv
