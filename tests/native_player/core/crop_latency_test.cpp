/*
 * Checks the arithmetic behind presentation: which crop centre applies at a time, the aspect
 * ratios and mode derived from a crop state, and how a latency setting is read from text.
 */
#include <gtest/gtest.h>

#include "native_player/present/crop_state.h"
#include "native_player/present/latency.h"

namespace tv::player {
namespace {

TEST(SelectCropCenter, PicksTheSegmentHoldingTheTimeElseTheNearestEnd) {
  struct Case {
    std::vector<CropCenterSegment> segs;
    std::int64_t t;
    float center;
  };
  const std::vector<CropCenterSegment> two{{0, 1000, 0.2f}, {1000, 3000, 0.7f}};
  const std::vector<CropCenterSegment> holes{{0, 1000, 0.1f}, {2000, 3000, 0.9f}};
  // Times outside the list take the first or last segment. 1500 lies 500 ms from both neighbours
  // in the hole and takes the later one, 0.9. An empty list gives the middle, 0.5.
  for (const Case& k : {Case{two, 500, 0.2f}, Case{two, 2999, 0.7f}, Case{two, 3000, 0.7f}, Case{two, -5, 0.2f},
                        Case{holes, 1500, 0.9f}, Case{{}, 10, 0.5f}}) {
    CropState crop(16.0f / 9.0f);
    crop.replace_segments(k.segs);
    select_crop_center(crop, k.t);
    EXPECT_EQ(crop.center_x.load(), k.center) << k.t;
  }
}

TEST(CropParams, ADrawableWithoutHeightUsesSixteenByNine) {
  CropState crop(4.0f / 3.0f);
  crop.cover = true;
  // A height of 0 cannot be divided by, so the ratio is fixed instead.
  EXPECT_FLOAT_EQ(crop_params(crop, 800, 0).out_aspect, 16.0f / 9.0f);
  const CropParams p = crop_params(crop, 1280, 720);
  EXPECT_FLOAT_EQ(p.out_aspect, 1280.0f / 720.0f);
  EXPECT_FLOAT_EQ(p.src_aspect, 4.0f / 3.0f);
  EXPECT_EQ(p.mode, 1u);
}

TEST(LatencyVariables, IntegersAreClampedOthersFallBack) {
  struct Case {
    std::optional<std::string_view> text;
    std::int64_t fallback, ms;
  };
  // Results stay within 0..200. The fallback of 30 tells the two paths apart: "-5" is a number and
  // clamps to 0, while "12ms" is not one as a whole and gives 30. Digits too many for 64 bits
  // still count as a large number, so they give 200.
  for (const Case& k : {Case{"500", 0, 200}, Case{"abc", 0, 0}, Case{"-20", 0, 0}, Case{std::nullopt, 30, 30},
                        Case{"-5", 30, 0}, Case{"+45", 30, 45}, Case{"12ms", 30, 30}, Case{"", 30, 30},
                        Case{"99999999999999999999", 30, 200}}) {
    EXPECT_EQ(parse_latency_ms(k.text, k.fallback), k.ms) << (k.text ? *k.text : "unset");
  }
}

}  // namespace
}  // namespace tv::player
