/*
 * Checks two segmentation scores, `pk` and `window_diff`, along with the helpers that choose their
 * window and build their input. Boundaries are written as strings of 0 and 1, which `bits` turns
 * into vectors, and `repeat` makes long regular ones.
 */
#include "language/segmentation_metrics.h"

#include <gtest/gtest.h>

#include <string>

namespace localbackend::language {
namespace {

BoundaryVector bits(const std::string& s) {
  BoundaryVector v;
  for (char c : s) v.push_back(c == '1');
  return v;
}

std::string repeat(const std::string& s, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += s;
  return out;
}

// The published reference values of both measures, window conventions
// included.
TEST(SegmentationMetrics, MatchTheKnownValues) {
  struct Case {
    const char* what;
    std::string reference, hypothesis;
    std::size_t k;
    // A value of -1 means the case has no expectation for that measure, and the loop skips it.
    double pk, window_diff;
  };
  const Case cases[] = {
      {"near misses", "000100000010", "000010000100", 3, -1, 0.30},
      {"shifted and spurious", "000010000100", "100000010000", 3, -1, 0.80},
      {"every position a boundary", repeat("0100", 100), std::string(400, '1'), 2, 0.50, -1},
      {"no boundary at all", repeat("0100", 100), std::string(400, '0'), 2, 0.50, -1},
      {"identical", "0010010001", "0010010001", 2, 0.0, 0.0},
  };
  for (const Case& c : cases) {
    const auto ref = bits(c.reference), hyp = bits(c.hypothesis);
    if (c.pk >= 0) {
      EXPECT_NEAR(pk(ref, hyp, c.k), c.pk, 0.005) << c.what;
    }
    if (c.window_diff >= 0) {
      EXPECT_NEAR(window_diff(ref, hyp, c.k), c.window_diff, 0.005) << c.what;
    }
  }
}

TEST(SegmentationMetrics, WindowIsHalfTheMeanSegmentAndBadInputScoresNothing) {
  EXPECT_EQ(half_mean_segment_length(bits(repeat("0100", 100))), 2u);
  // One boundary in 18 positions gives 18 / 1 / 2 = 9, so the mean divides by the number of
  // boundaries, not by one more.
  EXPECT_EQ(half_mean_segment_length(bits("000000000100000000")), 9u);
  EXPECT_EQ(half_mean_segment_length(bits("0000")), 2u);
  // Unequal lengths, a window longer than the vector and a window of 0 each score 0.0, the same as
  // a perfect match, so the score alone cannot tell them apart.
  EXPECT_EQ(pk(bits("0101"), bits("01"), 1), 0.0);
  EXPECT_EQ(window_diff(bits("0101"), bits("0000"), 5), 0.0);
  EXPECT_EQ(pk(bits("0101"), bits("0000"), 0), 0.0);
}

TEST(SegmentationMetrics, BoundaryVectorMarksThePositionBeforeEachStart) {
  // Starts 2 and 5 mark positions 1 and 4. Start 0 has no position before it, and 6 and 9 lie
  // beyond the six items, so they mark nothing.
  EXPECT_EQ(boundary_vector(6, {0, 2, 5, 6, 9}), bits("010010"));
}

}  // namespace
}  // namespace localbackend::language
