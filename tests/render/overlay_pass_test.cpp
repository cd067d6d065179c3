// How many renderers a render starts.

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "render/overlay_pass.h"

namespace tv::render {
namespace {

// Six processors give 6 - 4 = 2 renderers and 64 are held at 12. A count of 0 still gives one,
// since a render needs at least one renderer.
TEST(OverlayPass, RendererCountLeavesFourProcessorsFreeWithinOneToTwelve) {
  const std::vector<std::pair<unsigned, unsigned>> cases = {
      {0, 1}, {1, 1}, {4, 1}, {5, 1}, {6, 2}, {8, 4}, {10, 6}, {12, 8}, {16, 12}, {64, 12}};
  for (auto [cpus, renderers] : cases) EXPECT_EQ(helper_count(cpus), renderers) << cpus << " processors";
}

}  // namespace
}  // namespace tv::render
