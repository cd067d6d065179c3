/*
 * Tables of paths pin the text rules that decide what sync may carry, what counts as media and
 * what may be joined to a workspace folder. The answers are independent: "a//b.json" is syncable,
 * yet "a//b" is not a safe path, so one check cannot stand in for another.
 */
#include "app/sync/relpaths.h"

#include <gtest/gtest.h>

#include <string>

namespace tv {
namespace {

// The endings of unfinished downloads are matched by exact case, so "v.PART" is synced; the media
// endings below ignore case.
TEST(Relpaths, SyncableSkipsHiddenPartsAndUnfinishedDownloads) {
  const struct {
    std::string_view relpath;
    bool syncable;
  } cases[] = {
      {"clips/x/.DS_Store", false},
      {".hidden/a.mp4", false},
      {"original-videos/v/.v.mp4.sync-1a2b.tmp", false},
      {"original-videos/v/v.mp4.part", false},
      {"original-videos/v/v.mp4.ytdl", false},
      {"original-videos/v/v.PART", true},
      {"audios/a.m4a", true},
      {"a//b.json", true},
  };
  for (const auto& c : cases) EXPECT_EQ(is_syncable_relpath(c.relpath), c.syncable) << c.relpath;
}

// A name without a dot counts as its own ending, so "mkv" and "images/png" are media. Full images
// lie directly in images/ and do not end in "-small.webp".
TEST(Relpaths, MediaIsVideosAnywhereAndFullImagesOnly) {
  const struct {
    std::string_view relpath;
    bool media;
    bool full_image;
  } cases[] = {
      {"original-videos/v/v.MOV", true, false},
      {"clips/c/export.mp4", true, false},
      {"images/photo.HEIC", true, true},
      {"images/photo-small.webp", false, false},
      {"images/sub/photo.png", false, false},
      {"images/", false, false},
      {"images/png", true, true},
      {"audios/a.m4a", false, false},
      {"original-videos/v/metadata/info.json", false, false},
      {"mkv", true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(is_media_relpath(c.relpath), c.media) << c.relpath;
    EXPECT_EQ(is_full_image(c.relpath), c.full_image) << c.relpath;
  }
}

TEST(Relpaths, OnlyPathsThatStayInsideTheWorkspaceAreSafe) {
  const struct {
    // An owning string, built with its length for the last case, so that the zero byte in the
    // middle is kept.
    std::string relpath;
    bool safe;
  } cases[] = {
      {"original-videos/v/v.mp4", true},
      {"a", true},
      {"..a/b..", true},
      {"", false},
      {"/etc/passwd", false},
      {"../x", false},
      {"a/../../x", false},
      {"a/./b", false},
      {".", false},
      {"a//b", false},
      {"a/", false},
      {"a\\..\\b", false},
      {std::string("a\0b", 3), false},
  };
  const std::filesystem::path base = "/ws/one";
  for (const auto& c : cases) {
    EXPECT_EQ(is_safe_relpath(c.relpath), c.safe) << c.relpath;
    auto joined = join_relpath(base, c.relpath);
    EXPECT_EQ(joined.has_value(), c.safe) << c.relpath;
    if (joined) {
      EXPECT_EQ(joined->lexically_normal().string().rfind("/ws/one/", 0), 0u);
    }
  }
}

}  // namespace
}  // namespace tv
