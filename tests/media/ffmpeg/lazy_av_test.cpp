#include "media/ffmpeg/lazy_av.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace tv
