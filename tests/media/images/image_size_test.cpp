#include "media/images/image_size.h"

#include <gtest/gtest.h>

#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

TEST(ImageSizeTest, EveryFixtureFormatReadsItsSizeFromTheHeader) {
  const struct {
    const char* file;
    std::uint32_t w, h;
  } cases[] = {{"pic.png", 1200, 600}, {"pic.jpg", 600, 1000}, {"pic.gif", 320, 200},
               {"pic.bmp", 300, 150},  {"pic.webp", 400, 100}, {"pic.tiff", 200, 400},
               {"pic.heic", 500, 250}};
  for (const auto& c : cases) {
    auto size = read_image_size(media_fixtures::path(c.file));
    ASSERT_TRUE(size) << c.file;
    EXPECT_EQ(size->width, c.w) << c.file;
    EXPECT_EQ(size->height, c.h) << c.file;
  }
}

std::string le(std::uint32_t v, int bytes) {
  std::string out;
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  return out;
}

// Lossless and extended WebP, top-down BMP and big-endian TIFF store their
// sizes differently from the fixtures.
TEST(ImageSizeTest, OtherHeaderLayouts) {
  const std::string riff = "RIFF" + le(100, 4) + "WEBP";
  const struct {
    std::string head;
    std::uint32_t w, h;
  } cases[] = {
      {riff + "VP8L" + le(50, 4) + "\x2F" + le(122 | (44u << 14), 4) + std::string(5, '\0'), 123, 45},
      {riff + "VP8X" + le(10, 4) + le(0, 4) + le(4999, 3) + le(2499, 3), 5000, 2500},
      {"BM" + std::string(12, '\0') + le(40, 4) + le(640, 4) + le(static_cast<std::uint32_t>(-480), 4),
       640, 480},
      {"BM" + std::string(12, '\0') + le(12, 4) + le(64, 2) + le(32, 2), 64, 32},
      {std::string("MM\0*\0\0\0\x08\0\x02", 10) +
           std::string("\x01\x00\x00\x03\0\0\0\x01\x00\x64\0\0", 12) +
           std::string("\x01\x01\x00\x04\0\0\0\x01\x00\x00\x00\x32", 12),
       100, 50},
  };
  for (const auto& c : cases) {
    auto size = sniff_image_size(c.head);
    ASSERT_TRUE(size) << testing::PrintToString(c.head);
    EXPECT_EQ(size->width, c.w);
    EXPECT_EQ(size->height, c.h);
  }
}

// Headers cut short, lying or of no known kind: no size, an aspect of 1.0,
// and never a read past what is there.
TEST(ImageSizeTest, TruncatedOrUnknownHeadersGiveNoSize) {
  const std::string png_sig = "\x89PNG\r\n\x1a\n";
  const std::string cases[] = {
      "",
      png_sig,
      png_sig + std::string(4, '\0') + "IHDR" + "\x00\x00",
      std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10),  // segment longer than the file
      std::string("\xFF\xD8\xFF\xE0\x00\x01", 6),       // length below its own 2 bytes
      std::string("\xFF\xD8\x00\x00", 4),               // no marker
      "GIF89a\x01",
      "BM1234",
      std::string("II*\0\xFF\xFF\xFF\x7F", 8),            // IFD far beyond the end
      std::string("MM\0*\0\0\0\x08\xFF\xFF", 10),         // more entries than bytes
      "RIFF\0\0\0\0WEBPVP8 ",
      std::string("\0\0\0\x18" "ftypheic" "ispe\0\0", 18),
      "plain text, not a picture",
  };
  for (const auto& head : cases) EXPECT_FALSE(sniff_image_size(head)) << testing::PrintToString(head);
  testsupport::TempDir tmp;
  testsupport::write_text(tmp.path() / "bad.png", png_sig);
  EXPECT_EQ(image_aspect(tmp.path() / "bad.png"), 1.0f);
  EXPECT_EQ(image_aspect(tmp.path() / "missing.png"), 1.0f);
}

TEST(ImageSizeTest, ZeroSidesGiveAnAspectOfOne) {
  testsupport::TempDir tmp;
  std::string gif = "GIF89a";
  gif += std::string("\x40\x00\x00\x00", 4);  // 64 x 0
  testsupport::write_text(tmp.path() / "z.gif", gif);
  EXPECT_EQ(image_aspect(tmp.path() / "z.gif"), 1.0f);
  gif = "GIF89a" + std::string("\x40\x00\x20\x00", 4);  // 64 x 32
  testsupport::write_text(tmp.path() / "w.gif", gif);
  EXPECT_EQ(image_aspect(tmp.path() / "w.gif"), 2.0f);
}

// A JPEG whose frame header comes after large metadata segments still reads.
TEST(ImageSizeTest, JpegFrameHeaderAfterLargeSegments) {
  std::string jpeg("\xFF\xD8", 2);
  for (int i = 0; i < 3; ++i) {
    jpeg += std::string("\xFF\xE1\xFF\xFF", 4);  // APP1 of 65,535 bytes
    jpeg += std::string(65533, 'e');
  }
  jpeg += std::string("\xFF\xC2\x00\x11\x08\x01\x2C\x02\x58", 9);  // progressive, 600 x 300
  jpeg += std::string(20, '\0');
  testsupport::TempDir tmp;
  testsupport::write_text(tmp.path() / "big.jpg", jpeg);
  auto size = read_image_size(tmp.path() / "big.jpg");
  ASSERT_TRUE(size);
  EXPECT_EQ(size->width, 600u);
  EXPECT_EQ(size->height, 300u);
}

}  // namespace
}  // namespace tv
