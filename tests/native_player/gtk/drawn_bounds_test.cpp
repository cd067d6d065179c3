/*
 * Checks that drawn_bounds finds the smallest rectangle holding every non-zero pixel, widened to
 * the alignment and cut off at the image's edge. Each case paints a few pixels into a clear image
 * and compares the result.
 */
#include "native_player/gtk/drawn_bounds.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace tv::player {

// Found by argument lookup, so outside the unnamed namespace.
std::ostream& operator<<(std::ostream& os, const PixelBounds& b);
std::ostream& operator<<(std::ostream& os, const PixelBounds& b) {
  return os << b.w << "x" << b.h << " at " << b.x << "," << b.y;
}

namespace {

// An 8x6 image whose rows are padded (stride 40), holding the given pixels.
struct Image {
  // A row has 32 bytes of pixels and 8 of padding, so code that took the width for the stride
  // would find pixels in the wrong place.
  static constexpr int kWidth = 8, kHeight = 6, kStride = 40;
  std::vector<std::uint8_t> bytes = std::vector<std::uint8_t>(kStride * kHeight, 0);
  void set(int x, int y, std::uint32_t px) { std::memcpy(&bytes[y * kStride + 4 * x], &px, 4); }
};

TEST(DrawnBounds, HoldsEveryPixelPaintingCouldChange) {
  struct Pixel {
    int x, y;
    std::uint32_t argb;
  };
  struct Case {
    std::string what;
    std::vector<Pixel> pixels;
    int align;
    PixelBounds want;
  };
  // With an alignment of 2, pixel (3,3) widens to 2..4 on both axes. With 4, pixel (7,5) widens to
  // 4..8, but the height of 6 cuts that to two rows.
  const std::vector<Case> cases = {
      {"all clear", {}, 1, {}},
      {"one pixel in the middle", {{3, 2, 0x80402010}}, 1, {3, 2, 1, 1}},
      {"the four corners", {{0, 0, 0xff000000}, {7, 5, 0xff000000}}, 1, {0, 0, 8, 6}},
      {"no alpha but a colour (OVER adds it)", {{5, 4, 0x00000001}}, 1, {5, 4, 1, 1}},
      {"a chip over two rows", {{2, 1, 0x40000000}, {5, 3, 0x40000000}, {4, 2, 0x40000000}}, 1, {2, 1, 4, 3}},
      {"widened to whole units of a scale of two", {{3, 3, 0xff0000ff}}, 2, {2, 2, 2, 2}},
      {"kept inside the image when widened", {{7, 5, 0xff0000ff}}, 4, {4, 4, 4, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Image img;
    for (const Pixel& p : c.pixels) img.set(p.x, p.y, p.argb);
    const PixelBounds got = drawn_bounds(img.bytes.data(), Image::kStride, Image::kWidth, Image::kHeight, c.align);
    // Any empty rectangle will do here, so its position is not compared.
    if (c.want.empty()) {
      EXPECT_TRUE(got.empty()) << got;
    } else {
      EXPECT_EQ(got, c.want);
    }
  }
}

}  // namespace
}  // namespace tv::player
