/*
 * Runs tables of queries through tokenize_query, matches_all_terms and filter_sort_clips, then
 * checks file_mtime_secs on disk. The tokenizer's terms feed the matcher directly, and the filter
 * cases apply the same query rules to clip fields. Clips come from entry() and are compared by
 * uuid, which checks both membership and order.
 */
#include "ui/widgets/library_filters.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/testsupport.h"

namespace tv {
namespace {

namespace qt = query_term;

// Text is lower-cased, beyond ASCII too, and U+3000 separates words. Straight and curly quotes
// pair in either direction, and a closed phrase keeps its inner spaces and "*". An unclosed quote
// is dropped and the rest splits into words. Empty wildcard pieces vanish, so "*cat**" leaves only
// "cat".
TEST(LibrarySearch, TokenizerTable) {
  struct Case {
    const char* query;
    std::vector<QueryTerm> terms;
  } cases[] = {
      {"Big  CAT", {qt::Word{"big"}, qt::Word{"cat"}}},
      {"\"Big Cat\"", {qt::Phrase{"big cat"}}},
      {"\u201CBig Cat\"", {qt::Phrase{"big cat"}}},  // curly open, straight close
      {"x\u201D a*b \u201Cy", {qt::Word{"x"}, qt::Phrase{" a*b "}, qt::Word{"y"}}},
      {"\"big cat", {qt::Word{"big"}, qt::Word{"cat"}}},
      {"\"a*b", {qt::Word{"a*b"}}},  // unclosed: "*" is plain
      {"a*c", {qt::Wildcard{{"a", "c"}}}},
      {"*cat**", {qt::Wildcard{{"cat"}}}},
      {"   ", {}},
      {"***", {}},
      {"\"\"", {}},
      {"cat\"", {qt::Word{"cat"}}},  // a trailing lone quote adds nothing
      {"\u00C9T\u00C9\u3000x", {qt::Word{"\u00E9t\u00E9"}, qt::Word{"x"}}},
  };
  for (const Case& c : cases) EXPECT_EQ(tokenize_query(c.query), c.terms) << c.query;
}

// Separate terms match as substrings in any order, but wildcard pieces must follow one another:
// "a*c" is found in "xaxc" and not in "ca". Wildcards aren't anchored, so "cat*" matches
// "scatter".
TEST(LibrarySearch, MatcherTable) {
  struct Case {
    const char* query;
    const char* text;
    bool match;
  } cases[] = {
      {"cat", "Concatenate", true},
      {"big cat", "cat is big", true},
      {"big cat", "big cat", true},
      {"\"big cat\"", "cat is big", false},
      {"\u201Cbig cat\u201D", "a big cat here", true},
      {"a*c", "abc", true},
      {"a*c", "xaxc", true},
      {"a*c", "ca", false},
      {"*cat*", "scatter", true},
      {"cat*", "scatter", true},
      {"", "anything", true},
      {"dog", "scatter", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(matches_all_terms(tokenize_query(c.query), c.text), c.match) << c.query << " / " << c.text;
}

ClipEntry entry(std::string uuid, std::optional<std::string> title, std::string text,
                std::uint64_t created, std::uint64_t modified = 0, std::int64_t start = 0,
                std::int64_t end = 1000) {
  ClipEntry e;
  e.clip.uuid = std::move(uuid);
  e.clip.title = std::move(title);
  e.clip.text = std::move(text);
  e.clip.created_at_unix = created;
  e.clip.start_ms = start;
  e.clip.end_ms = end;
  e.modified_unix = modified;
  return e;
}

std::vector<std::string> ids(const std::vector<ClipEntry>& es) {
  std::vector<std::string> out;
  for (const auto& e : es) out.push_back(e.clip.uuid);
  return out;
}

TEST(LibrarySearch, FilterTable) {
  // "split" has one term in its title and the other in its text, so neither field alone satisfies
  // "big cat".
  const std::vector<ClipEntry> all = {
      entry("titled", "Big cat", "nothing here", 1),
      entry("untitled", std::nullopt, "a big cat spoke", 2),
      entry("split", "big", "cat", 3),
  };
  Favorites favs;
  favs.clips = {"untitled"};
  struct Case {
    const char* query;
    bool search_text;
    bool favorites_only;
    const Favorites* favorites;
    std::vector<std::string> kept;
  } cases[] = {
      {"big cat", false, false, &favs, {"titled"}},
      {"big cat", true, false, &favs, {"titled", "untitled"}},  // terms split over fields: no
      {"", false, false, &favs, {"titled", "untitled", "split"}},
      {"***", true, true, &favs, {"untitled"}},
      {"", false, true, nullptr, {}},  // no favourite clips at all
  };
  const Favorites none;
  for (const Case& c : cases) {
    // Filtering changes the vector in place, so each case starts from a fresh copy.
    std::vector<ClipEntry> es = all;
    filter_sort_clips(es, c.query, c.search_text, c.favorites_only, c.favorites ? *c.favorites : none,
                      ClipSort::DateAsc);
    EXPECT_EQ(ids(es), c.kept) << c.query << c.search_text << c.favorites_only;
  }
}

TEST(LibrarySearch, SortTable) {
  // A modified time of 500 puts "old-touched" above the clips created at 20. "negative" ends
  // before it starts and sorts as the shortest. Equal keys keep their input order in both
  // directions, so descending is not simply ascending reversed.
  const std::vector<ClipEntry> all = {
      entry("old-touched", "a", "", 10, 500, 0, 2000),
      entry("new", "b", "", 20, 0, 0, 1000),
      entry("same-created", "c", "", 20, 0, 0, 1000),
      entry("negative", "d", "", 5, 0, 5000, 1000),
  };
  struct Case {
    ClipSort sort;
    std::vector<std::string> order;
  } cases[] = {
      {ClipSort::DateDesc, {"old-touched", "new", "same-created", "negative"}},
      {ClipSort::DateAsc, {"negative", "old-touched", "new", "same-created"}},
      {ClipSort::DurationDesc, {"old-touched", "new", "same-created", "negative"}},
      {ClipSort::DurationAsc, {"negative", "new", "same-created", "old-touched"}},
  };
  for (const Case& c : cases) {
    std::vector<ClipEntry> es = all;
    filter_sort_clips(es, "", false, false, {}, c.sort);
    EXPECT_EQ(ids(es), c.order) << static_cast<int>(c.sort);
  }
}

TEST(LibrarySearch, FileTimeOfAMissingFileIsZero) {
  testsupport::TempDir dir;
  // A missing file gives 0 rather than a failure.
  EXPECT_EQ(file_mtime_secs(dir.path() / "missing"), 0u);
  testsupport::write_text(dir.path() / "here", "x");
  EXPECT_GT(file_mtime_secs(dir.path() / "here"), 1600000000u);
}

}  // namespace
}  // namespace tv
