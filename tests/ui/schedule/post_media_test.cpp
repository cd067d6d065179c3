// What a queued post's card shows, decided over fixture clip folders of a
// real workspace: images first, then the newest local export of the clip
// (named by the post or found by its storage key), the stored video, the
// clip's cover, or nothing.

#include "ui/schedule/post_media.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "clips/exports.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using Kind = PostMedia::Kind;

// The three ids name folders: an export's file lies under clips/, then the video id, then the clip
// id, so two clips of one video have separate exports.
const char* kVideo = "11111111-1111-4111-8111-111111111111";
const char* kClip = "22222222-2222-4222-8222-222222222222";
const char* kOtherClip = "33333333-3333-4333-8333-333333333333";

// Gives the clip's own cover address. Tests append "/9x16", "/1x1" or "/16x9" where the picture of
// an export in that shape is expected.
std::string cover_of(const char* video, const char* clip) {
  return std::string("/clip-covers/") + video + "/" + clip;
}

class PostMediaTest : public ::testing::Test {
 protected:
  // The temporary home is a member, so it is in place before this body runs. The workspace must be
  // created before its folder is asked for, since the result is dereferenced unchecked.
  PostMediaTest() {
    create_default_workspace();
    ws_ = *workspace_dir();
  }

  // An export record of the clip; with `file`, its file exists on disk.
  fs::path add_export(const char* clip, const std::string& name, ExportFormat format, const std::string& at,
                      bool file = true, std::optional<std::string> key = std::nullopt) {
    const fs::path path = ws_ / "clips" / kVideo / clip / name;
    // Without the file the record is still appended, which gives an export that is listed but
    // cannot be played.
    if (file) testsupport::write_text(path, "mp4");
    ExportRecord rec{format, path.string(), at, std::move(key)};
    // An EXPECT is needed here, because gtest's ASSERT macros do not compile in a function that
    // returns a value.
    EXPECT_TRUE(append_export_record(kVideo, clip, rec).ok());
    return path;
  }

  static ScheduledPost post(std::optional<std::vector<std::string>> images = std::nullopt,
                            std::optional<std::string> video_key = std::nullopt, bool with_source = false) {
    ScheduledPost p;
    p.id = "p";
    p.image_keys = std::move(images);
    p.video_key = std::move(video_key);
    if (with_source) {
      p.source_video_uuid = kVideo;
      p.source_clip_uuid = kClip;
    }
    return p;
  }

  static PostMedia one(const ScheduledPost& p) { return decide_post_media({p}).at(0); }

  // The whole path is encoded as one piece, so each slash becomes %2F.
  static std::string src_of(const fs::path& file) { return "/videos/" + base::percent_encode(file.string()); }

  testsupport::TempHome home_;
  fs::path ws_;
};

TEST_F(PostMediaTest, ImagesWinOverEveryVideo) {
  // This post also has a playable export, a stored video and a source clip, so only the order of
  // preference can make the images win.
  add_export(kClip, "v.mp4", ExportFormat::Vertical, "2025-01-01T00:00:00Z");
  for (std::size_t n : {1u, 2u, 3u, 4u, 5u}) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("img/" + std::to_string(i));
    const PostMedia m = one(post(keys, "vid/1", true));
    EXPECT_EQ(m.kind, Kind::Images) << n;
    EXPECT_EQ(m.image_keys, keys);
  }
}

TEST_F(PostMediaTest, TheNewestExportOnDiskPlaysAtItsAspect) {
  add_export(kClip, "old.mp4", ExportFormat::Horizontal, "2025-01-02T10:00:00Z");
  const fs::path newer = add_export(kClip, "new.mp4", ExportFormat::Vertical, "2025-01-03T09:00:00Z");
  // By its time this is the newest export, but its file is missing. The choice therefore falls to
  // new.mp4 of 3 January over old.mp4 of 2 January.
  add_export(kClip, "gone.mp4", ExportFormat::Square, "2026-01-01T00:00:00Z", /*file=*/false);
  const PostMedia m = one(post(std::nullopt, "vid/1", true));
  EXPECT_EQ(m.kind, Kind::LocalVideo);
  EXPECT_EQ(m.local_src, src_of(newer));
  EXPECT_EQ(m.aspect, "9 / 16");
  // The 9:16 export's own picture, not the clip's landscape cover.
  EXPECT_EQ(m.cover, cover_of(kVideo, kClip) + "/9x16");
  EXPECT_NE(m.local_src.find("%2F"), std::string::npos);

  // Equal texts: the later record in the file.
  const fs::path later = add_export(kClip, "same.mp4", ExportFormat::Square, "2025-01-03T09:00:00Z");
  // An empty brace pair here makes an empty optional, so the post has no image list at all.
  // same.mp4 shares its time with new.mp4 and was appended after it, so the aspect turns from 9 /
  // 16 to 1 / 1.
  EXPECT_EQ(one(post({}, std::nullopt, true)).local_src, src_of(later));
  EXPECT_EQ(one(post({}, std::nullopt, true)).aspect, "1 / 1");
}

