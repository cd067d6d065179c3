/*
 * Checks how drafts travel between the backend and the cache files on disk. Listing, saving and
 * deleting each go to the backend first and change the cache only after a good reply, so most
 * tests compare the file with the call's result. The rest cover the cache alone: its exact bytes,
 * damaged content, failed writes, overlapping writers and the signed-out state. The fixture's
 * session and backend are shared by the calls, and the cache directory exists only for a signed-in
 * user.
 */
#include "app/social/drafts.h"

#include <atomic>
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "base/fs.h"

#include "social_fixture.h"

namespace social_test {
namespace {

using tv::Draft;
using tv::XAccount;

// The two drafts cover both forms of the optional parts: this one has text and an image but no
// video, the other a video with empty text and no images.
const Draft kOne{"d-1", "acc-1", "first", {"img/1"}, std::nullopt, "2026-01-01T00:00:00Z",
                 "2026-01-02T00:00:00Z"};
const Draft kTwo{"d-2", "acc-1", "", {}, "vid/2", "2026-01-03T00:00:00Z", "2026-01-04T00:00:00Z"};

// Writes a draft the way the backend is seeded with it. A missing video becomes an explicit null
// instead of being left out.
Json as_json(const Draft& d) {
  return {{"id", d.id},
          {"x_account_id", d.x_account_id},
          {"text", d.text},
          {"image_keys", d.image_keys},
          {"video_key", d.video_key ? Json(*d.video_key) : Json()},
          {"created_at", d.created_at},
          {"updated_at", d.updated_at}};
}

// Seeds the account that the drafts in these tests belong to and gives access to the raw cache
// file, so a test can check or damage its bytes.
class Drafts : public SocialFixture {
 protected:
  Drafts() { seed({{"x_accounts", {{{"id", "acc-1"}, {"x_username", "ana"}}}}}); }
  // The directory is dereferenced unchecked, which holds only while a user is signed in.
  fs::path drafts_file() { return *tv::posts_cache_dir() / "drafts.json"; }
  std::string drafts_bytes() { return testsupport::read_text(drafts_file()); }
};

TEST_F(Drafts, CachesAreWrittenExactly) {
  tv::write_drafts_cache({});
  EXPECT_EQ(drafts_bytes(), "[]");
  tv::write_drafts_cache({kOne, kTwo});
  // Pins the format byte for byte: two-space indent, members in this fixed order, null for a
  // missing video, an empty list on one line and no newline at the end.
  EXPECT_EQ(drafts_bytes(),
            "[\n"
            "  {\n"
            "    \"id\": \"d-1\",\n"
            "    \"x_account_id\": \"acc-1\",\n"
            "    \"text\": \"first\",\n"
            "    \"image_keys\": [\n"
            "      \"img/1\"\n"
            "    ],\n"
            "    \"video_key\": null,\n"
            "    \"created_at\": \"2026-01-01T00:00:00Z\",\n"
            "    \"updated_at\": \"2026-01-02T00:00:00Z\"\n"
            "  },\n"
            "  {\n"
            "    \"id\": \"d-2\",\n"
            "    \"x_account_id\": \"acc-1\",\n"
            "    \"text\": \"\",\n"
            "    \"image_keys\": [],\n"
            "    \"video_key\": \"vid/2\",\n"
            "    \"created_at\": \"2026-01-03T00:00:00Z\",\n"
            "    \"updated_at\": \"2026-01-04T00:00:00Z\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(tv::read_drafts_cache(), (std::vector<Draft>{kOne, kTwo}));

  tv::write_accounts_cache({{"a", "ana", std::nullopt, "https://pic/a"}});
  EXPECT_EQ(testsupport::read_text(*tv::posts_cache_dir() / "accounts.json"),
            "[\n"
            "  {\n"
            "    \"id\": \"a\",\n"
            "    \"x_username\": \"ana\",\n"
            "    \"x_name\": null,\n"
            "    \"profile_image_url\": \"https://pic/a\"\n"
            "  }\n"
            "]");
  EXPECT_EQ(tv::read_accounts_cache(),
            (std::vector<XAccount>{{"a", "ana", std::nullopt, "https://pic/a"}}));
}

TEST_F(Drafts, ADamagedCacheReadsAsEmpty) {
  testsupport::DiagCapture diag;
  // In order: not a list, cut off, updated_at missing, image_keys null, a repeated member, and a
  // second document after the first. One bad draft makes the whole cache read as empty.
  const char* damaged[] = {
      "{}",
      "[",
      R"([{"id":"d","x_account_id":"a","text":"","created_at":"c"}])",
      R"([{"id":"d","x_account_id":"a","text":"","image_keys":null,"created_at":"c","updated_at":"u"}])",
      R"([{"id":"d","id":"e","x_account_id":"a","text":"","created_at":"c","updated_at":"u"}])",
      "[] []",
  };
  for (const char* text : damaged) {
    testsupport::write_text(drafts_file(), text);
    EXPECT_TRUE(tv::read_drafts_cache().empty()) << text;
  }
  // Leaving out image_keys or video_key is accepted, unlike the null above, and reads as no images
  // and no video.
  testsupport::write_text(drafts_file(),
                          R"( [{"id":"d","x_account_id":"a","text":"","created_at":"c","updated_at":"u"}] )");
  EXPECT_EQ(tv::read_drafts_cache(), (std::vector<Draft>{{"d", "a", "", {}, std::nullopt, "c", "u"}}));
  // A damaged cache is passed over silently, without a diagnostic line.
  EXPECT_TRUE(diag.lines().empty());
}

TEST_F(Drafts, FetchReplacesTheCacheWithTheBackendsList) {
  // Starts from a cached draft the backend does not have, so an empty list must clear the cache
  // and not be taken as no news.
  tv::write_drafts_cache({kOne});
  seed({{"drafts", Json::array()}});
  ASSERT_TRUE(tv::fetch_drafts(session_).value().empty());
  EXPECT_EQ(drafts_bytes(), "[]");

  seed({{"drafts", {as_json(kTwo), as_json(kOne)}}});
  // The backend's order is kept as it came, in the result and in the file.
  EXPECT_EQ(tv::fetch_drafts(session_).value(), (std::vector<Draft>{kTwo, kOne}));
  EXPECT_EQ(tv::read_drafts_cache(), (std::vector<Draft>{kTwo, kOne}));
}

TEST_F(Drafts, AListTakenBeforeASaveHereNeverReplacesTheCacheThatHoldsIt) {
  seed({{"drafts", {as_json(kOne)}}});
  tv::write_drafts_cache({kOne});
  // The backend answers the first list request with the list as it stood
  // before the save below, and only after the save has been answered.
  const std::string older = Json{{"drafts", {as_json(kOne)}}}.dump();
  backend_.script("GET", "/api/x/drafts",
                  {.body = older, .delay_ms = 3000 * testsupport::time_factor()});
  // Set by the fetching thread and read here to prove that the save finished first. The list
  // itself is not atomic and is read only after the join.
  std::atomic<bool> fetched{false};
  base::Result<std::vector<Draft>> listed = base::Error("not fetched");
  std::thread fetch([&] {
    listed = tv::fetch_drafts(session_);
    fetched = true;
  });
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20 * testsupport::time_factor());
  // The save must start after the list request has reached the backend, otherwise the reply would
  // not be older than the save. The deadline keeps a lost request from hanging the test.
  while (backend_.requests_to("/api/x/drafts").empty() && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  auto saved = tv::save_draft(session_, "acc-1", "written meanwhile", {}, std::nullopt);
  ASSERT_TRUE(saved.ok()) << saved.error().chain();
  ASSERT_FALSE(fetched.load()) << "the list came back before the save: nothing was tested";
  fetch.join();

  // The late reply holds kOne alone. Since a save happened in between, it is dropped and the list
  // is requested again, and this time the backend includes the saved draft.
  const std::vector<Draft> both{*saved, kOne};
  ASSERT_TRUE(listed.ok()) << listed.error().chain();
  EXPECT_EQ(*listed, both);
  EXPECT_EQ(tv::read_drafts_cache(), both);
  EXPECT_EQ(backend_.requests_to("/api/x/drafts").size(), 3u);  // list, save, list again
}

TEST_F(Drafts, SaveSendsNullVideoAndMergesTheReturnedDraft) {
  tv::write_drafts_cache({kOne, kTwo});
  auto fresh = tv::save_draft(session_, "acc-1", "new words", {}, std::nullopt);
  ASSERT_TRUE(fresh.ok()) << fresh.error().chain();
  // A new draft is sent without an id, and the missing video as an explicit null.
  EXPECT_EQ(last_raw_body("/api/x/drafts"),
            std::string(R"({"image_keys":[],"text":"new words","video_key":null,"workspace_uuid":")") +
                kWs + R"(","x_account_id":"acc-1"})");
  auto cached = tv::read_drafts_cache();
  ASSERT_EQ(cached.size(), 3u);
  // A draft the cache did not hold goes to the front.
  EXPECT_EQ(cached[0], *fresh);

  // The last argument is the id of the draft to edit.
  auto edited = tv::save_draft(session_, "acc-1", "edited", {"img/9"}, "d-2");
  ASSERT_TRUE(edited.ok());
  EXPECT_EQ(last_body("/api/x/drafts")["id"], "d-2");
  EXPECT_EQ(last_body("/api/x/drafts")["video_key"], nullptr);
  // An edited draft replaces the old one in its place: d-2 stood third and stays third.
  EXPECT_EQ(tv::read_drafts_cache(), (std::vector<Draft>{*fresh, kOne, *edited}));
}

TEST_F(Drafts, DeleteRewritesTheCacheEvenWithoutAMatch) {
  seed({{"drafts", {as_json(kOne), as_json(kTwo)}}});
  // The same draft is cached twice, and deleting it must remove both copies.
  tv::write_drafts_cache({kOne, kTwo, kOne});
  ASSERT_TRUE(tv::delete_draft(session_, "d-1").ok());
  EXPECT_EQ(last_raw_body("/api/x/drafts"),
            std::string(R"({"id":"d-1","workspace_uuid":")") + kWs + R"("})");
  EXPECT_EQ(tv::read_drafts_cache(), (std::vector<Draft>{kTwo}));

  // With no file and no matching draft there is nothing to take out, yet a successful delete still
  // writes the remaining list, here an empty one.
  fs::remove(drafts_file());
  backend_.script("DELETE", "/api/x/drafts", {.body = "{}"});
  ASSERT_TRUE(tv::delete_draft(session_, "not-cached").ok());
  EXPECT_EQ(drafts_bytes(), "[]");
}

TEST_F(Drafts, AFailedCallLeavesTheCacheAlone) {
  tv::write_drafts_cache({kOne});
  const std::string before = drafts_bytes();
  // Valid JSON whose one draft has a null list, to show that a 200 is not enough to replace the
  // cache.
  const std::string image_keys_null =
      R"({"drafts":[{"id":"d","x_account_id":"a","text":"","image_keys":null,"created_at":"c","updated_at":"u"}]})";
  expect_rows("GET", "/api/x/drafts",
              {{401, "{}", "Your session expired — log in again."},
               {500, R"({"detail":"x"})", "Couldn't load drafts (HTTP 500)."},
               {204, "", "Couldn't load drafts (HTTP 204)."},
               {200, "{}", "parse drafts response"},
               {200, image_keys_null, "parse drafts response"}},
              [&] { return outcome(tv::fetch_drafts(session_)); });
  EXPECT_EQ(drafts_bytes(), before);
  expect_rows("POST", "/api/x/drafts",
              {{401, "{}", "Your session expired — log in again."},
               {404, "{}", "Couldn't save draft (HTTP 404)."},
               {200, "{}", "parse save-draft response"}},
              [&] { return outcome(tv::save_draft(session_, "acc-1", "t", {}, std::nullopt)); });
  EXPECT_EQ(drafts_bytes(), before);
  // A 204 counts as a failure here too, although a delete needs no reply body.
  expect_rows("DELETE", "/api/x/drafts",
              {{401, "{}", "Your session expired — log in again."},
               {404, "{}", "Couldn't delete draft (HTTP 404)."},
               {204, "", "Couldn't delete draft (HTTP 204)."}},
              [&] { return outcome(tv::delete_draft(session_, "d-1")); });
  EXPECT_EQ(drafts_bytes(), before);
}

TEST_F(Drafts, AFailedCacheWriteIsLoggedAndTheCallerCarriesOn) {
  const fs::path dir = *tv::posts_cache_dir();
  testsupport::DiagCapture diag;
  {
    // Both files need more than 8 bytes, so each write fails. The limit ends with this block,
    // before the results are checked.
    testsupport::ScopedFileSizeLimit limit(8);  // a real write error, whoever runs the test
    tv::write_accounts_cache({{"a", "ana", std::nullopt, std::nullopt}});
    tv::write_drafts_cache({kOne});
  }
  auto lines = diag.lines();
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], "[drafts] accounts cache write failed: File too large");
  EXPECT_EQ(lines[1], "[drafts] cache write failed: File too large");
  // The failed write must not leave a partial file under the real name.
  EXPECT_FALSE(fs::exists(dir / "accounts.json"));
}

TEST_F(Drafts, OverlappingWritersNeverLeaveHalfAFile) {
  // The long list and the single draft differ greatly in size, so overwriting one with the other
  // in place could be caught half done.
  std::vector<Draft> many(200, kOne);
  std::vector<std::thread> writers;
  for (int i = 0; i < 4; ++i)
    writers.emplace_back([&] {
      // Each of the four threads writes 20 times, the short list on even turns and the long one on
      // odd turns.
      for (int n = 0; n < 20; ++n) tv::write_drafts_cache(n % 2 ? many : std::vector<Draft>{kTwo});
    });
  std::atomic<bool> torn{false};
  std::thread reader([&] {
    for (int n = 0; n < 200; ++n) {
      auto bytes = base::read_file(drafts_file());
      // Before the first write there may be no file, and that is not counted as torn. Only bytes
      // that were read but do not parse are.
      if (bytes && !base::json::parse(*bytes)) torn = true;
    }
  });
  // All threads are joined before the flag is checked, so the verdict covers every read.
  for (auto& w : writers) w.join();
  reader.join();
  EXPECT_FALSE(torn);
}

// Uses a bare temporary home instead of the fixture, so nobody is signed in and there is no
// workspace to cache for.
TEST(DraftsSignedOut, CachesAreEmptyAndWritesDoNothing) {
  testsupport::TempHome home;
  EXPECT_FALSE(tv::posts_cache_dir());
  tv::write_drafts_cache({kOne});
  EXPECT_TRUE(tv::read_drafts_cache().empty());
  // The write must not even have created the directory.
  EXPECT_FALSE(fs::exists(home.path() / "Library"/ "Application Support" / "Tessarvolde" / "workspaces"));
}

}  // namespace
}  // namespace social_test
