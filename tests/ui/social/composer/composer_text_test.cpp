// The composer's text and time rules as tables: the quoted post's id, the
// account labels, the counter, the When row's hint and default, the time a
// scheduled post is sent with (zone pinned, across changes of offset), and
// the script that reopens a draft's text.

#include "ui/social/composer/composer_text.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "base/json.h"
#include "support/zone_guard.h"

namespace tv {
namespace {

using testsupport::ZoneGuard;

// Input without a status path must be digits from end to end, so "12a" fails. After "/status/" the
// leading digits are taken and the rest is ignored, and the first such part wins. Surrounding
// blanks are cut beforehand, the no-break space included.
TEST(ComposerText, QuotedPostId) {
  struct Case {
    const char* quote;
    std::optional<std::string> id;
  };
  const Case cases[] = {
      {"", std::nullopt},
      {"   \t ", std::nullopt},
      {"1234567890", "1234567890"},
      {"  42\u00a0", "42"},
      {"https://x.com/ann/status/1790000000000000001?s=20", "1790000000000000001"},
      {"https://x.com/ann/status/12/photo/1", "12"},
      {"https://x.com/ann/status/abc", std::nullopt},
      {"https://x.com/ann/status/", std::nullopt},
      {"https://x.com/ann", std::nullopt},
      {"abc", std::nullopt},
      {"12a", std::nullopt},
      {"a/status/1/status/2", "1"},
      {"\u0661\u0662", std::nullopt},  // digits of another script are no id
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.quote);
    EXPECT_EQ(tweet_id_from_quote(c.quote), c.id);
  }
}

TEST(ComposerText, AccountLabels) {
  EXPECT_EQ(x_account_option_label(XAccount{"1", "ann", std::string("Ann Lee"), std::nullopt}),
            "X · Ann Lee (@ann)");
  // Without a display name the user name stands in for it unchanged, while the handle loses all
  // its leading @ signs before one is put back: "@@bob" becomes "@bob".
  EXPECT_EQ(x_account_option_label(XAccount{"2", "@@bob", std::nullopt, std::nullopt}), "X · @@bob (@bob)");
  struct Case {
    const char* platform;
    const char* label;
  };
  // Known platforms are matched without regard to case and get their usual spelling. One that is
  // not known, such as "instagram", is shown as it came.
  const Case cases[] = {{"tiktok", "TikTok · Cy (@cy)"},
                        {"youtube", "YouTube · Cy (@cy)"},
                        {"linkedin", "LinkedIn · Cy (@cy)"},
                        {"TikTok", "TikTok · Cy (@cy)"},
                        {"instagram", "instagram · Cy (@cy)"}};
  for (const Case& c : cases)
    EXPECT_EQ(zernio_account_option_label(ZernioAccount{"z", c.platform, "cy", "Cy", true}), c.label) << c.platform;
}

// Characters are counted, not bytes: "cafés" takes six bytes in UTF-8 and counts five, and the
// emoji takes four and counts one. Blanks count too, although publishing trims them, and the word
// stays plural for one.
TEST(ComposerText, CounterCountsCharactersAsTyped) {
  EXPECT_EQ(character_counter(""), "0 characters");
  EXPECT_EQ(character_counter("caf\u00e9s"), "5 characters");
  EXPECT_EQ(character_counter("\U0001F600"), "1 characters");
  EXPECT_EQ(character_counter("  a  "), "5 characters");
}

// At most two units are shown, each rounded down, and a second unit of zero is left out. 150
// seconds are two and a half minutes and read "In 2 minutes"; 90000 are 86400 + 3600, a day and an
// hour. Zero already counts as passed.
TEST(ComposerText, RelativeLabelAtTheRangeEdges) {
  struct Case {
    std::int64_t d;
    const char* label;
  };
  const Case cases[] = {
      {-5, "That time has passed — it'll post on the next check."},
      {0, "That time has passed — it'll post on the next check."},
      {59, "In less than a minute"},
      {60, "In 1 minute"},
      {150, "In 2 minutes"},
      {3600, "In 1 hour"},
      {3660, "In 1 hour and 1 minute"},
      {3720, "In 1 hour and 2 minutes"},
      {7200, "In 2 hours"},
      {86400, "In 1 day"},
      {90000, "In 1 day and 1 hour"},
      {172800, "In 2 days"},
      {180000, "In 2 days and 2 hours"},
  };
  // The label depends on the difference alone, so any fixed moment will do as the base.
  const std::int64_t now = 1'750'000'000;
  for (const Case& c : cases) EXPECT_EQ(relative_label_text(now + c.d, now), c.label) << c.d;
}

TEST(ComposerText, RelativeLabelReadsLocalTimeInBothForms) {
  // The zone must be set before the first parse, because local text is turned into a moment with
  // the zone in force at that time.
  ZoneGuard zone("Europe/Berlin");
  const std::int64_t now = *parse_local_datetime("2025-06-01T09:00");
  // From 09:00 to 10:01 is 3660 seconds, which is an hour and a minute. The next line uses the
  // form with seconds and blanks around it; text that fits neither form gives no label.
  EXPECT_EQ(relative_label("2025-06-01T10:01", now), "In 1 hour and 1 minute");
  EXPECT_EQ(relative_label(" 2025-06-01T09:00:30 ", now), "In less than a minute");
  EXPECT_EQ(relative_label("2025-06-01T09:00:", now), std::nullopt);  // 17 bytes: seconds form, no match
  EXPECT_EQ(relative_label("   ", now), std::nullopt);
  EXPECT_EQ(relative_label("tomorrow", now), std::nullopt);
  EXPECT_EQ(relative_label("2025-06-01T09:00junk", now), std::nullopt);
}

TEST(ComposerText, DefaultTimeIsOneMinuteAhead) {
  ZoneGuard zone("Europe/Berlin");
  const std::int64_t at_10_59_30 = *parse_local_datetime("2025-06-01T10:59:30");
  // 10:59:30 plus sixty seconds is 11:00:30, and the field holds whole minutes, so 11:00 is left.
  // The real lead can thus be shorter than a minute, here 30 seconds.
  EXPECT_EQ(default_schedule_at(at_10_59_30), "2025-06-01T11:00");
}

// The chosen wall time is sent as written, with ":00" added when it has no seconds, and then the
// offset. Keeping the offset in the string pins the moment, whatever zone the receiver is in.
TEST(ComposerText, ScheduledTimeTakesTheOffsetInForceAtThatTime) {
  struct Case {
    const char* zone;
    const char* value;
    const char* sent;
  };
  // The click happens in winter in every case: the offset is the chosen
  // time's, not the click's.
  const Case cases[] = {
      {"Europe/Berlin", "2025-06-01T09:05", "2025-06-01T09:05:00+02:00"},
      {"Europe/Berlin", "2025-06-01T09:05:30", "2025-06-01T09:05:30+02:00"},
      {"Europe/Berlin", "2025-01-15T09:05", "2025-01-15T09:05:00+01:00"},
      // Clocks go from 02:00 to 03:00: 02:30 does not exist, the offset before.
      {"Europe/Berlin", "2025-03-30T02:30", "2025-03-30T02:30:00+01:00"},
      {"Europe/Berlin", "2025-03-30T03:30", "2025-03-30T03:30:00+02:00"},
      // Clocks go from 03:00 back to 02:00: 02:30 happens twice, the first.
      {"Europe/Berlin", "2025-10-26T02:30", "2025-10-26T02:30:00+02:00"},
      {"America/New_York", "2025-07-04T18:00", "2025-07-04T18:00:00-04:00"},
      {"America/New_York", "2025-11-02T01:30", "2025-11-02T01:30:00-04:00"},
      {"Asia/Kolkata", "2025-07-04T18:00", "2025-07-04T18:00:00+05:30"},
      {"UTC", "2025-07-04T18:00", "2025-07-04T18:00:00+00:00"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.zone) + " " + c.value);
    // Set anew for each case and before the click is parsed, since both the click and the chosen
    // time are read as local times.
    ZoneGuard zone(c.zone);
    const std::int64_t winter_click = *parse_local_datetime("2025-01-10T12:00");
    EXPECT_EQ(scheduled_time_string(c.value, winter_click), c.sent);
  }
}

