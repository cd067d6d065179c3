/*
 * Checks how repost settings are read from a reply, saved and refused. The parsing test hands
 * reply texts straight to the parser. The client tests run the fetch and save calls against a
 * local backend, which either keeps the seeded accounts and saved settings and judges them itself,
 * or answers with a scripted status. Failures are compared by the error's message, so the exact
 * wording is part of what is pinned.
 */
#include "app/social/repost_settings.h"

#include <gtest/gtest.h>

#include "social_fixture.h"

namespace social_test {
namespace {

using tv::CrossAccountRule;
using tv::RepostSettings;
using tv::RepostSettingsMap;

// Objects may leave members out, and arrays give them by position: [true,10] reads as enabled with
// a delay of 10 and the rest at their defaults. A fifth array entry, a repeated key, a null or
// text after the reply fails the whole read, as does a cross-account rule without its account id.
// Minutes must be written as whole 64-bit integers, so 1e3 is refused, and so is
// 9223372036854775808, one above the largest, while the smallest is read.
TEST(RepostSettingsReply, ReadsObjectsArraysAndDefaultsStrictly) {
  struct Case {
    const char* body;
    // An empty map is still a value here, so the first case expects a successful read of no
    // settings, which differs from a failed one.
    std::optional<RepostSettingsMap> read;  // nothing: the parse text
  } cases[] = {
      {R"({"settings":{}})", RepostSettingsMap{}},
      {R"({})", std::nullopt},
      {R"({"settings":{"a":{}}})", RepostSettingsMap{{"a", RepostSettings{}}}},
      {R"({"settings":{"a":{"enabled":true,"repost_after_minutes":30,"unrepost_after_minutes":0,
          "cross_repost_accounts":[{"account_id":"b","repost_after_minutes":5}]}}})",
       RepostSettingsMap{{"a", RepostSettings{true, 30, 0, {{"b", 5, 0}}}}}},
      {R"({"settings":{"a":[true,10]}})", RepostSettingsMap{{"a", RepostSettings{true, 10, 0, {}}}}},
      {R"({"settings":{"a":{"cross_repost_accounts":[["b",1,2]]}}})",
       RepostSettingsMap{{"a", RepostSettings{false, 0, 0, {{"b", 1, 2}}}}}},
      {R"([{"a":{}}])", RepostSettingsMap{{"a", RepostSettings{}}}},
      {R"({"settings":{"a":[true,1,2,[],5]}})", std::nullopt},
      {R"({"settings":{"a":{"cross_repost_accounts":[{"repost_after_minutes":1}]}}})", std::nullopt},
      {R"({"settings":{"a":{"cross_repost_accounts":[[]]}}})", std::nullopt},
      {R"({"settings":{"a":{"enabled":null}}})", std::nullopt},
      {R"({"settings":{"a":{"repost_after_minutes":1.5}}})", std::nullopt},
      {R"({"settings":{"a":{"repost_after_minutes":1e3}}})", std::nullopt},
      {R"({"settings":{"a":{"repost_after_minutes":9223372036854775808}}})", std::nullopt},
      {R"({"settings":{"a":{"repost_after_minutes":-9223372036854775808}}})",
       RepostSettingsMap{{"a", RepostSettings{false, INT64_MIN, 0, {}}}}},
      {R"({"settings":{"a":{},"a":{}}})", std::nullopt},
      {R"({"settings":null})", std::nullopt},
      {R"({"settings":{}} x)", std::nullopt},
  };
  for (const auto& c : cases) {
    auto read = tv::parse_repost_settings_reply(c.body);
    // Tests whether the case expects a value at all, not whether the map has entries.
    if (c.read) {
      ASSERT_TRUE(read.ok()) << c.body << ": " << read.error().chain();
      EXPECT_EQ(*read, *c.read) << c.body;
    } else {
      ASSERT_FALSE(read.ok()) << c.body;
      EXPECT_EQ(read.error().message(), "parse repost-settings response") << c.body;
    }
  }
}

class RepostClient : public SocialFixture {
 protected:
  // Both accounts must exist on the backend before a save can name them, as the saved account or
  // in a cross-account rule.
  RepostClient() {
    seed({{"x_accounts",
           {{{"id", "acc-1"}, {"x_username", "ana"}}, {{"id", "acc-2"}, {"x_username", "ben"}}}}});
  }
};

