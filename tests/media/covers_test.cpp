/*
 * Runs the cover functions on videos placed in a temporary home and checks three things: the
 * picture left beside the video, the error returned, and the ffmpeg runs made on the way. A
 * recording script takes ffmpeg's place through an environment variable. It either hands over to
 * the real program or fakes one kind of failure, so a test first picks the script's behaviour,
 * then extracts or imports, then reads the recorded runs. The tests of path names, of picture
 * detection and of seek times start no ffmpeg.
 */
#include "media/covers.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "media/analysis/still_frame.h"
#include "media/analysis/video_probe.h"
#include "media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::read_text;
using testsupport::write_text;

// Enough of a WebP and a JPEG header to count as a picture of its kind.
const std::string kWebpBytes = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);
// The j is no hex digit, so it ends the \xE0 escape and the text can follow directly. The WebP
// bytes above contain NULs and so need their length, 16, given explicitly.
const std::string kJpegBytes = "\xFF\xD8\xFF\xE0junk";

// Every ffmpeg run of the code under test goes through a recording fake;
// `body` decides what it does (by default it runs the real ffmpeg).
class CoversTest : public ::testing::Test {
 protected:
  // The default script uses exec with "$@", so the real ffmpeg gets the arguments unchanged and
  // its exit status becomes the script's own.
  void use_ffmpeg(const std::string& body = "") {
    tools_.add_script("ffmpeg", body.empty() ? "exec '" + media_fixtures::real_ffmpeg() + "' \"$@\""
                                             : body);
  }
  // Gives the recorded runs in the order they were made. Each list starts with the first argument,
  // not with the program's name.
  std::vector<std::vector<std::string>> ffmpeg_calls() const {
    std::vector<std::vector<std::string>> out;
    for (auto& c : tools_.calls("ffmpeg")) out.push_back(c.argv);
    return out;
  }
  // Returns the argument after the first -ss, or nullopt for a run that does not seek. It relies
  // on -ss being followed by a value.
  static std::optional<std::string> seek_of(const std::vector<std::string>& argv) {
    auto it = std::find(argv.begin(), argv.end(), "-ss");
    if (it == argv.end()) return std::nullopt;
    return *(it + 1);
  }
  static bool has(const std::vector<std::string>& argv, const std::string& arg) {
    return std::find(argv.begin(), argv.end(), arg) != argv.end();
  }
  // Files in `dir` other than the listed ones: temporaries left behind.
  static std::vector<std::string> names_in(const fs::path& dir) {
    std::vector<std::string> names;
    for (auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename());
    // directory_iterator promises no order, so the names are sorted before they are compared with
    // a literal list.
    std::sort(names.begin(), names.end());
    return names;
  }

  testsupport::TempHome home_;
  testsupport::FakeTools tools_;
  // Must stay below tools_, whose path its initializer reads; members are built in the order of
  // declaration.
  media_fixtures::ScopedEnv ffmpeg_env_{"TESSARVOLDE_FFMPEG", tools_.path_of("ffmpeg").string()};
};

TEST_F(CoversTest, ALongVideoGetsTheFrameAtTenSecondsAsA480PixelWebp) {
  use_ffmpeg();
  const fs::path video = media_fixtures::copy("v12.mp4", home_.path() / "v/abc.mp4");
  ASSERT_TRUE(extract_video_cover(video, video_cover_path(video)).ok());

  const fs::path cover = home_.path() / "v/abc-cover.webp";
  EXPECT_EQ(cover_existing_for(video), cover);
  auto calls = ffmpeg_calls();
  ASSERT_EQ(calls.size(), 1u);
  std::vector<std::string> expected = {
      "-hide_banner", "-loglevel", "error", "-ss",  "10", "-i", video.string(), "-frames:v", "1",
      "-vf", "scale=-2:480", "-c:v", "libwebp", "-quality", "80", "-an", "-sn", "-dn", "-y"};
  // The one argument beyond the list is the output path. It is left out of the comparison, while
  // the size check still catches any other addition.
  ASSERT_EQ(calls[0].size(), expected.size() + 1);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), calls[0].begin()));
  // ffmpeg's libraries treat a still picture as a video stream of one frame, so the video probe
  // can measure the cover too. The filter scale=-2:480 fixes the height and derives an even width
  // from the aspect ratio, here 640.
  auto size = probe_video_stream(cover);
  ASSERT_TRUE(size.ok()) << size.error().chain();
  EXPECT_EQ(size->height, 480u);
  EXPECT_EQ(size->width, 640u);
  EXPECT_EQ(names_in(home_.path() / "v"), (std::vector<std::string>{"abc-cover.webp", "abc.mp4"}));
}

