// Linked into every benchmark of a build whose product code is at -O1 (the
// test build, scripts/test): its figures would not be the product's, so the
// benchmark says so before it measures anything.
#include <cstdio>

namespace {

const bool light_optimisation_noticed = [] {
  std::fputs(
      "note: this build compiles the product at -O1 for the tests (scripts/test); "
      "run scripts/build without --light-opt before measuring\n",
      stderr);
  return true;
}();

}  // namespace
