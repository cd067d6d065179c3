// What the stage, crop and scrub scripts post, read leniently: fields of the
// wrong type, out of range or missing become the documented defaults, and
// anything else is dropped.

#include "ui/player/player_messages.h"

#include <limits>

#include <gtest/gtest.h>

namespace tv {
namespace {

using base::json::Json;

// A bad field and a bad kind are treated differently: an export with unusable numbers still yields
// an Export, while an unknown or non-string kind, or a message that is no object, yields nullopt.
TEST(PlayerMessages, CropFieldsAreFractionsOrZero) {
  using crop_message::Export;
  // Numbers are clamped to 0..1 and anything else reads as 0: x -3 becomes 0, y 7 and w 1e300
  // become 1, and h "half" becomes 0. The ordinary fractions are exact in binary, so the floats
  // can be compared with ==.
  const std::pair<Json, std::optional<CropMessage>> cases[] = {
      {{{"kind", "crop_export"}, {"x", 0.25}, {"y", 0.5}, {"w", 0.5}, {"h", 0.25}},
       Export{0.25f, 0.5f, 0.5f, 0.25f}},
      {{{"kind", "crop_export"}, {"x", -3}, {"y", 7}, {"w", 1e300}, {"h", "half"}},
       Export{0.0f, 1.0f, 1.0f, 0.0f}},
      {{{"kind", "crop_export"}}, Export{}},
      {{{"kind", "crop_cancel"}, {"x", 1}}, crop_message::Cancel{}},
      {{{"kind", "crop_move"}}, std::nullopt},
      {{{"kind", 3}}, std::nullopt},
      {Json("crop_cancel"), std::nullopt},
  };
  for (const auto& [message, want] : cases) EXPECT_EQ(read_crop_message(message), want) << message.dump();
}

TEST(PlayerMessages, ScrubSeeksNeedWholeMillisecondsAndArrowsASign) {
  using namespace scrub_message;
  // The expected result for 18446744073709551615, which exceeds the signed 64-bit range: it must
  // saturate here, not wrap to a negative time.
  const std::int64_t max = std::numeric_limits<std::int64_t>::max();
  // A seek without a whole number is dropped, but an arrow_seek with a missing or fractional dir
  // is kept with direction 0. Whole directions shrink to their sign, so -7 becomes -1.
  const std::pair<Json, std::optional<ScrubMessage>> cases[] = {
      {{{"kind", "seek"}, {"ms", 1500}}, Seek{1500}},
      {{{"kind", "seek"}, {"ms", -20}}, Seek{0}},
      {{{"kind", "seek"}, {"ms", 18446744073709551615ULL}}, Seek{max}},
      {{{"kind", "seek"}, {"ms", 1500.5}}, std::nullopt},
      {{{"kind", "seek"}, {"ms", "1500"}}, std::nullopt},
      {{{"kind", "toggle_play"}}, TogglePlay{}},
      {{{"kind", "arrow_seek"}, {"dir", 1}}, ArrowSeek{1}},
      {{{"kind", "arrow_seek"}, {"dir", -7}}, ArrowSeek{-1}},
      {{{"kind", "arrow_seek"}, {"dir", 0.5}}, ArrowSeek{0}},
      {{{"kind", "arrow_seek"}}, ArrowSeek{0}},
      {{{"kind", "scroll"}}, std::nullopt},
  };
  for (const auto& [message, want] : cases) EXPECT_EQ(read_scrub_message(message), want) << message.dump();
}

}  // namespace
}  // namespace tv
