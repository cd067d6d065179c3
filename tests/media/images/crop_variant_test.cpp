// Crop variants with the real ImageMagick on pictures made here: the crop
// box for each shape, the variant's name and number, its sidecar, and a
// camera JPEG whose EXIF turns it upright before it is cut.

#include "media/images/crop_variant.h"

#include <gtest/gtest.h>

#include <fstream>
#include <thread>

#include "base/process.h"
#include "media/images/image_files.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::TempDir;

// Returns a reference into the shape table. An unknown value throws, so a typo in a test cannot
// pick a wrong shape.
const CropShape& shape(std::string_view value) {
  for (const CropShape& s : kCropShapes)
    if (s.value == value) return s;
  throw std::runtime_error("no shape");
}

// The extra arguments go between the canvas and the output path, where convert applies them before
// writing; the extension of the output selects the format. A failed ASSERT leaves just this
// helper, and the calling test runs on.
void make_picture(const fs::path& out, int width, int height, std::vector<std::string> extra = {}) {
  base::RunOptions run;
  run.argv = {"convert", "-size", std::to_string(width) + "x" + std::to_string(height), "xc:steelblue"};
  for (auto& e : extra) run.argv.push_back(e);
  run.argv.push_back(out.string());
  auto done = base::run(run);
  ASSERT_TRUE(done && done->success()) << (done ? done->err : "convert did not start");
}

// ImageMagick writes no EXIF of its own: the camera's "rotate 90° clockwise"
// tag goes in by hand, as an APP1 segment right after the start marker.
void add_exif_orientation_6(const fs::path& jpeg) {
  // The inner scope closes the reading stream before the same file is truncated and written below.
  std::string bytes;
  {
    std::ifstream in(jpeg, std::ios::binary);
    bytes.assign(std::istreambuf_iterator<char>(in), {});
  }
  // The literal is cut into pieces because a hex escape swallows every hex digit after it: joined
  // up, the E of Exif would be taken as part of the escape before it.
  static const char kApp1[] =
      "\xff\xe1\x00\x22" "Exif\x00\x00" "II\x2a\x00\x08\x00\x00\x00" "\x01\x00"
      "\x12\x01\x03\x00\x01\x00\x00\x00\x06\x00\x00\x00" "\x00\x00\x00\x00";
  // Offset 2 is just behind the two-byte start marker. The segment contains NULs, so its length
  // comes from sizeof, less one for the literal's terminator.
  bytes.insert(2, std::string(kApp1, sizeof kApp1 - 1));
  std::ofstream(jpeg, std::ios::binary | std::ios::trunc) << bytes;
}

// Measures the picture as a viewer would show it: [0] takes the first frame, -auto-orient applies
// the EXIF turn, and info: prints the size without writing a picture. On failure it returns a word
// that equals no size, so the comparison in the test fails.
std::string shown_size(const fs::path& file) {
  base::RunOptions run;
  run.argv = {"convert", file.string() + "[0]", "-auto-orient", "-format", "%wx%h", "info:"};
  auto done = base::run(run);
  return done && done->success() ? done->out : "unreadable";
}

// The box is the largest of its shape that fits, with fractions dropped. For 3000x2000 at 16x9 the
// full width needs 3000 * 9 / 16 = 1687.5 rows, giving 1687. A side does not fall below 1, as the
// 1x1 picture shows, and the largest 32-bit width must still work.
TEST(CropVariant, CropBoxForEachShape) {
  struct Case {
    std::uint32_t w, h;
    const char* shape;
    CropSize box;
  };
  const Case cases[] = {
      {3000, 2000, "1x1", {2000, 2000}},   {3000, 2000, "9x16", {1125, 2000}}, {3000, 2000, "4x5", {1600, 2000}},
      {3000, 2000, "16x9", {3000, 1687}},  {1080, 1920, "9x16", {1080, 1920}}, {1080, 1920, "16x9", {1080, 607}},
      {1, 1, "16x9", {1, 1}},              {4294967295u, 10, "1x1", {10, 10}},
  };
  for (const Case& c : cases) EXPECT_EQ(crop_size(c.w, c.h, shape(c.shape)), c.box) << c.w << "x" << c.h << " " << c.shape;
}

// One ending of __v and digits is removed, even when the digits are missing. Other letters after
// __v keep the name whole, a__v1__v2 loses just its last ending, and a name that is nothing but
// the ending becomes empty.
TEST(CropVariant, VariantBase) {
  struct Case {
    const char* stem;
    const char* base;
  };
  const Case cases[] = {{"beach", "beach"}, {"beach__v1", "beach"}, {"beach__v12", "beach"}, {"beach__v", "beach"},
                        {"beach__vx", "beach__vx"}, {"a__v1__v2", "a__v1"}, {"__v3", ""}};
  for (const Case& c : cases) EXPECT_EQ(variant_base(c.stem), c.base) << c.stem;
}

