#include "media/ffmpeg/lazy_av.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace tv {
namespace {

TEST(LazyAvTest, AMissingLibraryIsAnErrorNamingIt) {
  auto opened = open_ffmpeg_libraries({"libtessarvolde-absent-codec.so.1"});
  ASSERT_FALSE(opened.ok());
  EXPECT_EQ(opened.error().message().rfind(
                "FFmpeg library libtessarvolde-absent-codec.so.1 could not be loaded: ", 0),
            0u)
      << opened.error().message();
}

TEST(LazyAvTest, TheProcessLibrariesLoad) {
  auto loaded = load_ffmpeg();
  EXPECT_TRUE(loaded.ok()) << loaded.error().chain();
}

// An import's analysis runs on a thread of its own and may reach FFmpeg while
// the process exits. The handler is registered before the libraries are
// first loaded, so it runs after everything made by that first load would
// have been destroyed.
TEST(LazyAvTest, LoadingStillAnswersWhileTheProcessExits) {
  // A fresh process, whatever an earlier test loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        std::atexit([] { std::_Exit(load_ffmpeg().ok() ? 7 : 8); });
        (void)load_ffmpeg();
        std::exit(0);
      },
      ::testing::ExitedWithCode(7), "");
}

}  // namespace
}  // namespace tv
