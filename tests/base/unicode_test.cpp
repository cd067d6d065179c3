#include "base/unicode.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

namespace text = base::text;

TEST(Unicode, FullCaseMapping) {
  const std::pair<std::string, std::string> lower[] = {
      {"ABC Déjà VU", "abc déjà vu"},
      {"İ", "i\xCC\x87"},  // dotted capital I keeps its dot as a combining mark
      {"ẞ", "ß"},
      {"ΟΔΟΣ ΟΔΟΣ", "οδος οδος"},  // final sigma
      {"ǅ", "ǆ"},
      {"𐐀", "𐐨"},  // outside the BMP
      {"", ""},
      {"a\xffZ", "a\xEF\xBF\xBDz"},
  };
  for (const auto& [in, out] : lower) EXPECT_EQ(text::to_lower(in), out) << in;

  EXPECT_EQ(text::to_upper("straße"), "STRASSE");
  EXPECT_EQ(text::to_upper("ﬁx"), "FIX");
  // Growth beyond the first guess of the output size.
  EXPECT_EQ(text::to_upper("ßßßßßßßßßßßßßßßßßßßßßßßß"), std::string(48, 'S'));
}

TEST(Unicode, CharacterClasses) {
  struct Case {
    char32_t c;
    bool white, alpha, numeric;
  };
  // clang-format off
  const Case cases[] = {
      {U' ', true, false, false},
      {U'\t', true, false, false},
      {0x85, true, false, false},
      {0xA0, true, false, false},
      {0x2003, true, false, false},
      {0x3000, true, false, false},
      {0x200B, false, false, false},  // zero width space is not White_Space
      {U'a', false, true, false},
      {U'é', false, true, false},
      {0x3042, false, true, false},
      {0x0345, false, true, false},  // a combining mark that is Alphabetic
      {U'7', false, false, true},
      {0x0663, false, false, true},  // Arabic-Indic digit three
      {0x216B, false, true, true},   // Roman numeral twelve: a letter number
      {0x00BD, false, false, true},  // one half
      {U'_', false, false, false},
      {U'-', false, false, false},
      {0x1F44D, false, false, false},
      {0x110000, false, false, false},
  };
  // clang-format on
  for (const auto& c : cases) {
    EXPECT_EQ(text::is_white_space(c.c), c.white) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(text::is_alphabetic(c.c), c.alpha) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(text::is_numeric(c.c), c.numeric) << std::hex << static_cast<std::uint32_t>(c.c);
    EXPECT_EQ(text::is_alphanumeric(c.c), c.alpha || c.numeric)
        << std::hex << static_cast<std::uint32_t>(c.c);
  }
}

TEST(Unicode, TrimUsesWhiteSpaceProperty) {
  const std::string nbsp = "\u00A0", ideo = "\u3000", zwsp = "\u200B";
  EXPECT_EQ(text::trim(nbsp + " \n word two\t" + ideo), "word two");
  EXPECT_EQ(text::trim_start(nbsp + "x "), "x ");
  EXPECT_EQ(text::trim_end(" x" + nbsp), " x");
  EXPECT_EQ(text::trim(zwsp + "x"), zwsp + "x");
  EXPECT_EQ(text::trim(" \t" + ideo), "");
  EXPECT_EQ(text::trim(""), "");
  // A stray byte is text, not space, and is never cut in half.
  EXPECT_EQ(text::trim(" \xE3\x80 "), "\xE3\x80");
  EXPECT_EQ(text::trim("é "), "é");
}

TEST(Unicode, SplitOnWhiteSpaceRuns) {
  using V = std::vector<std::string_view>;
  EXPECT_EQ(text::split_white_space("  a\u2003\u2003b\n\tc  "), (V{"a", "b", "c"}));
  EXPECT_EQ(text::split_white_space("one"), (V{"one"}));
  EXPECT_EQ(text::split_white_space(" \u00A0 "), V{});
  EXPECT_EQ(text::split_white_space(""), V{});
  EXPECT_EQ(text::split_white_space("déjà\u3000vu"), (V{"déjà", "vu"}));
}

