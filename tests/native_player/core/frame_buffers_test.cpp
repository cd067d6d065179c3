/*
 * Counts new buffers through made() to tell when the pool reuses one that a destroyed or replaced
 * FrameBytes gave back.
 */
#include <gtest/gtest.h>

#include "native_player/present/frame_buffers.h"

namespace tv::player {
namespace {

TEST(FrameBufferPool, ReusesBuffersOfTheSizeAndLetsGoOfMuchLargerOnes) {
  auto pool = std::make_shared<FrameBufferPool>();
  struct Step {
    std::size_t size;
    std::uint64_t made_after;
  };
  // Each picture is let go of before the next one is taken.
  for (const Step& s : {Step{1000, 1}, Step{1000, 1}, Step{800, 1}, Step{1000, 1}, Step{400, 2}, Step{400, 2},
                        Step{2000, 3}}) {
    // The 1000-byte buffer also serves 800, but 400 is too far below it and makes a second; 2000
    // fits neither and makes a third.
    FrameBytes bytes(pool->take(s.size), pool);
    EXPECT_EQ(bytes.size(), s.size);
    EXPECT_EQ(pool->made(), s.made_after) << s.size;
  }
  EXPECT_EQ(pool->taken(), 7u);
}

TEST(FrameBufferPool, AReplacedPictureGivesItsBufferBack) {
  auto pool = std::make_shared<FrameBufferPool>();
  FrameBytes kept(pool->take(64), pool), newer(pool->take(64), pool);
  kept = std::move(newer);
  FrameBytes next(pool->take(64), pool);
  EXPECT_EQ(pool->made(), 2u);
  FrameBytes outside(std::vector<std::uint8_t>(64, 1));  // of no pool: freed as usual
  outside = FrameBytes();
  // kept and next hold both pool buffers and the outside one never joined the pool, so this take
  // has to make a third.
  FrameBytes last(pool->take(64), pool);
  EXPECT_EQ(pool->made(), 3u);
}

}  // namespace
}  // namespace tv::player
