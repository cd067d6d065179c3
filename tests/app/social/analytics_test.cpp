// The analytics calls against the local backend: the strict reading of the
// list reply, the wording of each status, the range's query, the refresh
// request's diagnostic lines, and the short form of counts.

#include "app/social/analytics.h"

#include <gtest/gtest.h>

#include <limits>

#include "app/social/analytics_reply_stream.h"
#include "base/clock.h"
#include "base/json.h"
#include "base/log.h"
#include "social_fixture.h"

namespace social_test {
namespace {

using tv::AnalyticsRange;

// The object is left open on purpose: summary() appends further members and the closing brace.
const std::string kZeroSummary =
    R"({"total_views":0,"total_likes":0,"total_comments":0,"total_shares":0,"post_count":0,)"
    R"("avg_engagement_rate":0)";

// The text passed in must be empty or begin with a comma, since it follows the last member
// directly. A row can also close the object early to put stray text after it.
std::string summary(const std::string& more) {
  return kZeroSummary + more + "}";
}

// Holds the required members of a post only, so the optional ones can be tested as absent.
const std::string kPost =
    R"({"id":"p1","platform":"x","platform_post_id":"99","views":5,"likes":4,"comments":3,)"
    R"("shares":2,"engagement_rate":1.5})";

// A reply body and what reading it comes to: "ok" or the message's start.
struct ReplyRow {
  std::string body;
  // A text that ends in a colon and a space is a bare prefix, and the test then also demands that
  // the reader's own message follows it.
  std::string expected;
};

TEST(AnalyticsReply, ReadsStrictly) {
  // Unknown members and surrounding white space are accepted. A fraction in a count, a repeated
  // member, text after the object, a null list, a post without its platform_post_id and a null
  // count are each refused.
  const std::vector<ReplyRow> rows = {
      {summary(R"(,"posts":[])"), "ok"},
      {summary(R"(,"last_refreshed":null,"posts":[],"extra":[1,{"a":2}])"), "ok"},
      {" " + summary(R"(,"posts":[)" + kPost + "]") + "\n", "ok"},
      {summary(""), "parse analytics response: missing field `posts`"},
      {R"({"total_views":1.5,"total_likes":0,"total_comments":0,"total_shares":0,"post_count":0,)"
       R"("avg_engagement_rate":0,"posts":[]})",
       "parse analytics response: "},
      {summary(R"(,"posts":[],"posts":[])"), "parse analytics response: "},
      {summary(R"(,"posts":[]} x)"), "parse analytics response: "},
      {summary(R"(,"posts":null)"), "parse analytics response: "},
      {summary(R"(,"posts":[{"id":"p1","platform":"x","views":5,"likes":4,"comments":3,"shares":2,)"
               R"("engagement_rate":1}])"),
       "parse analytics response: "},
      {summary(R"(,"posts":[{"id":"p1","platform":"x","platform_post_id":"9","views":5,"likes":null,)"
               R"("comments":3,"shares":2,"engagement_rate":1}])"),
       "parse analytics response: "},
      {"", "parse analytics response: "},
  };
  for (const auto& row : rows) {
    auto read = tv::read_analytics_reply(row.body);
    const std::string got = read ? "ok" : read.error().message();
    // Only the start is compared, so the rows do not depend on the JSON reader's exact wording.
    EXPECT_EQ(got.substr(0, row.expected.size()), row.expected) << row.body;
    if (row.expected.ends_with(": ")) {
      EXPECT_GT(got.size(), row.expected.size()) << "no reader message: " << row.body;
    }
  }
}

TEST(AnalyticsReply, OptionalFieldsReadAsNone) {
  auto read = tv::read_analytics_reply(summary(R"(,"posts":[)" + kPost + "]"));
  // Stops the test here on failure, because the lines below dereference the result.
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->last_refreshed);
  ASSERT_EQ(read->posts.size(), 1u);
  const tv::AnalyticsPost& p = read->posts[0];
  EXPECT_FALSE(p.platform_post_url);
  EXPECT_FALSE(p.post_date);
  EXPECT_FALSE(p.caption);
  EXPECT_EQ(p.views, 5);
  EXPECT_EQ(p.engagement_rate, 1.5);
}

// The one-pass reader serves every reply the record reader accepts, with the
// same summary, and refuses every reply it refuses (whose message then comes
// from the record reader).
TEST(AnalyticsReply, OnePassAgreesWithTheRecordReader) {
  const std::string full_post =
      R"({"id":"p2","platform":"tiktok","platform_post_id":"7","platform_post_url":"https://x.example/7",)"
      R"("post_date":"2025-03-07T14:05:00Z","views":12,"likes":-3,"comments":0,"shares":1,)"
      R"("engagement_rate":2,"caption":"caf\u00e9 \"q\" <b>"})";
  // Ends right after the views key, so a row appends the value to test and then closes the post
  // and the list.
  const std::string with_views = R"({"id":"p1","platform":"x","platform_post_id":"99","likes":4,"comments":3,)"
                                 R"("shares":2,"engagement_rate":1.5,"views":)";
  // The zero summary with one member's value replaced, and no posts.
  const auto but = [](const std::string& field, const std::string& value) {
    std::string body = summary(R"(,"posts":[])");
    // The member is searched with its value of 0. The field must therefore be one of the zero
    // summary's, as replace throws when find comes back with npos.
    const std::string member = "\"" + field + "\":0";
    return body.replace(body.find(member), member.size(), "\"" + field + "\":" + value);
  };
  // The limits are tried on both sides. 9223372036854775807 is the largest int64 and passes, one
  // more is refused, and 1e400 does not fit a double. For depth, the outer object counts as a
  // level: 511 arrays inside it make 512, and 512 arrays make one too many. The group headings are
  // only for the reader, as the verdict comes from read_record.
  const std::vector<std::string> bodies = {
      // Accepted.
      but("avg_engagement_rate", "-2.5e3"),
      but("total_likes", "9223372036854775807"),
      summary(R"(,"posts":[])"),
      summary(R"(,"last_refreshed":"2025-03-07T14:00:00Z","posts":[)" + kPost + "," + kPost + "]"),
      summary(R"(,"last_refreshed":null,"posts":[],"extra":[1,{"a":2,"b":[{"a":3}]}],"more":{"posts":1})"),
      summary(R"(,"posts":[{"id":"p1","platform":"x","platform_post_id":"9","views":-0,"likes":9223372036854775807,)"
              R"("comments":-9223372036854775808,"shares":2,"engagement_rate":1e-300,"caption":null,)"
              R"("post_date":null,"platform_post_url":null,"unknown":{"views":"x"}}])"),
      R"({"posts":[],"avg_engagement_rate":0,"post_count":0,"total_shares":0,"total_comments":0,)"
      R"("total_likes":0,"total_views":0})",
      summary(R"(,"posts":[)" + full_post + "]"),
      // Nested as deep as a document may, then one level more.
      summary(R"(,"posts":[],"deep":)" + std::string(511, '[') + std::string(511, ']')),
      // Refused.
      summary(R"(,"posts":[],"deep":)" + std::string(512, '[') + std::string(512, ']')),
      summary(R"(,"posts":[)" + with_views + "9223372036854775808}]"),
      summary(R"(,"posts":[)" + with_views + "5.0}]"),
      summary(R"(,"posts":[)" + with_views + "1e2}]"),
      summary(R"(,"posts":[)" + with_views + "null}]"),
      summary(R"(,"posts":[)" + with_views + "\"5\"}]"),
      summary(R"(,"posts":[)" + with_views + "5,\"views\":5}]"),
      summary(R"(,"posts":[)" + with_views + "5,\"x\":1,\"x\":2}]"),
      summary(R"(,"posts":[],"extra":{"a":1,"a":1})"),
      summary(R"(,"posts":[],"extra":[{"a":1,"a":1}])"),
      summary(R"(,"posts":[{"id":"p1"}])"),
      summary(R"(,"posts":[1])"),
      summary(R"(,"posts":[[]])"),
      summary(R"(,"posts":{})"),
      summary(R"(,"posts":null)"),
      summary(R"(,"posts":[],"last_refreshed":5)"),
      summary(R"(,"posts":[],"post_count":1)"),
      but("avg_engagement_rate", "1e400"),
      but("avg_engagement_rate", "true"),
      but("total_views", "{}"),
      but("total_shares", "[]"),
      but("post_count", "-9223372036854775809"),
      summary(R"(,"posts":[]} x)"),
      summary(R"(,"posts":[]}])"),
      summary(""),
      R"([)" + summary(R"(,"posts":[])") + "]",
      "5",
      "null",
      "",
      summary(R"(,"posts":[],"s":"\ud800")"),
  };
  for (const std::string& body : bodies) {
    const auto record = base::json::read_record<tv::AnalyticsSummary>(body);
    const auto direct = tv::read_analytics_reply_in_one_pass(body);
    // Has to be fatal: if only the one-pass reader accepted a body, the comparison below would
    // dereference a failed record. The text is cut because the nested bodies run to over a
    // thousand characters.
    ASSERT_EQ(direct.has_value(), record.ok()) << body.substr(0, 200);
    if (direct) {
      EXPECT_EQ(*direct, *record) << body.substr(0, 200);
    }
  }
}