TEST(CropVariant, VariantsNumberUpBesideTheSourceWithTheirSidecar) {
  TempDir dir;
  const fs::path source = dir.path() / "beach.png";
  make_picture(source, 3000, 2000);
  ImageMeta meta;
  meta.title = "Beach";
  meta.description = "sand";
  meta.tags = {"summer"};
  ASSERT_TRUE(write_image_meta(source, meta).ok());

  auto first = crop_image_variant(source, shape("4x5"));
  ASSERT_TRUE(first.ok()) << first.error().chain();
  EXPECT_EQ(first.value().path, dir.path() / "beach__v1.png");
  EXPECT_EQ(shown_size(first.value().path), "1600x2000");
  EXPECT_TRUE(first.value().preview.starts_with("data:image/png;base64,"));
  const ImageMeta written = read_image_meta(first.value().path);
  // The shape's label is appended to the title and the tags are carried over, while the extension
  // and byte count describe the new file and not the source.
  EXPECT_EQ(written.title, "Beach (Portrait (4:5))");
  EXPECT_EQ(written.tags, meta.tags);
  EXPECT_EQ(written.orig_ext, "png");
  EXPECT_EQ(written.orig_bytes, fs::file_size(first.value().path));
  EXPECT_TRUE(image_thumb_path(first.value().path) && fs::exists(*image_thumb_path(first.value().path)));

  // Cropping the variant makes a sibling; the source is untouched.
  auto second = crop_image_variant(first.value().path, shape("1x1"));
  ASSERT_TRUE(second.ok()) << second.error().chain();
  // The number is counted from the base name beach, so a cut of beach__v1 becomes beach__v2 and
  // not beach__v1__v1. It is cut from the 1600x2000 variant, hence 1600x1600.
  EXPECT_EQ(second.value().path, dir.path() / "beach__v2.png");
  EXPECT_EQ(shown_size(second.value().path), "1600x1600");
  EXPECT_EQ(shown_size(source), "3000x2000");
}

TEST(CropVariant, TallPictureAndTwoCropsAtOnce) {
  TempDir dir;
  const fs::path source = dir.path() / "Tall Shot.JPG";
  make_picture(source, 1080, 1920);
  // Both results start as errors, so a crop that did not run cannot pass for a success. The thread
  // writes b alone, and b is read after the join.
  base::Result<CropVariant> a = base::Error("not run"), b = base::Error("not run");
  std::thread other([&] { b = crop_image_variant(source, shape("16x9")); });
  a = crop_image_variant(source, shape("16x9"));
  other.join();
  ASSERT_TRUE(a.ok() && b.ok());
  // Both crops want the same next number at the same moment; each must still get a file of its
  // own.
  EXPECT_NE(a.value().path, b.value().path);
  for (const auto* r : {&a, &b}) {
    EXPECT_EQ(shown_size(r->value().path), "1080x607");
    EXPECT_EQ(r->value().path.extension(), ".JPG");
  }
  // No sidecar beside the source: none beside the variants either.
  EXPECT_FALSE(fs::exists(*asset_sidecar_path(a.value().path)));
}

TEST(CropVariant, CameraOrientationIsAppliedBeforeTheCut) {
  TempDir dir;
  const fs::path source = dir.path() / "camera.jpg";
  make_picture(source, 4032, 3024);
  add_exif_orientation_6(source);
  // Makes sure the inserted tag is honoured before the crop relies on it: the stored 4032x3024
  // must show as 3024x4032.
  ASSERT_EQ(shown_size(source), "3024x4032");
  auto cropped = crop_image_variant(source, shape("4x5"));
  ASSERT_TRUE(cropped.ok()) << cropped.error().chain();
  // The upright width of 3024 allows 3024 * 5 / 4 = 3780 rows. Cutting before the turn would give
  // another size.
  EXPECT_EQ(shown_size(cropped.value().path), "3024x3780");
}

TEST(CropVariant, HostileInputLeavesTheImageAlone) {
  TempDir dir;
  const fs::path fake = dir.path() / "not really.png";
  { std::ofstream(fake) << "plain text"; }
  auto result = crop_image_variant(fake, shape("1x1"));
  ASSERT_FALSE(result.ok());
  EXPECT_TRUE(result.error().message().starts_with("could not read image size")) << result.error().message();
  EXPECT_FALSE(fs::exists(dir.path() / "not really__v1.png"));
  // No such file exists, yet the complaint is about the type, so the extension is checked before
  // the file is read.
  EXPECT_EQ(crop_image_variant(dir.path() / "noext", shape("1x1")).error().message(), "unsupported image type");
  // Glob characters in a name are not expanded.
  const fs::path star = dir.path() / "a*.png";
  // As a pattern, a*.png would match this file too. The file really named a*.png is a copy of the
  // 20x10 picture, so its square cut is 10x10.
  make_picture(dir.path() / "ab.png", 10, 10);
  make_picture(dir.path() / "wide.png", 20, 10);
  fs::copy_file(dir.path() / "wide.png", star);
  auto starred = crop_image_variant(star, shape("1x1"));
  ASSERT_TRUE(starred.ok()) << starred.error().chain();
  EXPECT_EQ(shown_size(starred.value().path), "10x10");
  EXPECT_EQ(starred.value().path.filename(), "a*__v1.png");
}

}  // namespace
}  // namespace tv