TEST_F(CoversTest, AShortVideoFallsBackToHalfASecond) {
  use_ffmpeg();
  const fs::path video = media_fixtures::copy("v3.mp4", home_.path() / "v/a.b.mp4");
  ASSERT_TRUE(extract_video_cover(video, video_cover_path(video)).ok());
  EXPECT_EQ(cover_existing_for(video), home_.path() / "v/a.b-cover.webp");
  std::vector<std::optional<std::string>> seeks;
  for (auto& c : ffmpeg_calls()) seeks.push_back(seek_of(c));
  EXPECT_EQ(seeks, (std::vector<std::optional<std::string>>{"10", "0.5"}));
}

TEST_F(CoversTest, WithoutAWebpEncoderTheCoverIsAJpeg) {
  // The spaces around $* and libwebp make the pattern match a whole argument. Runs asking for that
  // encoder fail, and the others reach the real ffmpeg.
  use_ffmpeg("case \" $* \" in *' libwebp '*) exit 1;; esac\nexec '" +
             media_fixtures::real_ffmpeg() + "' \"$@\"");
  const fs::path video = media_fixtures::copy("v12.mp4", home_.path() / "v/abc.mp4");
  ASSERT_TRUE(extract_video_cover(video, video_cover_path(video)).ok());

  const fs::path jpg = home_.path() / "v/abc-cover.jpg";
  EXPECT_EQ(cover_existing_for(video), jpg);
  EXPECT_EQ(sniff_still_image(jpg), StillImageKind::Jpeg);
  auto calls = ffmpeg_calls();
  // Three libwebp runs fail first, the last of them without a seek. The fourth starts over at 10
  // seconds with mjpeg and succeeds.
  ASSERT_EQ(calls.size(), 4u);
  EXPECT_EQ(seek_of(calls[2]), std::nullopt);
  EXPECT_EQ(seek_of(calls[3]), "10");
  EXPECT_TRUE(has(calls[3], "mjpeg") && has(calls[3], "-q:v") && has(calls[3], "3"));
}

// In the script, a for loop without a list walks the arguments, which leaves the last one, the
// output path, in the variable.
TEST_F(CoversTest, JunkLeftBySuccessfulRunsNeverReplacesTheCover) {
  // ffmpeg "succeeds" but writes eight bytes that are no picture (as after a
  // seek past the end).
  use_ffmpeg("for last; do :; done\nprintf 'junkjunk' > \"$last\"\nexit 0");
  const fs::path video = home_.path() / "v/abc.mp4";
  write_text(video, "video");
  const fs::path cover = video_cover_path(video);
  write_text(cover, kWebpBytes);

  auto made = extract_video_cover(video, cover);
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().chain(), "ffmpeg cover extract failed (tried libwebp + mjpeg)");
  // Two encoders with three attempts each make six runs. Exit status 0 is not enough to end the
  // search: the output must also be recognised as a picture.
  EXPECT_EQ(ffmpeg_calls().size(), 6u);
  EXPECT_EQ(read_text(cover), kWebpBytes);
  EXPECT_EQ(cover_existing_for(video), cover);
  EXPECT_EQ(names_in(home_.path() / "v"), (std::vector<std::string>{"abc-cover.webp", "abc.mp4"}));

  auto at = extract_cover_at_time(video, cover, 2.0, false);
  ASSERT_FALSE(at.ok());
  EXPECT_EQ(at.error().message(), "ffmpeg cover-at extract failed");
  EXPECT_EQ(read_text(cover), kWebpBytes);
}

TEST_F(CoversTest, AMissingFfmpegEndsTheExtractionAtOnce) {
  // Overrides the fixture's setting for this test with a path where no program exists. The error
  // then speaks of launching and not of the encoders tried, which sets this case apart from runs
  // that start and fail.
  media_fixtures::ScopedEnv missing("TESSARVOLDE_FFMPEG", (home_.path() / "no-ffmpeg").string());
  const fs::path video = home_.path() / "v/abc.mp4";
  write_text(video, "video");
  auto made = extract_video_cover(video, video_cover_path(video));
  ASSERT_FALSE(made.ok());
  EXPECT_EQ(made.error().message(), "could not launch ffmpeg");
  auto imported = import_cover_image(video, video_cover_path(video));
  ASSERT_FALSE(imported.ok());
  EXPECT_EQ(imported.error().message(), "could not launch ffmpeg");
}

