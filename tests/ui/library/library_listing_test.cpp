// The listing kept between renders against a fresh scan, after changes that
// leave a file's size alone, keep or replace its inode, or reach it through
// another name than the one in the video's folder.
#include "ui/library/library_listing.h"

#include <gtest/gtest.h>

#include <functional>

#include "library_fixture.h"
#include "media/scene_report.h"
#include "ui/library/video_list.h"

namespace tv {
namespace {

using testing::FixtureVideo;
using testing::uuid_n;

// Every field of each row, readable in a failure.
std::vector<std::string> described(const std::vector<LibraryVideo>& rows) {
  // Absent values get a printable substitute, such as -1 for the duration and a dash for the
  // cover; of the source size only the width is shown.
  std::vector<std::string> out;
  for (const LibraryVideo& v : rows)
    out.push_back(fmt::format("{} '{}' local={} cover={} bytes={} secs={} scenes={} faces={} size={} id={}",
                              v.path.string(), v.title, v.has_local_file, v.cover_url.value_or("-"),
                              v.video_bytes.value_or(0), v.duration_secs.value_or(-1), v.scene_count.value_or(0),
                              v.face_count.value_or(0), v.source_size ? v.source_size->first : 0, v.id));
  return out;
}

// Copies the rows out of their shared pointers, so two listings compare by content here. Whether a
// row is still the same object is a separate check in the test below.
std::vector<std::string> rows_of(const LibraryListing& listing) {
  std::vector<LibraryVideo> out;
  for (const ListedVideo& v : *listing) out.push_back(*v.video);
  return described(out);
}

// The reference the kept listing is measured against.
std::vector<std::string> scanned() { return described(scan_library()); }

// `from` replaced by `to` (of the same length) in the file's bytes.
std::string swapped(const fs::path& file, const std::string& from, const std::string& to) {
  // Changes the first occurrence only and writes nothing; the caller decides how the bytes reach
  // the disk. If `from` is missing the test is marked failed and the text comes back unchanged.
  std::string text = testsupport::read_text(file);
  const auto at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from << " in " << file;
  if (at != std::string::npos) text.replace(at, from.size(), to);
  return text;
}

class LibraryListingTest : public testing::LibraryFixture {
 protected:
  // Lies outside original-videos, so a write in it touches no entry of any video's folder.
  fs::path elsewhere() {
    fs::create_directories(ws_ / "elsewhere");
    return ws_ / "elsewhere";
  }
};

// Each case adds its own video, and those of earlier cases stay on disk. The pattern is the same
// throughout: list, change one file, then require that the next listing equals a scan made after
// the change.
TEST_F(LibraryListingTest, EveryChangeToARowsFilesIsReadAgain) {
  struct Case {
    const char* what;
    FixtureVideo video;
    // Left empty where the files are already as the case needs them.
    std::function<void(const fs::path& video)> prepare;  // before the listing that is kept
    std::function<void(const fs::path& video)> change;
  };
  auto info = [](const fs::path& video) { return video.parent_path() / "info.json"; };
  const Case cases[] = {
      {"record rewritten in place, same size",
       {uuid_n(1), "Alpha 1"},
       {},
       [&](const fs::path& v) { testsupport::write_text(info(v), swapped(info(v), "Alpha 1", "Omega 1")); }},
      {"record replaced by rename, same size and modification time",
       {uuid_n(2), "Alpha 2"},
       {},
       [&](const fs::path& v) {
         // The old time is stamped on the new file before the rename. Size and modification time
         // then both match the old record, and the replaced file itself is what's left to tell
         // them apart.
         const auto mtime = fs::last_write_time(info(v));
         const fs::path tmp = v.parent_path() / "info.json.tmp";
         testsupport::write_text(tmp, swapped(info(v), "Alpha 2", "Omega 2"));
         fs::last_write_time(tmp, mtime);
         fs::rename(tmp, info(v));
       }},
      {"scene report rewritten in place, same size",
       {uuid_n(3), "Alpha 3", true, 100, 61.0},
       {},
       [](const fs::path& v) {
         // The video was added with a duration of 61 seconds, so a report exists; 61 and 62 take
         // the same number of bytes.
         testsupport::write_text(scene_report_path(v), swapped(scene_report_path(v), "61", "62"));
       }},
      {"scene report in a metadata folder made after the listing",
       {uuid_n(4), "Alpha 4"},
       {},
       [](const fs::path& v) {
         // This video has no duration, so add_video wrote no report for it, and the first one
         // appears only now.
         SceneReport r;
         r.schema_version = kSceneSchemaVersion;
         r.duration = 5.0;
         testsupport::write_text(scene_report_path(v), serialize_scene_report(r));
       }},
      {"video file removed (only in the cloud now)",
       {uuid_n(5), "Alpha 5"},
       {},
       [](const fs::path& v) { fs::remove(v); }},
      {"record reached through a symbolic link, its target edited",
       {uuid_n(6), "Alpha 6"},
       [&](const fs::path& v) {
         // The record moves out of the video's folder and a link takes its name. This happens
         // before the kept listing, so that only the later edit of the target counts as the
         // change.
         const fs::path target = elsewhere() / "six.json";
         fs::rename(info(v), target);
         fs::create_symlink(target, info(v));
       },
       [&](const fs::path&) {
         // Neither the link nor the video's folder is modified by this write.
         const fs::path target = elsewhere() / "six.json";
         testsupport::write_text(target, swapped(target, "Alpha 6", "Omega 6"));
       }},
      {"record with a second hard link, written through it",
       {uuid_n(7), "Alpha 7"},
       [&](const fs::path& v) { fs::create_hard_link(info(v), elsewhere() / "seven.json"); },
       [&](const fs::path&) {
         // Both names lead to one inode, so the record's bytes change without its name in the
         // video's folder being used.
         const fs::path other = elsewhere() / "seven.json";
         testsupport::write_text(other, swapped(other, "Alpha 7", "Omega 7"));
       }},
  };
  // Added once and never touched by a case, to show that unrelated rows are left alone.
  add_video({uuid_n(99), "Bystander"});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path video = add_video(c.video);
    (void)list_library();  // brings the records' file facts up to date
    if (c.prepare) c.prepare(video);
    // Scanned after `prepare`, so that its effects aren't taken for those of the change.
    const std::vector<std::string> before = scanned();
    const LibraryListing kept = list_library();
    // The kept listing has to be right before the change, or a match afterwards would say nothing
    // about noticing it.
    ASSERT_EQ(rows_of(kept), before);
    c.change(video);
    const std::vector<std::string> after = scanned();
    // Without this, a change that no row shows would let a stale listing pass.
    ASSERT_NE(after, before) << "the change shows in a scan";
    const LibraryListing listing = list_library();
    EXPECT_EQ(rows_of(listing), after);
    // A folder nothing happened in keeps its row object, which is what
    // lets its card skip the render.
    auto bystander = [](const LibraryListing& l) {
      for (const ListedVideo& v : *l)
        if (v.video->title == "Bystander") return v.video;
      return SharedVideo{};
    };
    // Compares the shared pointers, so a new row with equal contents would fail.
    EXPECT_EQ(bystander(listing), bystander(kept));
  }
}

// Each comparison builds on the listing kept by the one before, so the order of the steps is part
// of the test.
TEST_F(LibraryListingTest, FoldersComingAndGoingBetweenListings) {
  add_video({uuid_n(1), "one"});
  const fs::path two = add_video({uuid_n(2), "two"});
  EXPECT_EQ(rows_of(list_library()), scanned());
  // Only the folder gets the new name; the file in it is still called after uuid_n(2).
  const fs::path moved = two.parent_path().parent_path() / uuid_n(3);
  fs::rename(two.parent_path(), moved);  // a folder renamed: its video's path changes
  EXPECT_EQ(rows_of(list_library()), scanned());
  // One folder goes and another comes between two listings, so the number of rows stays at two and
  // can't give the change away.
  fs::remove_all(moved);
  add_video({uuid_n(4), "four"});
  EXPECT_EQ(rows_of(list_library()), scanned());
  EXPECT_EQ(list_library()->size(), 2u);

  // The library folder itself removed and made again: its changes are
  // still heard afterwards.
  fs::remove_all(ws_ / "original-videos");
  // A missing library folder gives an empty listing rather than a failure.
  EXPECT_EQ(list_library()->size(), 0u);
  const fs::path five = add_video({uuid_n(5), "five"});
  EXPECT_EQ(rows_of(list_library()), scanned());
  const fs::path info = five.parent_path() / "info.json";
  // An edit of the same length inside the remade folder, which the listing has to notice although
  // it had seen the old folder disappear.
  testsupport::write_text(info, swapped(info, "five", "FIVE"));
  EXPECT_EQ(rows_of(list_library()), scanned());
  // Names the title outright, since the comparison above would also hold if both sides had missed
  // the edit.
  EXPECT_EQ(list_library()->front().video->title, "FIVE");
}

}  // namespace
}  // namespace tv