TEST(Unicode, CountAndTake) {
  EXPECT_EQ(text::count_chars(""), 0u);
  EXPECT_EQ(text::count_chars("héllo"), 5u);
  EXPECT_EQ(text::count_chars("👍🏽"), 2u);
  EXPECT_EQ(text::count_chars("a\xff\xfe"), 3u);
  EXPECT_EQ(text::count_chars("\xe2\x82"), 2u);

  EXPECT_EQ(text::take_chars("héllo", 2), "hé");
  EXPECT_EQ(text::take_chars("héllo", 0), "");
  EXPECT_EQ(text::take_chars("héllo", 99), "héllo");
  EXPECT_EQ(text::take_chars("👍x", 1), "👍");
}

TEST(Unicode, DecodeReplacesMaximalIllFormedSubparts) {
  constexpr char32_t R = 0xFFFD;
  const std::pair<std::string, std::u32string> cases[] = {
      {"aé👍", U"aé👍"},
      {"a\xe2\x82z", {U'a', R, U'z'}},     // truncated sequence: one replacement
      {"\xc0\xaf", {R, R}},                // overlong
      {"\xed\xa0\x80", {R, R, R}},         // surrogate
      {"\xf4\x90\x80\x80", {R, R, R, R}},  // above U+10FFFF
      {"\xf0\x9f\x91", {R}},
      {"\x80x", {R, U'x'}},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(text::decode(in), out);

  EXPECT_FALSE(text::is_valid_utf8("\xed\xa0\x80"));
  EXPECT_FALSE(text::is_valid_utf8("\xc0\xaf"));
  EXPECT_TRUE(text::is_valid_utf8("aé👍"));
  EXPECT_EQ(text::lossy_utf8("ok é"), "ok é");
  EXPECT_EQ(text::lossy_utf8("x\xffy"), "x\xEF\xBF\xBDy");
}

TEST(Unicode, EncodeRoundTripsAndRefusesNonScalars) {
  EXPECT_EQ(text::encode(text::decode("aé€👍")), "aé€👍");
  EXPECT_EQ(text::encode(char32_t{0xD800}), "\xEF\xBF\xBD");
  EXPECT_EQ(text::encode(char32_t{0x110000}), "\xEF\xBF\xBD");
  EXPECT_EQ(text::encode(char32_t{0x10FFFF}), "\xF4\x8F\xBF\xBF");
}

TEST(Unicode, EscapeControlsKeepsTextAndEscapesWhatATerminalWouldObey) {
  // clang-format off
  const std::pair<std::string, std::string> cases[] = {
      {"plain → déjà 𐐀 \"q\" \\ ok", "plain → déjà 𐐀 \"q\" \\ ok"},
      {"", ""},
      {"\x1b]0;title\x07", "\\x1b]0;title\\x07"},          // OSC that sets a window title
      {"a\nb\r\tc", "a\\x0ab\\x0d\\x09c"},
      {std::string("nul\0x", 5), "nul\\x00x"},
      {"del\x7f", "del\\x7f"},
      {"\xc2\x9b" "31m", "\\x9b31m"},                         // C1 CSI as UTF-8: one escape
      {"\xc2\x80\xc2\x9f\xc2\xa0", "\\x80\\x9f\xc2\xa0"},  // C1 ends at U+009F
      {"raw\x9b" "1m", "raw\\x9b1m"},                         // a lone C1 byte is not UTF-8
      {"cut\xe2\x82", "cut\\xe2\\x82"},                       // truncated sequence
      {"\xed\xa0\x80", "\\xed\\xa0\\x80"},                    // surrogate
  };
  // clang-format on
  for (const auto& [in, out] : cases) EXPECT_EQ(text::escape_controls(in), out) << in;
}

}  // namespace
