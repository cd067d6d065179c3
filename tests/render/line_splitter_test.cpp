/*
 * Checks that text arriving in reads of any size comes out as the lines it contains, and that a
 * line without an end can't grow without bound.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "render/line_splitter.h"

namespace tv::render {
namespace {

// `finish` hands out the last line when no newline closed it.
std::vector<std::string> split(const std::vector<std::string>& reads, bool keep_newline) {
  std::vector<std::string> out;
  LineSplitter lines(keep_newline);
  const auto sink = [&](std::string_view line) { out.emplace_back(line); };
  for (const auto& r : reads) lines.feed(r, sink);
  lines.finish(sink);
  return out;
}

TEST(LineSplitter, CutsWhereLinesEndWhateverTheReads) {
  using Lines = std::vector<std::string>;
  EXPECT_EQ(split({"a\nb", "c\n\nd"}, false), (Lines{"a", "bc", "", "d"}));
  EXPECT_EQ(split({"a\nb", "c\n"}, true), (Lines{"a\n", "bc\n"}));
  EXPECT_EQ(split({"", "x"}, false), (Lines{"x"}));
}

TEST(LineSplitter, AnEndlessLineComesOutInBoundedPieces) {
  const std::string chunk(10'000, 'x');
  std::vector<std::string> reads(20, chunk);  // 200,000 bytes, no line break
  reads.push_back("tail\nnext\n");
  const auto lines = split(reads, false);
  // Three full pieces, then the rest joined with "tail", then "next": the cut pieces lose no
  // bytes.
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].size(), kMaxLineBytes);
  EXPECT_EQ(lines[3], std::string(200'000 - 3 * kMaxLineBytes, 'x') + "tail");
  EXPECT_EQ(lines[4], "next");
}

}  // namespace
}  // namespace tv::render