TEST(ComposerText, UnreadableTimeKeepsTheClickOffset) {
  ZoneGuard zone("Europe/Berlin");
  const std::int64_t summer_click = *parse_local_datetime("2025-07-10T12:00");
  // "9:5" cannot be read as a time, so there is no moment to look up an offset for. The text goes
  // out unchanged, without added seconds, and takes the +02:00 that Berlin has at the July click.
  EXPECT_EQ(scheduled_time_string("2025-06-01T9:5", summer_click), "2025-06-01T9:5+02:00");
}

TEST(ComposerText, DraftTextReachesTheFieldAsALiteral) {
  // The script does nothing when the field is absent. After writing the value it sends a bubbling
  // input event, because setting a value from script raises none and listeners would miss the
  // change.
  const std::string prefix = "(()=>{const ta=document.querySelector('.posts-textarea');if(ta){ta.value=";
  const std::string suffix = ";ta.dispatchEvent(new Event('input',{bubbles:true}));}})();";
  const char* texts[] = {"plain", "back`tick`", "${alert(1)}", "a\\b\\\\c", "line\nbreak\r\nend",
                         "</script><script>alert(1)</script>", "\u2028\u2029 \"quoted\" 'single'"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    const std::string script = textarea_writer_script(text);
    ASSERT_TRUE(script.starts_with(prefix));
    ASSERT_TRUE(script.ends_with(suffix));
    // What lies between the fixed head and tail is the literal alone, so it can be parsed by
    // itself and compared with the text that went in.
    const std::string literal = script.substr(prefix.size(), script.size() - prefix.size() - suffix.size());
    // A JSON string is a JavaScript string literal: no template, no `${`.
    ASSERT_EQ(literal.front(), '"');
    auto parsed = base::json::parse(literal);
    ASSERT_TRUE(parsed.ok());
    EXPECT_EQ(parsed.value().get<std::string>(), text);
    // A raw line break would end a quoted JavaScript string early and make the whole script a
    // syntax error, so breaks must appear escaped.
    EXPECT_EQ(literal.find('\n'), std::string::npos);
  }
}

}  // namespace
}  // namespace tv
