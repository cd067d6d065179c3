// Runs under ThreadSanitizer in the sanitizer build (scripts/test --tsan).
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "native_player/audio/playback_clock.h"
#include "native_player/audio/sample_ring.h"

namespace tv::player {
namespace {

TEST(PlaybackClock, ReadsBasePlusFramesAtTheDeviceRate) {
  PlaybackClock c(48000);
  EXPECT_EQ(c.now_ms(), 0);
  c.add_frames(48000 + 47);  // the partial millisecond truncates
  EXPECT_EQ(c.now_ms(), 1000);
  c.reanchor(-50);
  EXPECT_EQ(c.now_ms(), -50);
  c.add_frames(96);
  EXPECT_EQ(c.now_ms(), -48);
  c.add_frames(UINT64_MAX / 2);  // no overflow in the product
  EXPECT_GT(c.now_ms(), 0);
}

TEST(PlaybackClock, ConcurrentWritersNeverInterleave) {
  // Three writers (callback jump, present re-anchor, decode seek) and an
  // adder: every reading is one anchor plus at most the frames added since.
  PlaybackClock c(1000);
  // Anchors far apart, so a reading tells which anchor it sits on.
  constexpr std::int64_t kA = 1'000'000'000'000;
  std::atomic<bool> done{false};
  std::atomic<std::uint64_t> added{0};
  std::vector<std::thread> threads;
  for (int w = 0; w < 3; ++w) {
    threads.emplace_back([&, w] {
      for (int i = 0; i < 20000; ++i) {
        if (w == 0) c.try_reanchor(kA);
        else c.reanchor(w * kA);
      }
    });
  }
  threads.emplace_back([&] {
    while (!done) {
      c.add_frames(1);
      added.fetch_add(1);
    }
  });
  bool bad = false;
  for (int i = 0; i < 200000; ++i) {
    const std::int64_t v = c.now_ms();
    const std::int64_t base = (v / kA) * kA;
    // The adder counts after adding: one frame may not be counted yet.
    if (base > 2 * kA || v - base > static_cast<std::int64_t>(added.load()) + 1) bad = true;
  }
  for (int w = 0; w < 3; ++w) threads[w].join();
  done = true;
  threads.back().join();
  EXPECT_FALSE(bad);
}

TEST(SampleRing, WrapsAndKeepsOrderBetweenTwoThreads) {
  SampleRing ring(1000);
  EXPECT_EQ(ring.capacity(), 1000u);
  std::vector<float> big(1500, 1.0f);
  EXPECT_EQ(ring.push(big.data(), big.size()), 1000u);  // full: the rest waits
  EXPECT_EQ(ring.discard(4096), 1000u);

  constexpr int kTotal = 200000;
  std::thread producer([&] {
    float next = 0;
    std::vector<float> chunk(97);
    while (next < kTotal) {
      for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = next + static_cast<float>(i);
      std::size_t done = 0;
      const std::size_t want = std::min<std::size_t>(chunk.size(), static_cast<std::size_t>(kTotal - next));
      while (done < want) done += ring.push(chunk.data() + done, want - done);
      next += static_cast<float>(want);
    }
  });
  float expect = 0;
  bool in_order = true;
  std::vector<float> out(128);
  while (expect < kTotal) {
    const std::size_t n = ring.pop(out.data(), out.size());
    for (std::size_t i = 0; i < n; ++i) {
      if (out[i] != expect) in_order = false;
      expect += 1;
    }
  }
  producer.join();
  EXPECT_TRUE(in_order);
  EXPECT_EQ(ring.size(), 0u);
}

}  // namespace
}  // namespace tv::player