TEST(CompactNumber, Table) {
  // The unit is picked from the number before rounding, so 999950 becomes 1000.0K and not 1.0M. A
  // tie goes to the even digit: 1.25 is exact in binary and gives 1.2, while 1.05 is stored
  // slightly above its value and gives 1.1. The smallest int64 is included because its absolute
  // value does not fit the type.
  const std::vector<std::pair<std::int64_t, std::string>> rows = {
      {0, "0"},
      {999, "999"},
      {-999, "-999"},
      {1'000, "1.0K"},
      {1'050, "1.1K"},
      {1'250, "1.2K"},
      {1'500, "1.5K"},
      {999'949, "999.9K"},
      {999'950, "1000.0K"},
      {1'000'000, "1.0M"},
      {12'345'678, "12.3M"},
      {999'999'999, "1000.0M"},
      {2'500'000'000, "2.5B"},
      {-1'500, "-1.5K"},
      {std::numeric_limits<std::int64_t>::max(), "9223372036.9B"},
      {std::numeric_limits<std::int64_t>::min(), "-9223372036.9B"},
  };
  for (const auto& [n, text] : rows) EXPECT_EQ(tv::format_compact_number(n), text) << n;
  // 4.25 is an exact tie as well and goes to the even digit.
  EXPECT_EQ(tv::format_one_decimal(4.25), "4.2");
  EXPECT_EQ(tv::format_one_decimal(3.14159), "3.1");
  EXPECT_EQ(tv::format_one_decimal(0), "0.0");
}

// Adds to the signed-in fixture a record of the analytics diagnostic lines and a way to seed
// posts. The sink is process-wide state, so it is replaced only for the lifetime of one test.
class AnalyticsCalls : public SocialFixture {
 protected:
  AnalyticsCalls() {
    // The request wrapper writes lines of its own; these tests read the loop's.
    previous_sink_ = base::set_diag_sink([this](std::string_view line) {
      // The line arrives as a view, so it is copied into a string to outlive the call.
      if (line.starts_with("[analytics]")) lines_.emplace_back(line);
    });
  }
  // The sink refers to this object. The destructor's body runs before the members are destroyed,
  // so the sink is gone before lines_ is.
  ~AnalyticsCalls() override { base::set_diag_sink(previous_sink_); }

  // Hands the posts to the backend's control route under the fixture's own user and workspace, the
  // ones the session asks for.
  void seed_posts(Json posts) {
    backend_.control("POST", "/_control/analytics",
                     Json{{"email", kEmail}, {"workspace_uuid", kWs}, {"posts", std::move(posts)}});
  }

  base::DiagSink previous_sink_;
  // Holds the matching lines since the last clear, which a test with several rows must do itself.
  std::vector<std::string> lines_;
};

TEST_F(AnalyticsCalls, ListWordsEachStatusAndAsksForTheRange) {
  // A 204 fails even with a body that would read well, so the status is checked before the body.
  // Only 401 has a wording of its own, and the other statuses are named by number.
  expect_rows("GET", "/api/analytics/list",
              {{401, "{}", "Your session expired — log in again."},
               {500, R"({"detail":"x"})", "Couldn't load analytics (HTTP 500)."},
               {503, "", "Couldn't load analytics (HTTP 503)."},
               {204, summary(R"(,"posts":[])"), "Couldn't load analytics (HTTP 204)."},
               {200, summary(R"(,"posts":[])"), "ok"}},
              [&] { return outcome(tv::fetch_analytics(session_, AnalyticsRange::All)); });

  ASSERT_TRUE(tv::fetch_analytics(session_, AnalyticsRange::Year));
  // The table above has already sent requests to this path, so the one for the year is the last.
  auto seen = backend_.requests_to("/api/analytics/list");
  ASSERT_FALSE(seen.empty());
  EXPECT_EQ(seen.back().query, std::string("workspace_uuid=") + kWs + "&range=1y");
}

TEST_F(AnalyticsCalls, ListSumsTheSeededPostsOfTheRange) {
  // The post dates are set relative to the clock, so an hour ago stays inside the month's range
  // and 40 days ago outside it, whenever the test runs.
  const std::int64_t now = base::clock().now_unix_secs();
  seed_posts(Json::array({
      Json{{"id", "new"}, {"platform", "x"}, {"platform_post_id", "1"}, {"post_date", base::format_utc(now - 3600)},
       {"views", 10}, {"likes", 1}, {"comments", 0}, {"shares", 0}, {"engagement_rate", 2.0}},
      Json{{"id", "old"}, {"platform", "tiktok"}, {"platform_post_id", "2"},
       {"post_date", base::format_utc(now - 40 * 86'400)}, {"views", 5}, {"likes", 2}, {"comments", 1},
       {"shares", 1}, {"engagement_rate", 4.0}, {"caption", "hello"}},
  }));
  auto all = tv::fetch_analytics(session_, AnalyticsRange::All);
  ASSERT_TRUE(all) << all.error().message();
  EXPECT_EQ(all->post_count, 2);
  EXPECT_EQ(all->total_views, 15);
  // This is the plain mean over posts, (2.0 + 4.0) / 2. Weighted by views it would be about 2.67.
  EXPECT_EQ(all->avg_engagement_rate, 3.0);
  auto month = tv::fetch_analytics(session_, AnalyticsRange::Month);
  ASSERT_TRUE(month);
  ASSERT_EQ(month->posts.size(), 1u);
  EXPECT_EQ(month->posts[0].id, "new");
}

TEST_F(AnalyticsCalls, RefreshReportsOnlyOnDiagnosticLines) {
  struct Row {
    int status;
    std::string body;
    std::vector<std::string> lines;
  };
  // A body that is not JSON is fine with a 200, and an expired session stays silent. A 503 has a
  // fixed line of its own, while another failure quotes the reply's body with the white space
  // around it trimmed.
  const std::vector<Row> rows = {
      {200, "whatever", {}},
      {401, "{}", {}},
      {503, "{}", {"[analytics] server returned 503 — RAPIDAPI_KEY not set on Vercel"}},
      {500, "  boom \n", {"[analytics] refresh tick failed: analytics/refresh HTTP 500: boom"}},
  };
  for (const auto& row : rows) {
    // Both the backend and the captured lines start afresh, so a row sees only what its own
    // request caused.
    backend_.reset();
    lines_.clear();
    backend_.script("POST", "/api/analytics/refresh", {.status = row.status, .body = row.body, .times = 2});
    // The call hands nothing back to check, so the diagnostic lines are the only outcome compared
    // in this loop.
    tv::request_analytics_refresh(session_);
    EXPECT_EQ(lines_, row.lines) << row.status;
  }
  // With the script gone, the backend's own refresh route answers. The request must carry the
  // workspace and nothing else, and the backend must have counted it once.
  backend_.reset();
  lines_.clear();
  tv::request_analytics_refresh(session_);
  EXPECT_TRUE(lines_.empty());
  EXPECT_EQ(last_raw_body("/api/analytics/refresh"), std::string(R"({"workspace_uuid":")") + kWs + "\"}");
  EXPECT_EQ(backend_.control("GET", std::string("/_control/analytics?email=ana%40example.com&workspace_uuid=") + kWs)
                .at("refreshes"),
            1);
}

}  // namespace
}  // namespace social_test
