/*
 * Covers the text encodings and strict parsers: percent and form encoding, Base64, UUIDs,
 * whole-string numbers and hashes. Encoders are checked by decoding their output again or against
 * fixed text, and parsers also by what they refuse.
 */
#include <gtest/gtest.h>

#include <set>

#include "base/encoding.h"

namespace {

TEST(Percent, EncodesAllButUnreservedAndDecodesBack) {
  EXPECT_EQ(base::percent_encode("a b/c?é~"), "a%20b%2Fc%3F%C3%A9~");
  EXPECT_EQ(base::percent_encode("/x y/z", "/"), "/x%20y/z");
  // The explicit length keeps the leading zero byte, which would otherwise end the string at once.
  const std::string raw("\x00\xff+%/ ", 6);
  EXPECT_EQ(base::percent_decode(base::percent_encode(raw)), raw);
}

TEST(Percent, DecodeLeavesMalformedEscapesAndPlusAlone) {
  EXPECT_EQ(base::percent_decode("a%2Bb+c"), "a+b+c");
  // "zz" is not hex and "%4" is one digit short, so both stay as written. Plus becomes a space
  // only in form_decode.
  EXPECT_EQ(base::percent_decode("%zz%4"), "%zz%4");
  EXPECT_EQ(base::percent_decode("%"), "%");
  EXPECT_EQ(base::form_decode("a+b%20c"), "a b c");
}

TEST(Percent, UrlForLogKeepsNoQueryOrFragment) {
  // What follows the first "#" is all fragment, so the "?" in "#a?b" starts no query and gets no
  // mark of its own.
  const std::pair<const char*, const char*> cases[] = {
      {"http://127.0.0.1:8787/connect?platform=x&wt=wt_secret", "http://127.0.0.1:8787/connect?\u2026"},
      {"https://h/p#access_token=t", "https://h/p#\u2026"},
      {"https://h/p?a=1#t", "https://h/p?\u2026#\u2026"},
      {"https://h/#a?b", "https://h/#\u2026"},
      {"file:///home/ana/clips", "file:///home/ana/clips"},
      {"", ""},
  };
  for (const auto& [url, logged] : cases) EXPECT_EQ(base::url_for_log(url), logged) << url;
}

TEST(Base64, RoundTripsAndRefusesJunk) {
  const std::string bytes("\x00\x01\xfe\xffhello", 9);
  const auto enc = base::base64_encode(bytes);
  EXPECT_EQ(base::base64_decode(enc), bytes);
  EXPECT_EQ(base::base64_encode("ab"), "YWI=");
  // In turn: padding missing, a character outside the alphabet, and padding before the end in two
  // places.
  for (const char* bad : {"YWI", "Y$I=", "Y=WI", "YW=I"}) {
    EXPECT_FALSE(base::base64_decode(bad).has_value()) << bad;
  }
}

TEST(Uuid, V4IsLowerCaseHyphenatedAndRandom) {
  std::set<std::string> seen;
  for (int i = 0; i < 100; ++i) {
    const auto u = base::uuid_v4();
    EXPECT_TRUE(base::is_uuid_lower(u)) << u;
    // Index 14 follows 8 digits, a hyphen, 4 digits and a hyphen; the version digit stands there.
    EXPECT_EQ(u[14], '4');
    seen.insert(u);
  }
  EXPECT_EQ(seen.size(), 100u);
  EXPECT_FALSE(base::is_uuid_lower("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  EXPECT_TRUE(base::is_uuid("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
  // This has the full 36 characters, so only the misplaced hyphen can give it away.
  EXPECT_FALSE(base::is_uuid("6f9619ff8b86-d011-b42d-00c04fc964ff0"));
}

TEST(Parsers, WholeStringOnly) {
  EXPECT_EQ(base::parse_int("-12"), -12);
  EXPECT_FALSE(base::parse_int("12a").has_value());
  EXPECT_FALSE(base::parse_int(" 1").has_value());
  EXPECT_FALSE(base::parse_uint("-1").has_value());
  EXPECT_FALSE(base::parse_uint("+1").has_value());
  // The largest unsigned 64-bit value parses; one more must be refused, not wrapped to 0.
  EXPECT_EQ(base::parse_uint("18446744073709551615"), 18446744073709551615ull);
  EXPECT_FALSE(base::parse_uint("18446744073709551616").has_value());
  EXPECT_EQ(base::parse_double("2.5"), 2.5);
}

TEST(Hashes, Sha256Hex) {
  EXPECT_EQ(base::sha256_hex("abc"),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(base::to_hex(std::string("\x01\xab", 2)), "01ab");
}

}  // namespace