TEST_F(PostMediaTest, FallsThroughToTheStoredVideoTheCoverOrNothing) {
  add_export(kClip, "missing.mp4", ExportFormat::Vertical, "2025-01-01T00:00:00Z", /*file=*/false);
  PostMedia remote = one(post(std::nullopt, "vid/1", true));
  EXPECT_EQ(remote.kind, Kind::RemoteVideo);
  EXPECT_EQ(remote.video_key, std::optional<std::string>("vid/1"));
  // With no local file to take a shape from, the aspect is 16 / 9 and the cover carries no shape
  // suffix.
  EXPECT_EQ(remote.aspect, "16 / 9");
  EXPECT_EQ(remote.cover, cover_of(kVideo, kClip));

  PostMedia cover = one(post(std::nullopt, std::nullopt, true));
  EXPECT_EQ(cover.kind, Kind::Cover);
  EXPECT_EQ(cover.cover, cover_of(kVideo, kClip));

  EXPECT_EQ(one(post()), PostMedia{});
  // An image list that is present but empty counts as no images.
  EXPECT_EQ(one(post(std::vector<std::string>{})), PostMedia{});

  // A remote video whose key no export carries has no cover.
  PostMedia bare = one(post(std::nullopt, "vid/unknown"));
  EXPECT_EQ(bare.kind, Kind::RemoteVideo);
  EXPECT_EQ(bare.cover, std::nullopt);
}

TEST_F(PostMediaTest, AStorageKeyFindsItsClipWhenThePostNamesNone) {
  add_export(kClip, "a.mp4", ExportFormat::Horizontal, "2025-01-01T00:00:00Z", true, "key/a");
  const fs::path b = add_export(kOtherClip, "b.mp4", ExportFormat::Square, "2025-01-01T00:00:00Z", true, "key/b");
  // The posts are given in the reverse order of the exports. Each result must stand at the index
  // of its post: key/b leads to the other clip's square export, key/a to the first clip's
  // horizontal one.
  const std::vector<PostMedia> all = decide_post_media({post(std::nullopt, "key/b"), post(std::nullopt, "key/a")});
  EXPECT_EQ(all[0].kind, Kind::LocalVideo);
  EXPECT_EQ(all[0].local_src, src_of(b));
  EXPECT_EQ(all[0].cover, cover_of(kVideo, kOtherClip) + "/1x1");
  EXPECT_EQ(all[1].cover, cover_of(kVideo, kClip) + "/16x9");
}

TEST_F(PostMediaTest, NothingOutsideTheWorkspaceReachesThePage) {
  testsupport::TempDir elsewhere;
  const fs::path outside = elsewhere.path() / "secret.mp4";
  testsupport::write_text(outside, "x");
  // The file exists and its time is later than any other, so only its place outside the workspace
  // can rule it out. With no stored video on the post, the clip's cover is left.
  ExportRecord rec{ExportFormat::Vertical, outside.string(), "2030-01-01T00:00:00Z", std::nullopt};
  ASSERT_TRUE(update_exports_file(kVideo, kClip, [&](ExportsFile& f) {
                f.exports.push_back(rec);
                return true;
              }).ok());
  EXPECT_EQ(one(post(std::nullopt, std::nullopt, true)).kind, Kind::Cover);

  // References that are not plain folder names are no clip reference.
  ScheduledPost climbing = post(std::nullopt, "vid/1");
  // The stored video still shows, but no cover address may be built from these two references.
  climbing.source_video_uuid = "..";
  climbing.source_clip_uuid = "../../etc";
  const PostMedia m = one(climbing);
  EXPECT_EQ(m.kind, Kind::RemoteVideo);
  EXPECT_EQ(m.cover, std::nullopt);
}

}  // namespace
}  // namespace tv
