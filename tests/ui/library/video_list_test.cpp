/*
 * Tests the plain functions behind the video list: stems of file names, selection by stem, the
 * filter, reading a transcript, grouping into sections and the seeded shuffle. Rows are made in
 * memory with paths under /lib that need not exist; only the transcript test writes files. The
 * stem ties these functions together, since favourites and collections name their videos by it,
 * and the tests use it to say which rows came back and in what order.
 */
#include "ui/library/video_list.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "base/unicode.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// An empty file name gives an empty path rather than the bare folder, for rows whose stem has to
// be empty.
LibraryVideo row(const std::string& file, const std::string& title = "") {
  LibraryVideo v;
  v.path = file.empty() ? fs::path() : fs::path("/lib") / file;
  v.title = title;
  return v;
}

std::vector<std::string> stems_of(const std::vector<LibraryVideo>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(video_file_stem(r.path));
  return out;
}

std::vector<std::string> stems_of(const std::vector<SharedVideo>& rows) {
  std::vector<std::string> out;
  for (const auto& r : rows) out.push_back(video_file_stem(r->path));
  return out;
}

SharedVideo shared_row(const std::string& file) { return std::make_shared<const LibraryVideo>(row(file)); }

TEST(VideoList, FileStem) {
  // Only the last extension goes, and a name that merely starts with a dot keeps it. Paths without
  // a real file name give an empty stem, and a byte that isn't valid UTF-8 becomes the replacement
  // character.
  const std::pair<fs::path, std::string> cases[] = {
      {"/lib/abc.mp4", "abc"},
      {"/lib/abc", "abc"},
      {"/lib/.env", ".env"},
      {"/lib/x.tar.gz", "x.tar"},
      {"/lib/a.b.mp4", "a.b"},
      {"", ""},
      {"/", ""},
      {"/lib/..", ""},
      {"/lib/.", ""},
      {"/lib/caf\xe9.mp4", "caf\ufffd"},
  };
  for (const auto& [path, want] : cases) EXPECT_EQ(video_file_stem(path), want) << path;
}

TEST(VideoList, StemSetsKeepOrderAndDuplicates) {
  // Two rows share the stem b under different extensions, and one row has no path, so its stem is
  // empty.
  const std::vector<LibraryVideo> rows = {row("b.mp4"), row("a.mp4"), row(""), row("b.mov"),
                                          row("c.mkv")};
  EXPECT_EQ(stems_of(in_stem_set(rows, {"b", "c"})), (std::vector<std::string>{"b", "b", "c"}));
  EXPECT_EQ(stems_of(not_in_stem_set(rows, {"b", "c"})), (std::vector<std::string>{"a", ""}));
  // An empty set leaves out nothing, not even the row with the empty stem.
  EXPECT_EQ(not_in_stem_set(rows, {}).size(), rows.size());
  EXPECT_EQ(stems_of(not_in_stem_set(rows, {"", "a", "b"})), (std::vector<std::string>{"c"}));
}

TEST(VideoList, Filter) {
  Favorites favorites;
  favorites.videos = {"fav"};
  // Both collections carry the id c1, and the filter must go by the first.
  const std::vector<Collection> collections = {{"c1", "Trips", {"fav", "plain"}},
                                               {"c1", "Shadowed", {"other"}}};
  const std::map<std::string, std::string> transcripts = {{"fav", "we plant green beans"},
                                                         {"plain", "nothing here"}};
  int transcript_reads = 0;
  // Takes its texts from the map above and counts its calls, so the test can tell whether a
  // transcript was asked for.
  const TranscriptReader reader = [&](const fs::path& p) -> std::optional<std::string> {
    ++transcript_reads;
    auto it = transcripts.find(video_file_stem(p));
    if (it == transcripts.end()) return std::nullopt;
    return it->second;
  };
  struct Case {
    const char* name;
    const char* file;
    const char* title;
    const char* query;
    bool transcripts;
    bool favorites_only;
    std::optional<std::string> collection;
    bool want;
  };
  // All terms have to be found in the same text: "walk beans" fails on a title with walk and a
  // transcript with beans. The order of the terms doesn't matter, and a collection id that isn't
  // known hides the video rather than being ignored.
  const Case cases[] = {
      {"no terms pass", "plain.mp4", "Walk", "", false, false, {}, true},
      {"title match", "plain.mp4", "Garden Walk", "walk garden", true, false, {}, true},
      {"transcript match", "fav.mp4", "Walk", "green beans", true, false, {}, true},
      {"transcript not searched in title scope", "fav.mp4", "Walk", "beans", false, false, {},
       false},
      {"terms split over title and transcript", "fav.mp4", "Walk", "walk beans", true, false, {},
       false},
      {"missing transcript", "none.mp4", "Walk", "beans", true, false, {}, false},
      {"favourite", "fav.mp4", "Walk", "", false, true, {}, true},
      {"not a favourite", "plain.mp4", "Walk", "", false, true, {}, false},
      {"member of the collection", "plain.mp4", "Walk", "", false, false, "c1", true},
      {"first collection with the id decides", "other.mp4", "Walk", "", false, false, "c1",
       false},
      {"unknown collection hides all", "plain.mp4", "Walk", "", false, false, "gone", false},
      {"all three must hold", "fav.mp4", "Walk", "beans", true, true, "c1", true},
      {"title matched whatever its case", "plain.mp4", "\u00c9LAN Vital", "\u00e9lan", false, false, {}, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const VideoFilter filter{tokenize_query(c.query), c.transcripts, c.favorites_only,
                             c.collection};
    EXPECT_EQ(video_matches_filter(row(c.file, c.title), filter, favorites, collections, reader),
              c.want);
    // The listing hands over each title lowered once; the answer must not change.
    const std::string lowered = base::text::to_lower(c.title);
    EXPECT_EQ(video_matches_filter(row(c.file, c.title), filter, favorites, collections, reader, &lowered),
              c.want);
  }
  // The cases above have raised the counter.
  transcript_reads = 0;
  // Transcripts are searched under this filter, so a count of zero shows that the title was tried
  // first and was enough.
  const VideoFilter by_title{tokenize_query("walk"), true, false, {}};
  EXPECT_TRUE(video_matches_filter(row("fav.mp4", "Walk"), by_title, favorites, collections,
                                   reader));
  EXPECT_EQ(transcript_reads, 0) << "a title match reads no transcript";
}

TEST(VideoList, TranscriptText) {
  testsupport::TempDir dir;
  // The video is never created; its path only tells where the transcript lies, in the metadata
  // folder beside it.
  const fs::path video = dir.path() / "v" / "v.mp4";
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {R"({"text": "hello there", "words": []})", "hello there"},
      {R"({"text": 3})", std::nullopt},
      {R"(["text"])", std::nullopt},
      {"{not json", std::nullopt},
  };
  // Has to come before the loop, whose first round creates the file.
  EXPECT_EQ(read_transcript_text(video), std::nullopt) << "no file";
  for (const auto& [body, want] : cases) {
    testsupport::write_text(dir.path() / "v" / "metadata" / "transcript.json", body);
    EXPECT_EQ(read_transcript_text(video), want) << body;
  }
}