// The last argument asks for the default cover: with true the 7.25 is ignored and the seek is the
// plain "10". With false the time is used, written with six decimals, and -1.5 becomes zero.
TEST_F(CoversTest, TheCoverAtATimeClampsNegativeTimesAndResetRunsTheDefault) {
  use_ffmpeg();
  const fs::path video = media_fixtures::copy("v12.mp4", home_.path() / "v/abc.mp4");
  const fs::path cover = video_cover_path(video);
  ASSERT_TRUE(extract_cover_at_time(video, cover, -1.5, false).ok());
  ASSERT_TRUE(extract_cover_at_time(video, cover, 7.25, true).ok());
  ASSERT_TRUE(extract_cover_at_time(video, cover, 2.5, false).ok());
  auto calls = ffmpeg_calls();
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(seek_of(calls[0]), "0.000000");
  EXPECT_EQ(seek_of(calls[1]), "10");
  EXPECT_EQ(seek_of(calls[2]), "2.500000");
  EXPECT_EQ(sniff_still_image(cover), StillImageKind::Webp);
}

// The picture is scaled up to the cover's height as well: 200x100 becomes 960x480.
TEST_F(CoversTest, AnImportedPictureBecomesTheCover) {
  use_ffmpeg();
  const fs::path picture = testsupport::make_test_image(home_.path() / "pick.png", 200, 100);
  const fs::path cover = home_.path() / "v/abc-cover.webp";
  ASSERT_TRUE(import_cover_image(picture, cover).ok());
  auto size = probe_video_stream(cover);
  ASSERT_TRUE(size.ok()) << size.error().chain();
  EXPECT_EQ(size->height, 480u);
  EXPECT_EQ(size->width, 960u);

  // Here ffmpeg starts but cannot read its input, so the message differs from the one for a
  // program that cannot be launched.
  auto bad = import_cover_image(home_.path() / "missing.png", cover);
  ASSERT_FALSE(bad.ok());
  EXPECT_EQ(bad.error().message(), "ffmpeg cover import failed");
}

TEST(CoverPathsTest, NamesFollowTheVideoStem) {
  EXPECT_EQ(video_cover_path("/w/v/a.b.mp4"), "/w/v/a.b-cover.webp");
  EXPECT_EQ(video_cover_path("clip.mp4"), "clip-cover.webp");
  // A path ending in a slash has an empty stem, so only the suffix remains as the name.
  EXPECT_EQ(video_cover_path("/w/v/"), "/w/v/-cover.webp");
}

// The WebP wins when both files are good. An empty WebP is passed over for the JPEG, and bytes of
// one kind under the other's name do not count.
TEST(CoverPathsTest, OnlyAPictureOfItsKindCounts) {
  testsupport::TempDir dir;
  const fs::path video = dir.path() / "abc.mp4";
  const fs::path webp = dir.path() / "abc-cover.webp", jpg = dir.path() / "abc-cover.jpg";
  struct Case {
    std::optional<std::string> webp, jpg;
    std::optional<fs::path> expected;
  } cases[] = {
      {std::nullopt, std::nullopt, std::nullopt},
      {kWebpBytes, kJpegBytes, webp},
      {"", kJpegBytes, jpg},
      {"junkjunk", std::nullopt, std::nullopt},
      {kJpegBytes, std::nullopt, std::nullopt},  // a JPEG under the WebP name
      {std::nullopt, kWebpBytes, std::nullopt},
  };
  for (const auto& c : cases) {
    // Both files go first, so that no case sees those of the one before. After that nullopt means
    // no file, while an empty string writes an empty one.
    fs::remove(webp);
    fs::remove(jpg);
    if (c.webp) write_text(webp, *c.webp);
    if (c.jpg) write_text(jpg, *c.jpg);
    EXPECT_EQ(cover_existing_for(video), c.expected)
        << (c.webp ? *c.webp : "-") << " / " << (c.jpg ? *c.jpg : "-");
  }
}

TEST(StillFrameTest, SeekTimesAreClampedAndHaveSixDecimals) {
  EXPECT_EQ(seek_text(12.5), "12.500000");
  EXPECT_EQ(seek_text(12.345), "12.345000");  // not 12.344999 from the binary value
  EXPECT_EQ(seek_text(-3.2), "0.000000");
  EXPECT_EQ(seek_text(0), "0.000000");
  // NaN compares false with everything, so a bare test for less than zero would not catch it.
  EXPECT_EQ(seek_text(std::nan("")), "0.000000");
  EXPECT_EQ(seek_text(1.0000004), "1.000000");
}

}  // namespace
}  // namespace tv
