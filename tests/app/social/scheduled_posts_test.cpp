// The queue's client against the local backend: what each status of the
// three calls says, how strictly a list reply is read, the counts, and how
// ids and keys travel in queries and bodies.

#include "app/social/scheduled_posts.h"

#include <gtest/gtest.h>

#include "app/social/x_client.h"
#include "social_fixture.h"

namespace social_test {
namespace {

using tv::ScheduledPost;

// Leaves out the media, source, error and posted_url members, so the row that reads it as ok shows
// that a post may come without them.
const char* kScheduledPost = R"({"id":"p1","x_account_id":"acc-1","text":"hi","scheduled_at":"2030-01-01T10:00:00Z","status":"scheduled"})";

// Takes post objects already joined by commas and puts them in the list as they are, so malformed
// posts can be passed through.
std::string posts_reply(const std::string& inner) {
  return R"({"posts":[)" + inner + "]}";
}

class ScheduledClient : public SocialFixture {};

// One bad post fails the whole list instead of being skipped. Missing or null posts, a key given
// twice at either level, a missing or null status, a numeric id and a non-text image key all end
// in the same parse error. Unknown members beside the list are ignored. The 500 row also shows
// that this call leaves the backend's detail out of its message, unlike the cancel call.
TEST_F(ScheduledClient, ListReadsStrictly) {
  const std::string parse = "parse x/scheduled response";
  expect_rows("GET", "/api/x/scheduled",
              {{401, "{}", "Your session expired — log in again."},
               {500, R"({"detail":"boom"})", "Couldn't load scheduled posts (HTTP 500)."},
               {204, "", "Couldn't load scheduled posts (HTTP 204)."},
               {200, "{}", parse},
               {200, R"({"posts":null})", parse},
               {200, R"({"posts":[],"posts":[]})", parse},
               {200, posts_reply(R"({"id":"p1","x_account_id":"a","text":"t","scheduled_at":"x"})"), parse},
               {200, posts_reply(R"({"id":"p1","x_account_id":"a","text":"t","scheduled_at":"x","status":null})"), parse},
               {200, posts_reply(R"({"id":"p1","id":"p2","x_account_id":"a","text":"t","scheduled_at":"x","status":"s"})"), parse},
               {200, posts_reply(R"({"id":1,"x_account_id":"a","text":"t","scheduled_at":"x","status":"s"})"), parse},
               {200, posts_reply(R"({"id":"p","x_account_id":"a","text":"t","scheduled_at":"x","status":"s","image_keys":[1]})"), parse},
               {200, R"({"posts":[],"next":5,"extra":{"a":1}})", "ok"},
               {200, posts_reply(kScheduledPost), "ok"}},
              [&] { return outcome(tv::fetch_scheduled_posts(session_)); });
}

TEST_F(ScheduledClient, OptionalFieldsReadAsNoneWhenNullOrAbsent) {
  // The two literals join into one argument, two posts separated by a comma. The first gives null
  // for its media and has an unknown member, and the second fills in the optional members.
  auto posts = tv::parse_scheduled_reply(posts_reply(
      R"({"id":"p1","x_account_id":"a","text":"t","image_keys":null,"video_key":null,"scheduled_at":"s","status":"failed","error":"nope","unknown":[1,2]},)"
      R"({"id":"p2","x_account_id":"b","text":"u","image_keys":["k1","k2"],"video_key":"v","source_clip_uuid":"c","source_video_uuid":"w","scheduled_at":"s","status":"posted","posted_url":"https://x/1"})"));
  ASSERT_TRUE(posts.ok()) << posts.error().chain();
  ASSERT_EQ(posts->size(), 2u);
  // A null list reads as no list, which is not the same as an empty one.
  EXPECT_EQ((*posts)[0].image_keys, std::nullopt);
  EXPECT_EQ((*posts)[0].video_key, std::nullopt);
  // Comparing with an optional checks presence and value together, so an absent member fails the
  // test without being dereferenced.
  EXPECT_EQ((*posts)[0].error, std::optional<std::string>("nope"));
  EXPECT_EQ((*posts)[1].image_keys, (std::vector<std::string>{"k1", "k2"}));
  EXPECT_EQ((*posts)[1].source_video_uuid, std::optional<std::string>("w"));
  EXPECT_EQ((*posts)[1].posted_url, std::optional<std::string>("https://x/1"));
}

TEST_F(ScheduledClient, CountsPendingAndFailedExactly) {
  // Builds posts that have nothing but a status set, so the counts can depend on that alone.
  auto with = [](std::vector<std::string> statuses) {
    std::vector<ScheduledPost> posts;
    for (auto& s : statuses) {
      ScheduledPost p;
      p.status = s;
      posts.push_back(std::move(p));
    }
    return tv::count_scheduled(posts);
  };
  EXPECT_EQ(with({}), (tv::ScheduledCounts{0, 0}));
  // The first count is pending and the second failed: scheduled and publishing make 2, the two
  // failed make 2, and posted falls in neither.
  EXPECT_EQ(with({"scheduled", "publishing", "failed", "failed", "posted"}), (tv::ScheduledCounts{2, 2}));
  // Statuses match exactly, so other capitals, a leading space or an unknown word count as
  // nothing.
  EXPECT_EQ(with({"Failed", " scheduled", "queued", "SCHEDULED"}), (tv::ScheduledCounts{0, 0}));
}

TEST_F(ScheduledClient, CancelNamesTheEntryAndWordsEachStatus) {
  // Here the reply's detail or error text is shown after the colon. A body that is not JSON falls
  // back to the status number, and a 200 is accepted without reading its body.
  expect_rows("DELETE", "/api/x/scheduled",
              {{401, "{}", "Your session expired — log in again."},
               {204, "", "Couldn't cancel the post (HTTP 204)."},
               {404, R"({"detail":"gone"})", "Couldn't cancel the post: gone"},
               {500, R"({"error":"locked"})", "Couldn't cancel the post: locked"},
               {500, "<html>", "Couldn't cancel the post (HTTP 500)."},
               {200, "not json", "ok"}},
              [&] { return outcome(tv::cancel_scheduled_post(session_, "p/1 x")); });
  backend_.script("DELETE", "/api/x/scheduled", {.status = 200, .body = "{}"});
  ASSERT_TRUE(tv::cancel_scheduled_post(session_, "p/1 x").ok());
  // The id travels in the JSON body of the DELETE, so its slash and space stay as they are.
  EXPECT_EQ(last_raw_body("/api/x/scheduled"), std::string(R"({"id":"p/1 x","workspace_uuid":")") + kWs + "\"}");
}

TEST_F(ScheduledClient, MediaAddressWordsEachStatusAndEncodesTheKey) {
  // A 200 can still fail in two ways: a body that is not JSON is a parse error, while valid JSON
  // without a text url, such as a list or a numeric url, is reported as missing.
  expect_rows("GET", "/api/x/scheduled-image",
              {{401, "{}", "Your session expired — log in again."},
               {404, "{}", "Image not found."},
               {500, "{}", "Couldn't load thumbnail (HTTP 500)."},
               {200, "nope", "parse scheduled-image response"},
               {200, "[1]", "missing url in response"},
               {200, R"({"url":5})", "missing url in response"},
               {200, R"({"url":"https://store/a"})", "ok"}},
              [&] { return outcome(tv::fetch_scheduled_image_url(session_, "a/b c")); });
  backend_.script("GET", "/api/x/scheduled-image", {.status = 200, .body = R"({"url":"u"})"});
  // The address is handed back as the reply gave it; "u" is not checked for being a full link.
  EXPECT_EQ(*tv::fetch_scheduled_image_url(session_, "a/b c"), "u");
  auto seen = backend_.requests_to("/api/x/scheduled-image");
  ASSERT_FALSE(seen.empty());
  // In a query the slash must become %2F and the space %20, or the key would not travel as one
  // plain value.
  EXPECT_EQ(seen.back().query, "key=a%2Fb%20c");
}

// The backend's own queue: what the schedule call placed is listed with an
// id and a status, a cancel removes it, and a stored key has an address.
TEST_F(ScheduledClient, RoundTripThroughTheBackendQueue) {
  // The schedule call below names this account, so it is placed first.
  seed({{"x_accounts", {{{"id", "acc-1"}, {"x_username", "ana"}}}}});
  ASSERT_TRUE(tv::schedule_x_post(session_, "acc-1", "later", "2030-01-01T10:00:00+02:00", {}, {},
                                  tv::PostSource{"v1", "c1"}, {})
                  .ok());
  auto posts = tv::fetch_scheduled_posts(session_);
  ASSERT_TRUE(posts.ok()) << posts.error().chain();
  ASSERT_EQ(posts->size(), 1u);
  // Refers into the fetched list, which stays alive to the end of the test. The later fetches
  // return lists of their own, so the id remains valid for both cancels.
  const ScheduledPost& p = posts->front();
  EXPECT_EQ(p.text, "later");
  EXPECT_EQ(p.status, "scheduled");
  // The source was given as video first, then clip, so "c1" must come back as the clip.
  EXPECT_EQ(p.source_clip_uuid, std::optional<std::string>("c1"));
  EXPECT_EQ(tv::count_scheduled(*posts), (tv::ScheduledCounts{1, 0}));

  ASSERT_TRUE(tv::cancel_scheduled_post(session_, p.id).ok());
  // Cancelling twice is an error, not a quiet success: the entry is gone and the backend's own
  // text is passed on.
  EXPECT_EQ(outcome(tv::cancel_scheduled_post(session_, p.id)), "Couldn't cancel the post: scheduled post not found");
  EXPECT_TRUE(tv::fetch_scheduled_posts(session_)->empty());
  // Nothing was stored under this key, so the backend itself gives the not-found answer that was
  // scripted above.
  EXPECT_EQ(outcome(tv::fetch_scheduled_image_url(session_, "x-media/none.jpg")), "Image not found.");

  // Seeded entries keep their statuses; one is moved on afterwards.
  backend_.control("POST", "/_control/scheduled",
                   Json{{"email", kEmail},
                    {"workspace_uuid", kWs},
                    {"posts",
                     {{{"id", "f1"}, {"x_account_id", "acc-1"}, {"text", "a"}, {"status", "failed"},
                       {"scheduled_at", "2031-03-07T14:05:00Z"}, {"error", "Rate limited"}},
                      {{"id", "s1"}, {"x_account_id", "acc-1"}, {"text", "b"},
                       {"scheduled_at", "2031-03-07T14:05:00Z"}, {"image_keys", {"k"}}}}}});
  auto seeded = tv::fetch_scheduled_posts(session_);
  ASSERT_TRUE(seeded.ok()) << seeded.error().chain();
  // The second entry was seeded without a status and still counts as pending, so the backend must
  // have given it one.
  EXPECT_EQ(tv::count_scheduled(*seeded), (tv::ScheduledCounts{1, 1}));
  backend_.control("POST", "/_control/scheduled/status",
                   Json{{"email", kEmail}, {"workspace_uuid", kWs}, {"id", "s1"}, {"status", "posted"},
                    {"posted_url", "https://x.example/1"}});
  seeded = tv::fetch_scheduled_posts(session_);
  ASSERT_TRUE(seeded.ok());
  // Once posted, an entry leaves the pending count and joins no other, so only the failed one
  // remains.
  EXPECT_EQ(tv::count_scheduled(*seeded), (tv::ScheduledCounts{0, 1}));
  // The list keeps the order of seeding here, which puts the moved entry second.
  EXPECT_EQ(seeded->at(1).posted_url, std::optional<std::string>("https://x.example/1"));
}

}  // namespace
}  // namespace social_test
