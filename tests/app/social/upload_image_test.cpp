/*
 * Checks how pictures are made ready for upload and how previews are built. Real PNG files are
 * padded to an exact byte size, so the upload limit can be tested one byte at a time. Preparing
 * returns either the source path itself or a JPEG in a folder of its own under the temporary
 * directory, which the fixture redirects so that outputs can be inspected and aged. Results are
 * judged by path, by the size and format that ImageMagick reports, and by the captured diagnostic
 * lines.
 */
#include "app/social/upload_image.h"

#include <sys/time.h>

#include <array>
#include <cstdint>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/process.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;

// 5 * 1024 * 1024 bytes. A file of exactly this size still passes.
constexpr std::uint64_t kLimit = 5'242'880;

// The checksum that PNG puts after each chunk, worked out bit by bit without a table.
std::uint32_t crc32(std::string_view bytes) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char b : bytes) {
    crc ^= b;
    // Subtracting the low bit from 0 gives a mask of all ones or all zeros, so the polynomial is
    // applied only when the bit shifted out was 1.
    for (int k = 0; k < 8; ++k) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// PNG stores its numbers with the highest byte first: 0x01020304 becomes the bytes 1, 2, 3, 4.
std::string be32(std::uint32_t v) {
  return {static_cast<char>(v >> 24), static_cast<char>(v >> 16), static_cast<char>(v >> 8),
          static_cast<char>(v)};
}

// A picture made with ffmpeg, then grown to exactly `size` bytes with one
// chunk before its end: a private one that decoders skip, or a comment,
// which a re-encoded JPEG keeps.
enum class Padding { Skipped, Comment };
// The requested size must have room for the plain picture plus the chunk's overhead, since the
// filler makes up the difference.
fs::path make_png(const fs::path& out, int width, int height, std::uint64_t size,
                  Padding padding = Padding::Skipped) {
  testsupport::TempDir scratch;
  testsupport::make_test_image(scratch.path() / "p.png", width, height);
  std::string png = testsupport::read_text(scratch.path() / "p.png");
  // The lower-case first letter marks a chunk as one that decoders may skip; tEXt is the standard
  // text chunk.
  const std::string type = padding == Padding::Skipped ? "zzPd" : "tEXt";
  // The length is given because the keyword ends in a zero byte, where a plain literal would stop:
  // 7 letters and the zero make 8.
  const std::string prefix = padding == Padding::Skipped ? "" : std::string("comment\0", 8);
  // Length, type and checksum take 4 bytes each, so the overhead is 12, or 20 with the keyword.
  const std::uint64_t overhead = 12 + prefix.size();
  EXPECT_GE(size, png.size() + overhead);
  const std::string data = prefix + std::string(size - png.size() - overhead, 'x');
  // The length counts the data alone, while the checksum covers type and data.
  const std::string chunk = be32(static_cast<std::uint32_t>(data.size())) + type + data +
                            be32(crc32(type + data));
  // The closing IEND chunk has no data and so is exactly 12 bytes long.
  png.insert(png.size() - 12, chunk);  // before IEND
  testsupport::write_text(out, png);
  EXPECT_EQ(fs::file_size(out), size);
  return out;
}

std::string dimensions(const fs::path& image) {
  base::RunOptions run;
  // The [0] asks for the first frame only, so the answer is a single line.
  run.argv = {"identify", "-format", "%m %wx%h", image.string() + "[0]"};
  auto done = base::run(run);
  return done && done->success() ? done->out : "unreadable";
}

// Sets both access and modification time, counted back from the process clock; 0 days means now.
void age_by_days(const fs::path& p, int days) {
  const std::int64_t then = base::clock().now_unix_secs() - days * 24 * 3600;
  struct timeval times[2] = {{then, 0}, {then, 0}};
  ASSERT_EQ(utimes(p.c_str(), times), 0);
}

class UploadImage : public ::testing::Test {
 protected:
  // The old value is read before the body overwrites it. An empty TMPDIR is treated like a missing
  // one on the way back.
  UploadImage() : old_tmp_(std::getenv("TMPDIR") ? std::getenv("TMPDIR") : "") {
    setenv("TMPDIR", tmp_.path().c_str(), 1);
  }
  ~UploadImage() override {
    if (old_tmp_.empty())
      unsetenv("TMPDIR");
    else
      setenv("TMPDIR", old_tmp_.c_str(), 1);
  }
  fs::path outputs() const { return tmp_.path() / "tessarvolde-x-upload"; }
  fs::path src(const std::string& name) const { return dir_.path() / name; }

  testsupport::TempDir dir_;
  testsupport::TempDir tmp_;
  std::string old_tmp_;
};

TEST_F(UploadImage, OnlyFilesOverTheLimitAreReEncoded) {
  testsupport::DiagCapture diag;
  const fs::path at_limit = make_png(src("at.png"), 320, 240, kLimit);
  // The unchanged path means that no copy was made.
  EXPECT_EQ(tv::prepare_x_upload_image(at_limit), at_limit);

  const fs::path over = make_png(src("Over.PNG"), 320, 240, kLimit + 1);
  const fs::path out = tv::prepare_x_upload_image(over);
  EXPECT_EQ(out.filename(), "Over.jpg");
  // Each output sits in a folder of its own, one level below the shared one.
  EXPECT_EQ(out.parent_path().parent_path(), outputs());
  EXPECT_EQ(dimensions(out), "JPEG 320x240");
  // A single line, so the picture at the limit logged nothing. The 2048 is an upper bound on the
  // sides: this picture is smaller and is not enlarged.
  EXPECT_EQ(diag.lines(), std::vector<std::string>{"[x-upload] downscaled " + over.string() +
                                                   " (5 MB) → " + out.string() + " (0 MB, -Z 2048)"});
}

TEST_F(UploadImage, LeavesOtherKindsAndUnreadablePicturesAsTheyAre) {
  const std::string big(kLimit + 10, 'x');
  // All are over the limit, so size alone does not start a conversion. ".png" is a bare file name
  // without an extension, and "broken.png" has the right one but cannot be decoded.
  for (const char* name : {"scan.pdf", "movie.mp4", "noext", ".png", "broken.png"}) {
    testsupport::write_text(src(name), big);
    EXPECT_EQ(tv::prepare_x_upload_image(src(name)), src(name)) << name;
  }
  EXPECT_EQ(tv::prepare_x_upload_image(src("missing.png")), src("missing.png"));
}

TEST_F(UploadImage, HeicIsConvertedWhateverItsSize) {
  testsupport::DiagCapture diag;
  testsupport::make_test_image(src("shot.jpg"), 640, 480);
  base::RunOptions enc;
  enc.argv = {"heif-enc", "-q", "50", src("shot.jpg").string(), "-o", src("Holiday.HEIC").string()};
  auto made = base::run(enc);
  ASSERT_TRUE(made && made->success());
  // Makes sure that the size cannot be the reason for the conversion below.
  ASSERT_LT(fs::file_size(src("Holiday.HEIC")), kLimit);

  const fs::path out = tv::prepare_x_upload_image(src("Holiday.HEIC"));
  EXPECT_EQ(out.filename(), "Holiday.jpg");
  EXPECT_EQ(dimensions(out), "JPEG 640x480");
  ASSERT_EQ(diag.lines().size(), 1u);
  // The byte counts depend on the encoder, so only the end of the line is fixed.
  EXPECT_TRUE(diag.lines()[0].ends_with("-Z 2048)")) << diag.lines()[0];
}

TEST_F(UploadImage, APictureTooBigAtEverySizeGivesItsOwnLastOutput) {
  testsupport::DiagCapture diag;
  // The comment survives every re-encoding and alone keeps each JPEG above the limit.
  const fs::path heavy = make_png(src("heavy.png"), 320, 240, kLimit + 500'000, Padding::Comment);
  const fs::path out = tv::prepare_x_upload_image(heavy);
  ASSERT_NE(out, heavy);
  // Still too big, yet the last JPEG is returned instead of the source, and no line claims that it
  // was downscaled.
  EXPECT_GT(fs::file_size(out), kLimit);
  EXPECT_EQ(dimensions(out), "JPEG 320x240");
  EXPECT_TRUE(diag.lines().empty());
}

TEST_F(UploadImage, NamesAreNeverReadAsPatternsOrShared) {
  // ImageMagick would read every match of a glob, and "[...]" as a frame list.
  make_png(src("ab.png"), 100, 100, kLimit + 1);
  make_png(src("ac.png"), 120, 100, kLimit + 1);
  // Taken as a pattern, this name would also match the two files above. Each has its own
  // dimensions, so the result shows which one was read.
  const fs::path star = make_png(src("a*.png"), 300, 200, kLimit + 1);
  EXPECT_EQ(dimensions(tv::prepare_x_upload_image(star)), "JPEG 300x200");
  const fs::path frame = make_png(src("b[1].png"), 200, 150, kLimit + 1);
  EXPECT_EQ(dimensions(tv::prepare_x_upload_image(frame)), "JPEG 200x150");

  // Two sources with one stem each keep their own output.
  fs::create_directories(src("one"));
  fs::create_directories(src("two"));
  const fs::path first = tv::prepare_x_upload_image(make_png(src("one/pic.png"), 160, 90, kLimit + 1));
  // Both outputs are called pic.jpg. The first is measured only after the second was made, so an
  // overwrite would show as swapped sides.
  const fs::path second = tv::prepare_x_upload_image(make_png(src("two/pic.png"), 90, 160, kLimit + 1));
  EXPECT_NE(first, second);
  EXPECT_EQ(dimensions(first), "JPEG 160x90");
  EXPECT_EQ(dimensions(second), "JPEG 90x160");
}

TEST_F(UploadImage, EachPreparationClearsOutputsOlderThanADay) {
  fs::create_directories(outputs() / "prep-old");
  testsupport::write_text(outputs() / "prep-old" / "x.jpg", "old");
  // Aged after the file was written into it, because adding a file renews the folder's
  // modification time.
  age_by_days(outputs() / "prep-old", 2);
  fs::create_directories(outputs() / "prep-recent");
  age_by_days(outputs() / "prep-recent", 0);
  // Older than a day as well, but not one of the preparation folders, so its age must not be
  // enough to remove it.
  testsupport::write_text(outputs() / "not-ours.txt", "kept");
  age_by_days(outputs() / "not-ours.txt", 3);

  // Preparing does the clearing itself and must leave its own new output in place.
  const fs::path out = tv::prepare_x_upload_image(make_png(src("p.png"), 64, 64, kLimit + 1));
  EXPECT_TRUE(fs::exists(out));
  EXPECT_FALSE(fs::exists(outputs() / "prep-old"));
  EXPECT_TRUE(fs::exists(outputs() / "prep-recent"));
  EXPECT_TRUE(fs::exists(outputs() / "not-ours.txt"));
}

TEST_F(UploadImage, PreviewsStopAtFourMillionBytes) {
  // Exactly at the limit, which is inclusive. The bytes are no real picture: the type comes from
  // the extension, in any case of letters, and the content is only encoded.
  const std::string bytes(4'000'000, '\x89');
  testsupport::write_text(src("logo.PNG"), bytes);
  auto url = tv::image_preview_data_url(src("logo.PNG"));
  ASSERT_TRUE(url.ok());
  const std::string prefix = "data:image/png;base64,";
  ASSERT_TRUE(url->starts_with(prefix));
  EXPECT_EQ(base::base64_decode(url->substr(prefix.size())), bytes);

  testsupport::write_text(src("big.png"), bytes + "x");
  // One byte more gives an empty text as a success, not an error.
  EXPECT_EQ(tv::image_preview_data_url(src("big.png")).value(), "");

  struct Case {
    const char* name;
    const char* start;
  } cases[] = {{"noext", "data:image/jpeg;base64,"}, {"a.GIF", "data:image/gif;base64,"},
               {"a.webp", "data:image/webp;base64,"}, {"a.heic", "data:image/jpeg;base64,"}};
  for (const auto& c : cases) {
    testsupport::write_text(src(c.name), "abc");
    EXPECT_EQ(tv::image_preview_data_url(src(c.name)).value(), std::string(c.start) + "YWJj") << c.name;
  }
  // A missing file is an error here, whereas preparing one for upload just returns its path.
  auto missing = tv::image_preview_data_url(src("missing.png"));
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().message(), "read image for preview");
}

}  // namespace