TEST_F(RepostClient, SaveSendsEveryMemberSortedAndFetchReadsItBack) {
  const RepostSettings settings{true, 90, 0, {{"acc-2", 15, 1440}}};
  ASSERT_TRUE(tv::save_repost_settings(session_, "acc-1", settings).ok());
  // Compared as raw text because parsing the body would hide the order of members and any that
  // were left out. The zero delay is sent too.
  EXPECT_EQ(last_raw_body("/api/x/repost-settings"),
            std::string(R"({"settings":{"cross_repost_accounts":[{"account_id":"acc-2",)") +
                R"("repost_after_minutes":15,"unrepost_after_minutes":1440}],"enabled":true,)" +
                R"("repost_after_minutes":90,"unrepost_after_minutes":0},"workspace_uuid":")" +
                kWs + R"(","x_account_id":"acc-1"})");
  // Default settings are written out in full, with an empty rule list and zeros.
  ASSERT_TRUE(tv::save_repost_settings(session_, "acc-2", {}).ok());
  EXPECT_EQ(last_raw_body("/api/x/repost-settings"),
            std::string(R"({"settings":{"cross_repost_accounts":[],"enabled":false,)") +
                R"("repost_after_minutes":0,"unrepost_after_minutes":0},"workspace_uuid":")" + kWs +
                R"(","x_account_id":"acc-2"})");

  auto read = tv::fetch_repost_settings(session_);
  ASSERT_TRUE(read.ok()) << read.error().chain();
  // The second save leaves the first account's entry as it was.
  EXPECT_EQ(*read, (RepostSettingsMap{{"acc-1", settings}, {"acc-2", RepostSettings{}}}));
}

// These answers come from the backend's own checks, with nothing scripted.
TEST_F(RepostClient, TheServiceRefusesRulesThatCannotHold) {
  const RepostSettings own{true, 1, 0, {{"acc-1", 1, 0}}};
  // The two rules differ in their minutes, so the repeated account id alone is enough for a
  // refusal.
  const RepostSettings twice{true, 1, 0, {{"acc-2", 1, 0}, {"acc-2", 2, 0}}};
  const RepostSettings negative{true, -5, 0, {}};
  const char* refused = "Some values didn't pass validation — please review.";
  EXPECT_EQ(outcome(tv::save_repost_settings(session_, "acc-1", own)), refused);
  EXPECT_EQ(outcome(tv::save_repost_settings(session_, "acc-1", twice)), refused);
  EXPECT_EQ(outcome(tv::save_repost_settings(session_, "acc-1", negative)), refused);
  // This id was not seeded, so valid settings still fail.
  EXPECT_EQ(outcome(tv::save_repost_settings(session_, "acc-9", {})),
            "That X account is no longer connected.");
}

TEST_F(RepostClient, StatusesOtherThan200AreWordedPerCall) {
  // Longer than the 180 characters of detail that the save error shows in the 500 row.
  const std::string long_detail(300, 'd');
  // Only 200 counts as success: 201 is an error even though it is a 2xx status. A detail or error
  // text from the reply follows the colon, and without one the status number is shown.
  expect_rows("GET", "/api/x/repost-settings",
              {{400, "{}", "Couldn't load repost settings (HTTP 400)."},
               {401, "{}", "Your session expired — log in again."},
               {404, R"({"detail":"no such workspace"})", "Couldn't load repost settings: no such workspace"},
               {404, "", "Couldn't load repost settings (HTTP 404)."},
               {201, R"({"error":"odd"})", "Couldn't load repost settings: odd"},
               {200, "{}", "parse repost-settings response"}},
              [&] { return outcome(tv::fetch_repost_settings(session_)); });
  // For 400 and 404 the wording is fixed and the reply's detail is dropped. A 200 is enough for
  // success, since the body is not read.
  expect_rows("PUT", "/api/x/repost-settings",
              {{400, R"({"detail":"ignored"})", "Some values didn't pass validation — please review."},
               {401, "{}", "Your session expired — log in again."},
               {404, R"({"detail":"whatever"})", "That X account is no longer connected."},
               {204, "", "Couldn't save repost settings (HTTP 204)."},
               {500, R"({"detail":")" + long_detail + R"("})",
                "Couldn't save repost settings: " + long_detail.substr(0, 180)},
               {200, "not json", "ok"}},
              [&] { return outcome(tv::save_repost_settings(session_, "acc-1", {})); });
}

}  // namespace
}  // namespace social_test
