/*
 * Checks the names, labels and parsing of the view enums, and the orders in which clips, videos
 * and images are listed. Each sort test copies one small fixed list, sorts the copy, and compares
 * the resulting ids or names. The lists hold equal keys on purpose, so the expected orders also
 * fix what happens on a tie. Videos and images are sorted through a function that yields the key,
 * so the sort needs no knowledge of the element's type.
 */
#include "clips/view_enums.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tv {
namespace {

TEST(ViewEnums, NamesLabelsAndParsing) {
  EXPECT_EQ(enum_label(VideoSort::NameAsc), "Name (A\u2013Z)");
  EXPECT_EQ(enum_label(ClipSort::DateDesc), "Last modified");
  EXPECT_EQ(enum_label(EditorStep::Share), "Download & Share");
  EXPECT_EQ(enum_label(PreferencesTab::Invite), "Invite");
  EXPECT_EQ(enum_name(VideoSort::VideoDateDesc), "VideoDateDesc");
  // Each listed name has to parse back to its own value, so a variant whose name and value
  // disagree fails here.
  for (const auto& v : variants(ImageSort{})) EXPECT_EQ(parse_enum<ImageSort>(v.name), v.value);

  EXPECT_EQ(parse_enum<ClipSort>("DurationDesc"), ClipSort::DurationDesc);
  // Parsing minds upper and lower case, and text it does not know gives a fallback instead of an
  // error: here DateDesc, and Storage for the empty text below.
  EXPECT_EQ(parse_enum<ClipSort>("durationdesc"), ClipSort::DateDesc);
  EXPECT_EQ(parse_enum<PreferencesTab>(""), PreferencesTab::Storage);
  EXPECT_EQ(parse_enum<EditorStep>("Assets"), EditorStep::Assets);

  EXPECT_EQ(parse_library_grouping_for_library("ByCollection"), LibraryGrouping::ByCollection);
  // Both library and clips share one enum, but each view accepts only its own grouping. The other
  // view's name falls back to Flat.
  EXPECT_EQ(parse_library_grouping_for_library("ByVideo"), LibraryGrouping::Flat);
  EXPECT_EQ(parse_library_grouping_for_clips("ByVideo"), LibraryGrouping::ByVideo);
  EXPECT_EQ(parse_library_grouping_for_clips("ByCollection"), LibraryGrouping::Flat);
  EXPECT_EQ(enum_label(LibraryGrouping::ByCollection), "View: By collection");
}

Clip clip(const char* id, std::uint64_t created, std::uint64_t modified, std::int64_t start,
          std::int64_t end) {
  Clip c;
  c.uuid = id;
  c.created_at_unix = created;
  c.modified_at_unix = modified;
  c.start_ms = start;
  c.end_ms = end;
  return c;
}

std::vector<std::string> ids(const std::vector<Clip>& clips) {
  std::vector<std::string> out;
  for (const auto& c : clips) out.push_back(c.uuid);
  return out;
}

TEST(ViewEnums, ClipSorts) {
  const std::vector<Clip> listed = {
      clip("a", 10, 0, 0, 1000),     // unknown mtime: sorts by its creation time
      clip("b", 20, 15, 500, 3000),  // touched earlier than it was created
      clip("c", 20, 50, 0, 1000),
      clip("d", 5, 30, -100, 100),
  };
  struct Case {
    ClipSort order;
    std::vector<std::string> expected;
  };
  // The two date orders read different times. DateDesc goes by modification: c 50, d 30, then b,
  // then a with 10. DateAsc goes by creation: d 5, a 10, then b and c, both 20. The lengths are a
  // 1000, b 2500, c 1000 and d 200, as d starts at -100; a stays before c in both duration orders.
  for (const Case& c : std::vector<Case>{
           {ClipSort::DateDesc, {"c", "d", "b", "a"}},
           {ClipSort::DateAsc, {"d", "a", "b", "c"}},  // equal times keep the listing order
           {ClipSort::DurationDesc, {"b", "a", "c", "d"}},
           {ClipSort::DurationAsc, {"d", "a", "c", "b"}},
       }) {
    SCOPED_TRACE(enum_name(c.order));
    std::vector<Clip> clips = listed;
    sort_clips(clips, c.order);
    EXPECT_EQ(ids(clips), c.expected);
  }
}

struct Video {
  std::string id;
  VideoSortKey key;
};

TEST(ViewEnums, VideoSorts) {
  const std::vector<Video> listed = {
      {"cloud", {30, 0, "banana", 12.5}},
      {"b", {10, 200, "Apple", 0.0}},
      {"c", {20, 100, "cherry", 60.0}},
      {"d", {10, 300, "apple", 3.0}},
  };
  struct Case {
    VideoSort order;
    std::vector<std::string> expected;
  };
  // Equal keys keep the listing order in both directions: b and d share date 10, and "Apple"
  // equals "apple" because names ignore case. A video date of 0 sorts as the smallest number, so
  // "cloud" is last descending and first ascending. Duration puts the longest first.
  for (const Case& c : std::vector<Case>{
           {VideoSort::DateDesc, {"cloud", "c", "b", "d"}},
           {VideoSort::DateAsc, {"b", "d", "c", "cloud"}},
           {VideoSort::VideoDateDesc, {"d", "b", "c", "cloud"}},  // cloud-only last
           {VideoSort::VideoDateAsc, {"cloud", "c", "b", "d"}},
           {VideoSort::NameAsc, {"b", "d", "cloud", "c"}},
           {VideoSort::NameDesc, {"c", "cloud", "b", "d"}},
           {VideoSort::Duration, {"c", "cloud", "d", "b"}},
       }) {
    SCOPED_TRACE(enum_name(c.order));
    std::vector<Video> videos = listed;
    sort_videos(videos, c.order, [](const Video& v) { return v.key; });
    std::vector<std::string> got;
    for (const auto& v : videos) got.push_back(v.id);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ViewEnums, ImageSorts) {
  const std::vector<ImageSortKey> listed = {{5, "b.png"}, {5, "a.png"}, {9, "C.png"}, {1, "d.png"}};
  struct Case {
    ImageSort order;
    std::vector<std::string> expected;
  };
  // Unlike the other sorts, equal dates are settled by name: a.png comes before b.png in both date
  // orders although b.png is listed first. C.png lands between b.png and d.png since case is
  // ignored; by byte value it would lead.
  for (const Case& c : std::vector<Case>{
           {ImageSort::DateDesc, {"C.png", "a.png", "b.png", "d.png"}},
           {ImageSort::DateAsc, {"d.png", "a.png", "b.png", "C.png"}},
           {ImageSort::NameAsc, {"a.png", "b.png", "C.png", "d.png"}},
           {ImageSort::NameDesc, {"d.png", "C.png", "b.png", "a.png"}},
       }) {
    SCOPED_TRACE(enum_name(c.order));
    auto images = listed;
    sort_images(images, c.order, [](const ImageSortKey& k) { return k; });
    std::vector<std::string> got;
    for (const auto& k : images) got.push_back(k.name);
    EXPECT_EQ(got, c.expected);
  }
}

TEST(ViewEnums, StageRectText) {
  // Whole numbers keep a decimal, 10 giving 10.0, while 0.1 prints in its short form without
  // further digits.
  EXPECT_EQ(stage_rect_text({10, 2.5, 1280, 0.1}),
            "StageRect { x: 10.0, y: 2.5, w: 1280.0, h: 0.1 }");
}

}  // namespace
}  // namespace tv
