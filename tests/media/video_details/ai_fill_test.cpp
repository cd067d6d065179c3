// The AI fill of a video's details against the local backend, replies
// scripted: what is sent, what each reply stores, and the date rule.

#include "media/video_details/ai_fill.h"

#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/backend/online.h"
#include "app/local_logs.h"
#include "app/session.h"
#include "base/clock.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "media/video_details/video_date.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// Days since 1970 times 86400 gives Unix seconds at 00:00 UTC. The cast comes before the
// multiplication because year 500000000000 needs about 1.58e19 seconds, which is too much for a
// signed 64-bit value but fits an unsigned one.
std::uint64_t midnight(std::int64_t y, unsigned m, unsigned d) {
  return static_cast<std::uint64_t>(base::days_from_civil({y, m, d})) * 86400;
}

TEST(ParseVideoDate, YearMonthDayOrNothing) {
  // The month must be 1 to 12 and the day 1 to 31, but a day past the month's end carries over:
  // 2023-02-30 is two days after 28 February, so 2 March. Plus signs and leading zeros are
  // accepted; minus signs, blanks and hex are not. 4294967297 is 2^32 + 1, which would turn into
  // month 1 if it were cut to 32 bits.
  const std::pair<std::string, std::optional<std::uint64_t>> cases[] = {
      {"2023-07-14", midnight(2023, 7, 14)},
      {"1970-01-01", 0},
      {"2023-02-30", midnight(2023, 3, 2)},
      {"2024-02-31", midnight(2024, 3, 2)},
      {"+2023-+7-+14", midnight(2023, 7, 14)},
      {"002023-007-014", midnight(2023, 7, 14)},
      {"500000000000-01-01", midnight(500'000'000'000, 1, 1)},
      {"1969-12-31", std::nullopt},
      {"2023-13-01", std::nullopt},
      {"2023-00-10", std::nullopt},
      {"2023-01-32", std::nullopt},
      {"2023-01-00", std::nullopt},
      {"2023-7", std::nullopt},
      {"July 2023", std::nullopt},
      {"-2023-01-01", std::nullopt},
      {"2023-07-14 ", std::nullopt},
      {"2023--07-14", std::nullopt},
      {"2023-0x7-14", std::nullopt},
      {"2023-4294967297-01", std::nullopt},
      // The day count of these years does not fit: refused, never wrapped.
      {"9223372036854775807-12-31", std::nullopt},
      {"600000000000-01-01", std::nullopt},
      {"99999999999999999999-01-01", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(parse_video_date(text), expected) << text;
}

// Gives each test a fresh home with a signed-in device, one video record and a transcript. home_
// is declared before backend_, so it is constructed first and destroyed last.
class AiFill : public ::testing::Test {
 protected:
  // The title and import time set here are the starting values that the reply table below expects
  // to find untouched until a reply changes them.
  void SetUp() override {
    backend_test::sign_in_this_device(backend_);
    video_ = home_.path() / "v" / "v.mp4";
    testsupport::write_text(video_, "x");
    VideoInfo info;
    info.uuid = "v";
    info.title = "Old title";
    info.imported_at_unix = 1'600'000'000;
    ASSERT_TRUE(write_video_info(video_, info).ok());
    set_text("We talk about beans in the garden.");
  }
  // Replaces the whole transcript with a document that holds nothing but the text.
  void set_text(const std::string& text) {
    testsupport::write_text(transcript_json_path(video_), Json{{"text", text}}.dump());
  }
  // Has to be called before the fill it is meant for, since the backend answers from what was
  // scripted.
  void reply(int status, const Json& body) {
    backend_.script("POST", "/api/llm/grok-fill", {status, body.dump()});
  }
  // Reads the record from disk on every call, so a check sees what was stored and not a cached
  // copy. The record must exist, as the result is dereferenced unchecked.
  VideoInfo info() { return *read_video_info(video_); }
  std::vector<backend_test::SeenRequest> calls() { return backend_.requests_to("/api/llm/grok-fill"); }

  testsupport::TempHome home_;
  backend_test::LocalBackend backend_;
  fs::path video_;
};

// The cases share one record and run in order, so each row's expected values include what earlier
// rows stored. The note from the first row is still expected in the last, and the date 2023-03-02
// from the third row stays through the rest. Reordering rows means recomputing these columns.
TEST_F(AiFill, EachReplyStoresWhatItCarries) {
  const auto old = info();
  const struct {
    const char* name;
    int status;
    Json reply;
    std::optional<std::string> error;
    std::optional<std::string> title, notes;
    std::uint64_t imported;
  } cases[] = {
      {"only notes", 200, {{"title", "  "}, {"date", nullptr}, {"notes", " A short note. "}},
       std::nullopt, "Old title", "A short note.", old.imported_at_unix},
      {"an overflowing date", 200, {{"date", "9223372036854775807-12-31"}}, std::nullopt,
       "Old title", "A short note.", old.imported_at_unix},
      {"a date that carries over", 200, {{"date", "2023-02-30"}}, std::nullopt, "Old title",
       "A short note.", midnight(2023, 3, 2)},
      {"markup and control bytes stay text", 200, {{"title", "<b>Beans</b>\u0001"}}, std::nullopt,
       "<b>Beans</b>\u0001", "A short note.", midnight(2023, 3, 2)},
      {"an API error saves nothing", 200, {{"title", "New"}, {"error", "no results"}},
       "grok-fill API error: no results", "<b>Beans</b>\u0001", "A short note.",
       midnight(2023, 3, 2)},
      {"HTTP 500", 500, {{"title", "New"}}, "grok-fill returned HTTP 500: {\"title\":\"New\"}",
       "<b>Beans</b>\u0001", "A short note.", midnight(2023, 3, 2)},
      {"off the schema", 200, {{"title", 5}}, "parse grok-fill response (raw: {\"title\":5})",
       "<b>Beans</b>\u0001", "A short note.", midnight(2023, 3, 2)},
  };
  for (const auto& c : cases) {
    reply(c.status, c.reply);
    auto done = ai_fill_video_info(video_, "hint");
    // The error text is read next, so an unexpected success has to end the test here.
    if (c.error) {
      ASSERT_FALSE(done.ok()) << c.name;
      EXPECT_EQ(done.error().message(), *c.error) << c.name;
    } else {
      EXPECT_TRUE(done.ok()) << c.name << ": " << done.error().chain();
    }
    // Checked after failures too: a reply that carries an error, a bad status or a wrong type must
    // leave the stored fields as they were, even when it also holds a usable title.
    EXPECT_EQ(info().title, c.title) << c.name;
    EXPECT_EQ(info().private_notes.value_or(""), c.notes.value_or("")) << c.name;
    EXPECT_EQ(info().imported_at_unix, c.imported) << c.name;
  }
  // One log row per call, "ok" false for the failed status.
  const auto rows = parse_log_rows(testsupport::read_text(*local_log_path("logs.json"))).rows;
  std::vector<bool> ok;
  for (const auto& row : rows)
    if (row.value("kind", "") == "grok_fill") ok.push_back(row["ok"]);
  // The API error and the reply off the schema both came with status 200 and still log true. The
  // flag follows the HTTP status, not whether something was stored.
  EXPECT_EQ(ok, (std::vector<bool>{true, true, true, true, true, false, true}));
}

// The first fill stores the date; the second brings the same one and has nothing to change. A
// rewrite with equal contents would still move the file's modification time, which is what gets
// compared.
TEST_F(AiFill, TheSameDateDoesNotRewriteTheRecord) {
  reply(200, {{"date", "2023-07-14"}});
  ASSERT_TRUE(ai_fill_video_info(video_, "").ok());
  const auto written = fs::last_write_time(*video_info_path(video_));
  reply(200, {{"date", "2023-07-14"}});
  ASSERT_TRUE(ai_fill_video_info(video_, "").ok());
  EXPECT_EQ(fs::last_write_time(*video_info_path(video_)), written);
}

TEST_F(AiFill, SendsTheFirstFifteenHundredCharactersAndTheDevice) {
  // Each "été " is 4 characters but 6 bytes in UTF-8, so an excerpt cut at 1500 bytes would differ
  // from one cut at 1500 characters. The leading blank is part of the expected excerpt, so the
  // text is not trimmed before the cut.
  std::string text = " ";
  while (base::text::count_chars(text) < 5000) text += "\u00e9t\u00e9 ";
  set_text(text);
  // Without a session file the request goes out with no Authorization header, and the device
  // headers alone say where it comes from.
  fs::remove(*session_file_path());
  reply(200, Json::object());
  ASSERT_TRUE(ai_fill_video_info(video_, "My hint").ok());
  const auto seen = calls();
  ASSERT_EQ(seen.size(), 1u);
  EXPECT_EQ(*base::json::parse(seen[0].body),
            (Json{{"title_hint", "My hint"},
                  {"transcript_excerpt", std::string(base::text::take_chars(text, 1500))}}));
  EXPECT_EQ(seen[0].body.find("\"title_hint\""), 1u);  // keys in the table's order
  EXPECT_FALSE(seen[0].header("Authorization"));
  EXPECT_TRUE(seen[0].header("X-Device-UUID"));
  EXPECT_TRUE(seen[0].header("X-Computer-Name"));
  EXPECT_EQ(seen[0].header("X-Tessarvolde-Feature"), "grok-fill");

  // A transcript of nothing but white space counts as missing.
  set_text(" \n\t ");
  auto blank = ai_fill_video_info(video_, "");
  ASSERT_FALSE(blank.ok());
  EXPECT_EQ(blank.error().message(), "transcript not available for this video");
  // Still the one earlier request: the blank transcript is refused before the backend is called.
  EXPECT_EQ(calls().size(), 1u);
}

}  // namespace
}  // namespace tv
