/*
 * Checks that a stream cut into arbitrary reads comes out as the right lines, under different
 * rules for what ends a line and whether the newline is kept. Most cases go through split(), which
 * feeds one splitter read by read; the last runs for_each_line on a real pipe.
 */
#include "base/line_splitter.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

namespace base {
namespace {

using Lines = std::vector<std::string>;

Lines split(const std::vector<std::string>& reads, LineRules rules) {
  Lines out;
  LineSplitter lines(rules);
  // The view does not own its bytes, so each line is copied into a string.
  const auto sink = [&](std::string_view line) { out.emplace_back(line); };
  for (const auto& r : reads) lines.feed(r, sink);
  // Hands over a last line that no break has ended; without it "d" in the first case would be
  // lost.
  lines.finish(sink);
  return out;
}

TEST(LineSplitter, CutsWhereLinesEndWhateverTheReads) {
  const LineRules plain{}, keep{.keep_newline = true}, cr{.carriage_return_ends_line = true};
  struct Case {
    const char* name;
    std::vector<std::string> reads;
    LineRules rules;
    Lines want;
  };
  // In "\r\r\n\n" the breaks are \r, \r\n and \n, hence three empty lines.
  const Case cases[] = {
      {"a line across reads", {"a\nb", "c\n\nd"}, plain, {"a", "bc", "", "d"}},
      {"newlines kept", {"a\nb", "c\n"}, keep, {"a\n", "bc\n"}},
      {"empty reads", {"", "x"}, plain, {"x"}},
      {"carriage return redraws", {"10%\r20%\r", "30%\n"}, cr, {"10%", "20%", "30%"}},
      {"CRLF is one break, even split", {"a\r", "\nb\r\n"}, cr, {"a", "b"}},
      {"empty lines between breaks", {"\r\r\n\n"}, cr, {"", "", ""}},
      {"carriage return is text by default", {"a\rb\n"}, plain, {"a\rb"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.reads, c.rules), c.want) << c.name;
}

TEST(LineSplitter, AnEndlessLineComesOutInBoundedPieces) {
  const std::string chunk(10'000, 'x');
  std::vector<std::string> reads(20, chunk);  // 200,000 bytes, no line break
  reads.push_back("tail\nnext\n");
  const auto lines = split(reads, {});
  ASSERT_EQ(lines.size(), 5u);
  for (std::size_t i = 0; i < 3; ++i) EXPECT_EQ(lines[i].size(), kMaxLineBytes);
  EXPECT_EQ(lines[3], std::string(200'000 - 3 * kMaxLineBytes, 'x') + "tail");
  EXPECT_EQ(lines[4], "next");
}

TEST(LineSplitter, ALongLineEndedWithinOneReadIsCutToo) {
  // Held bytes plus a large read that ends the line: the line handed over
  // must still respect the bound.
  const std::string held(kMaxLineBytes - 10, 'a');
  // Ten bytes of this read fill the first piece to the bound; the other twenty and the newline
  // form the second.
  const std::string read = std::string(30, 'b') + "\n";
  const auto lines = split({held, read}, {.keep_newline = true});
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], held + std::string(10, 'b'));
  EXPECT_EQ(lines[1], std::string(20, 'b') + "\n");
}

TEST(ForEachLine, ReadsThePipeToItsEnd) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  UniqueFd read_end(fds[0]), write_end(fds[1]);
  ASSERT_EQ(write_end.write_all("one\ntwo\nlast"), std::nullopt);
  // The reader sees the end of the pipe only once no write end is open, including this one.
  write_end.reset();
  Lines got;
  for_each_line(read_end, {}, [&](std::string_view l) { got.emplace_back(l); });
  EXPECT_EQ(got, (Lines{"one", "two", "last"}));
}

}  // namespace
}  // namespace base
