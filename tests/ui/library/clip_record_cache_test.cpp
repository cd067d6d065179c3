// The clips kept between renders against a fresh read, after the changes an
// edit, a sync or another program make to a clip's files, with the kernel's
// reports and without them; and an unchanged folder hands on what it read.
#include "ui/library/clip_record_cache.h"

#include <gtest/gtest.h>

#include <functional>

#include "base/fs.h"
#include "clips/clip_update.h"
#include "clips/exports.h"
#include "library_fixture.h"
#include "media/library/folders.h"

namespace tv {
namespace {

using testing::uuid_n;

std::string clip_n(int n) { return fmt::format("{:08x}-2222-4222-8222-{:012x}", n, n); }

// What a card shows of each clip, in order, readable in a failure.
std::vector<std::string> described(const ListedClips& clips) {
  std::vector<std::string> out;
  for (const ListedClip& l : *clips)
    out.push_back(fmt::format("{} '{}' exports={} cover={} modified={}", l.clip->uuid, l.clip->title.value_or("-"),
                              l.has_exports, l.cover_version != 0, l.clip->modified_at_unix));
  return out;
}

class ClipRecordCacheTest : public testing::LibraryFixture {
 protected:
  fs::path root() { return clips_dir().value(); }
  fs::path folder(const std::string& video, int n) { return root() / video / clip_n(n); }
  std::vector<std::string> fresh(const std::unordered_set<std::string>& videos) {
    ClipRecordCache cache(ClipRecordCache::Watch::StampsOnly);
    return described(cache.clips_of(root(), videos));
  }
};

TEST_F(ClipRecordCacheTest, EveryChangeToAClipsFilesIsSeenAtTheNextLook) {
  const std::string v = uuid_n(1), bystander = uuid_n(2), later = uuid_n(3);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  auto replace_by_rename = [&](const fs::path& file, const std::string& text) {
    // As a sync delivers a file: a temporary beside it, renamed over it.
    const fs::path tmp = file.parent_path() / ".incoming.tmp";
    testsupport::write_text(tmp, text);
    ASSERT_TRUE(base::replace_durably(tmp, file).ok());
  };
  auto retitled = [&](int n, const std::string& from, const std::string& to) {
    std::string text = testsupport::read_text(folder(v, n) / "clip.json");
    text.replace(text.find(from), from.size(), to);
    return text;
  };
  const Case cases[] = {
      {"edited by the program",
       [&] {
         ASSERT_TRUE(update_clip_json(v, clip_n(1), [](Clip& c) { c.title = "Edited"; }).ok());
       }},
      {"a synced clip.json replaces the old one, same size and modification time",
       [&] {
         const auto mtime = fs::last_write_time(folder(v, 1) / "clip.json");
         const fs::path tmp = folder(v, 1) / ".incoming.tmp";
         testsupport::write_text(tmp, retitled(1, "Alpha", "Omega"));
         fs::last_write_time(tmp, mtime);
         fs::rename(tmp, folder(v, 1) / "clip.json");
       }},
      {"a synced clip arrives in a new folder",
       [&] {
         fs::create_directories(folder(v, 3));
         Clip c;
         c.uuid = clip_n(3);
         c.video_uuid = v;
         c.title = "Synced";
         c.created_at_unix = 5000;
         replace_by_rename(folder(v, 3) / "clip.json", serialize_clip(c));
       }},
      {"a synced export list arrives",
       [&] {
         ExportsFile file;
         file.exports.push_back(ExportRecord{ExportFormat::Horizontal, "clips/x/export.mp4", "", std::nullopt});
         replace_by_rename(folder(v, 1) / "exports.json", serialize_exports_file(file));
       }},
      {"a cover arrives after the record", [&] { testsupport::write_text(folder(v, 1) / "cover.jpg", "jpeg"); }},
      {"a clip deleted", [&] { fs::remove_all(folder(v, 2)); }},
      {"a damaged record", [&] { testsupport::write_text(folder(v, 2) / "clip.json", "{"); }},
      {"the first clip of a video whose folder did not exist",
       [&] { add_clip(later, clip_n(4), 4, "Later"); }},
      {"written in place through a second hard link",
       [&] {
         const fs::path other = ws_ / "elsewhere.json";
         fs::create_hard_link(folder(v, 1) / "clip.json", other);
         std::string text = testsupport::read_text(other);
         text.replace(text.find("Alpha"), 5, "Omega and more");
         testsupport::write_text(other, text);
       }},
  };
  for (const auto mode : {ClipRecordCache::Watch::Kernel, ClipRecordCache::Watch::StampsOnly}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(fmt::format("{} ({})", c.what, mode == ClipRecordCache::Watch::Kernel ? "watched" : "stamps"));
      fs::remove_all(root());
      fs::remove(ws_ / "elsewhere.json");
      add_clip(v, clip_n(1), 1, "Alpha");
      add_clip(v, clip_n(2), 2, "Beta");
      add_clip(bystander, clip_n(5), 5, "Bystander");
      const std::unordered_set<std::string> videos{v, bystander, later};
      ClipRecordCache cache(mode);
      const ListedClips first = cache.clips_of(root(), videos);
      ASSERT_EQ(first->size(), 3u);
      EXPECT_EQ(cache.clips_of(root(), videos), first);  // nothing changed: the same list
      const ListedClips bystander_before = cache.clips_of_video(root(), bystander);

      c.change();
      const ListedClips after = cache.clips_of(root(), videos);
      EXPECT_EQ(described(after), fresh(videos));
      EXPECT_NE(described(after), described(first));
      // The other video's clips were not read again.
      EXPECT_EQ(cache.clips_of_video(root(), bystander)->at(0).clip, bystander_before->at(0).clip);
    }
  }
}

TEST_F(ClipRecordCacheTest, OneVideosLookAndTheWholeListAgree) {
  const std::string a = uuid_n(1), b = uuid_n(2);
  add_clip(a, clip_n(1), 1, "A1");
  add_clip(b, clip_n(2), 2, "B1");
  ClipRecordCache cache;
  const std::unordered_set<std::string> both{a, b};
  const ListedClips all = cache.clips_of(root(), both);
  EXPECT_EQ(described(all), fresh(both));
  // The change is taken in by the look at one video; the whole list made
  // before it must not come back.
  add_clip(a, clip_n(3), 3, "A2");
  EXPECT_EQ(cache.clips_of_video(root(), a)->size(), 2u);
  EXPECT_EQ(described(cache.clips_of(root(), both)), fresh(both));
  // Fewer videos asked for (one finished no longer) list fewer clips.
  EXPECT_EQ(described(cache.clips_of(root(), {b})), fresh({b}));
  // Names that are not one folder list nothing.
  EXPECT_TRUE(cache.clips_of_video(root(), "../" + a)->empty());
  EXPECT_TRUE(cache.clips_of(root(), {"..", "a/b"})->empty());
  // A clips folder that went lists nothing, and its making again is seen.
  fs::remove_all(root());
  EXPECT_TRUE(cache.clips_of(root(), both)->empty());
  add_clip(b, clip_n(2), 2, "B1");
  EXPECT_EQ(described(cache.clips_of(root(), both)), fresh(both));
}

}  // namespace
}  // namespace tv