TEST(VideoList, Sections) {
  const std::vector<SharedVideo> sorted = {shared_row("a.mp4"), shared_row("b.mp4"), shared_row("c.mp4"),
                                           shared_row("d.mp4")};
  // The first collection matches none of the rows, and a.mp4 belongs to both of the others.
  const std::vector<Collection> collections = {
      {"1", "Empty", {"zzz"}}, {"2", "Trips", {"c", "a"}}, {"3", "Best", {"a"}}};
  // Without grouping by collection there is one section, with an empty name, holding all rows in
  // the given order.
  auto flat = video_sections(sorted, LibraryGrouping::ByVideo, collections);
  ASSERT_EQ(flat.size(), 1u);
  EXPECT_EQ(flat[0].name, "");
  EXPECT_EQ(stems_of(flat[0].videos), (std::vector<std::string>{"a", "b", "c", "d"}));

  auto grouped = video_sections(sorted, LibraryGrouping::ByCollection, collections);
  std::vector<std::pair<std::string, std::vector<std::string>>> got;
  for (const auto& s : grouped) got.emplace_back(s.name, stems_of(s.videos));
  // Sections follow the order of the collections and drop those without a row, while the rows in
  // them follow the sorted list: Trips names c before a but shows a first. A video in two
  // collections appears in both, and the rows in none come last.
  const std::vector<std::pair<std::string, std::vector<std::string>>> want = {
      {"Trips", {"a", "c"}}, {"Best", {"a"}}, {"Uncategorized", {"b", "d"}}};
  EXPECT_EQ(got, want);

  // The only row is in Trips and in Best, which makes the two sections.
  auto all_placed = video_sections({shared_row("a.mp4")}, LibraryGrouping::ByCollection, collections);
  ASSERT_EQ(all_placed.size(), 2u) << "no empty Uncategorized";
  EXPECT_TRUE(video_sections({}, LibraryGrouping::ByCollection, collections).empty());
  ASSERT_EQ(video_sections({}, LibraryGrouping::Flat, collections).size(), 1u)
      << "the flat view keeps its empty grid";
}

// Orders worked out apart from the code, with 64-bit wrap-around done by hand.
TEST(VideoList, SeededShuffle) {
  struct Case {
    std::uint64_t seed;
    std::vector<int> items;
    std::vector<int> want;
  };
  // Seed 0 leaves the items as they are and a single item has nowhere to go; the seed with all
  // bits set makes the arithmetic wrap at once.
  const Case cases[] = {
      {42, {0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 1, 3, 2, 5, 4, 0, 8, 7, 6}},
      {1, {0, 1, 2}, {1, 2, 0}},
      {~std::uint64_t{0}, {0, 1, 2, 3, 4}, {4, 0, 2, 1, 3}},
      {0, {0, 1, 2, 3}, {0, 1, 2, 3}},
      {42, {7}, {7}},
  };
  for (const auto& c : cases) {
    // The shuffle works in place, so it gets a copy of the case's items.
    auto items = c.items;
    seeded_shuffle(items, c.seed);
    EXPECT_EQ(items, c.want) << c.seed;
  }
}

}  // namespace
}  // namespace tv
