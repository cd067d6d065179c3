/*
 * These table tests cover the text going into and coming out of yt-dlp: the arguments built for a
 * download, the progress lines and error output read back, and the browser setting taken from the
 * environment. They also check helpers for live capture and direct streams, which find a number in
 * JSON-like text, split a size into byte ranges and recognise YouTube links. Apart from
 * ProgressAccount, which carries totals from line to line, and the cookies test, which changes the
 * process environment, each case stands alone.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "media/import/extraction.h"
#include "media/import/live_capture.h"
#include "media/import/ytdlp_output.h"

namespace tv {
namespace {

// What one progress line should report: bytes summed over the files so far, and a fraction that
// never goes above 0.99 in these cases.
struct Expected {
  double fraction;
  std::uint64_t downloaded;
  std::uint64_t total;
};

// Each case feeds its lines in order; a line expecting nothing must report
// nothing.
struct AccountCase {
  const char* name;
  std::vector<std::pair<std::string, std::optional<Expected>>> lines;
};

// A new Destination line adds the finished file to a running base: after 1000 of 1000, a line with
// 100 of 400 gives 1100 / 1400, about 0.786. With no total, the bytes so far stand in for it, so
// 500 / 500 is 1 and is capped at 0.99. Sums stop at the largest 64-bit value instead of wrapping,
// which would make the progress jump back.
TEST(ProgressAccount, ReportsOverallFractionAcrossFiles) {
  const std::vector<AccountCase> cases = {
      {"two files in a row",
       {{"[download] Destination: v.f299.mp4", std::nullopt},
        {"TESSARVOLDE-PROG 500 1000", Expected{0.5, 500, 1000}},
        {"TESSARVOLDE-PROG 1000 1000", Expected{0.99, 1000, 1000}},
        {"[download] Destination: v.f140.m4a", std::nullopt},
        {"[download] v.f140.m4a has already been downloaded", std::nullopt},
        {"TESSARVOLDE-PROG 100 400", Expected{1100.0 / 1400.0, 1100, 1400}}}},
      {"no total yet: capped", {{"TESSARVOLDE-PROG 500 NA", Expected{0.99, 500, 500}}}},
      {"NA twice, one token, junk",
       {{"TESSARVOLDE-PROG NA NA", std::nullopt},
        {"TESSARVOLDE-PROG 500", std::nullopt},
        {"TESSARVOLDE-PROG -5 10", std::nullopt},
        {"TESSARVOLDE-PROG 123456789012345678901 10", std::nullopt},
        {"[youtube] abc: Downloading webpage", std::nullopt}}},
      {"a lower fraction with bytes is still reported",
       {{"TESSARVOLDE-PROG 800 1000", Expected{0.8, 800, 1000}},
        {"TESSARVOLDE-PROG 100 2000", Expected{0.05, 100, 2000}}}},
      {"zero bytes and no gain say nothing",
       {{"TESSARVOLDE-PROG 0 1000", std::nullopt}, {"TESSARVOLDE-PROG +10 1000", Expected{0.01, 10, 1000}}}},
      {"a total that would overflow saturates",
       {{"TESSARVOLDE-PROG 18446744073709551615 18446744073709551615",
         Expected{0.99, 18446744073709551615ull, 18446744073709551615ull}},
        {"[download] Destination: b", std::nullopt},
        {"TESSARVOLDE-PROG 5 10", Expected{0.99, 18446744073709551615ull, 18446744073709551615ull}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a fresh account, since the totals of earlier files would otherwise leak into
    // the next one.
    ProgressAccount account;
    for (const auto& [line, expected] : c.lines) {
      SCOPED_TRACE(line);
      auto report = account.feed(line);
      // This must stop the test on a mismatch, because the lines below read the report without
      // checking it again.
      ASSERT_EQ(report.has_value(), expected.has_value());
      if (!expected) continue;
      EXPECT_NEAR(report->fraction, expected->fraction, 1e-9);
      EXPECT_EQ(report->downloaded, expected->downloaded);
      EXPECT_EQ(report->total, expected->total);
    }
  }
}

// The link here is "-x", which would be read as an option if it did not follow "--". A section
// becomes "*start-end" with "inf" for an open end, and whole seconds are written without decimals:
// 90 gives "*90-inf" and 90.5 gives "*90.5-inf".
TEST(YtdlpArgs, SectionsCookiesAndTheLinkAfterDoubleDash) {
  struct Case {
    std::optional<DownloadSection> section;
    std::optional<std::string> cookies;
    std::vector<std::string> expected_tail;
  };
  const std::string tmpl = "/v/u.%(ext)s";
  const std::vector<Case> cases = {
      {DownloadSection{0, 30}, std::nullopt,
       {"--download-sections", "*0-30", "--force-keyframes-at-cuts", "-o", tmpl, "--", "-x"}},
      {DownloadSection{90, std::nullopt}, std::nullopt,
       {"--download-sections", "*90-inf", "--force-keyframes-at-cuts", "-o", tmpl, "--", "-x"}},
      {DownloadSection{90.5, std::nullopt}, std::nullopt,
       {"--download-sections", "*90.5-inf", "--force-keyframes-at-cuts", "-o", tmpl, "--", "-x"}},
      {std::nullopt, std::string("firefox"),
       {"--cookies-from-browser", "firefox", "-o", tmpl, "--", "-x"}},
  };
  for (const auto& c : cases) {
    auto args = ytdlp_download_args("-x", tmpl, c.cookies, c.section, std::nullopt);
    // Guards the subtraction below, which would step before the start of a shorter list.
    ASSERT_GE(args.size(), c.expected_tail.size());
    std::vector<std::string> tail(args.end() - static_cast<long>(c.expected_tail.size()), args.end());
    EXPECT_EQ(tail, c.expected_tail);
    // The twelve fixed options, live capture from the start among them.
    EXPECT_EQ(args[0], "-f");
    EXPECT_NE(std::find(args.begin(), args.end(), "--live-from-start"), args.end());
  }
  auto with_ffmpeg = ytdlp_download_args("u", tmpl, std::nullopt, std::nullopt, "/opt/ff");
  // The ffmpeg location goes in front of the fixed options; without it the list starts with "-f",
  // as checked above.
  EXPECT_EQ(with_ffmpeg[0], "--ffmpeg-location");
  EXPECT_EQ(with_ffmpeg[1], "/opt/ff");
}

// The value is trimmed first. Unset, blank, the word "None" and bytes that are not UTF-8 all mean
// that no browser cookies are used.
TEST(YtdlpCookies, BrowserFromTheEnvironment) {
  const std::vector<std::pair<std::optional<std::string>, std::optional<std::string>>> cases = {
      {std::nullopt, std::nullopt},          {std::string(" None "), std::nullopt},
      {std::string("   "), std::nullopt},    {std::string(" chrome "), std::string("chrome")},
      {std::string("\xff"), std::nullopt},
  };
  for (const auto& [value, expected] : cases) {
    if (value)
      setenv("YTDLP_COOKIES_BROWSER", value->c_str(), 1);
    else
      unsetenv("YTDLP_COOKIES_BROWSER");
    EXPECT_EQ(read_cookies_browser(), expected) << value.value_or("(unset)");
  }
  // The environment outlives the test, so a leftover value would reach later tests in the same
  // process.
  unsetenv("YTDLP_COOKIES_BROWSER");
}

// Known phrases in the deciding line give a fixed message; anything else gives the generic one
// with that line in brackets. The private-video line also contains "Sign in", so those words alone
// must not select the bot message. The quoted line is cut at 400 characters: "ERROR: " takes 7,
// which leaves 393 of the 1000 x's.
TEST(YtdlpFailure, MessagesFromTheLastErrorLine) {
  const std::string link = "https://example.test/v";
  // Output with no ERROR or WARNING line gets exactly this text, with nothing quoted after it.
  const std::string generic = "Couldn't download " + link +
                              ". Check the link is a public YouTube / X / direct video URL.";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"ERROR: [youtube] x: Sign in to confirm you're not a bot",
       "YouTube detected too many downloads from this computer. Please wait and retry in a few "
       "hours."},
      {"ERROR: [youtube] x: Private video. Sign in if you've been granted access to this video",
       "This video is private or members-only — can't download it."},
      {"ERROR: Video unavailable\r\n", "This video is unavailable (deleted, region-locked, or age-restricted)."},
      {"ERROR: could not copy Cookies: Operation not permitted",
       "The system blocked access to browser cookies. Unset YTDLP_COOKIES_BROWSER or let this "
       "app read the browser's profile."},
      // The last matching line decides, WARNING lines count too.
      {"ERROR: Private video\nWARNING: slow network\n", generic + " (WARNING: slow network)"},
      {"plain noise\nmore noise\n", generic},
      {"ERROR: bad \xff byte", generic + " (ERROR: bad \xEF\xBF\xBD byte)"},
      {"ERROR: " + std::string(1000, 'x'), generic + " (ERROR: " + std::string(393, 'x') + ")"},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(map_ytdlp_failure(link, text), expected) << text.substr(0, 60);
  }
}

// The key is passed with its quotes, and a colon, optional space and bare digits must follow. A
// quoted number, a minus sign or a value past 64 bits gives no result, not a partial or wrapped
// one.
TEST(NumberAfterKey, ReadsTheDigitsAfterTheColon) {
  const std::vector<std::pair<std::string, std::optional<std::uint64_t>>> cases = {
      {R"({"index": 40, "fragment_count": 120})", 40},
      {R"({"index":7})", 7},
      {R"({"index": "7"})", std::nullopt},
      {R"({"index" 7})", std::nullopt},
      {R"({"other": 1})", std::nullopt},
      {R"({"index": 18446744073709551615})", 18446744073709551615ull},
      {R"({"index": 99999999999999999999})", std::nullopt},
      {R"({"index": -3})", std::nullopt},
  };
  for (const auto& [text, expected] : cases) {
    EXPECT_EQ(number_after_key(text, "\"index\""), expected) << text;
  }
}

// Both ends of a range are inclusive and the step is a quarter of the size, rounded up. Size 10
// has a step of 3, so the last range is the single byte 9; size 9 also has a step of 3 and needs
// only three ranges. The largest size checks the rounding: adding 3 before dividing would wrap
// around to 2.
TEST(StreamChunks, FourRangesOrFewer) {
  using Ranges = std::vector<std::pair<std::uint64_t, std::uint64_t>>;
  const std::vector<std::pair<std::uint64_t, Ranges>> cases = {
      {10, {{0, 2}, {3, 5}, {6, 8}, {9, 9}}},
      {9, {{0, 2}, {3, 5}, {6, 8}}},
      {1, {{0, 0}}},
      {0, {}},
      {18446744073709551615ull,
       {{0, 4611686018427387903ull},
        {4611686018427387904ull, 9223372036854775807ull},
        {9223372036854775808ull, 13835058055282163711ull},
        {13835058055282163712ull, 18446744073709551614ull}}},
  };
  for (const auto& [size, expected] : cases) EXPECT_EQ(stream_chunks(size), expected) << size;
  // The part number goes after the whole name, extension included.
  EXPECT_EQ(chunk_file("/v/u__video.mp4", 2), "/v/u__video.mp4.part2");
}

// The match ignores case and looks at the whole link, not just the host, so a local address with
// "youtube.com/" in its path counts. The slash is required, which is why the bare domain does not.
TEST(YoutubeLink, DomainFollowedBySlashAnywhere) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"https://www.YouTube.com/watch?v=x", true}, {"https://YOUTU.BE/x", true},
      {"http://127.0.0.1:9/youtube.com/live.m3u8", true}, {"https://youtube.com", false},
      {"https://example.com/v.mp4", false},
  };
  for (const auto& [link, expected] : cases) EXPECT_EQ(is_youtube_link(link), expected) << link;
}

}  // namespace
}  // namespace tv
