/*
 * Runs the X client calls against a local backend and compares what each returns, ok or a sentence
 * for the user, and what each sent. Seeded accounts let unscripted calls run through, while a
 * script forces a given reply and has to be in place before the call it answers. An upload takes
 * two requests: the first asks the service for a storage address and a key, the second PUTs the
 * file there. The key then goes into a post.
 */
#include "app/social/x_client.h"

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/fs.h"
#include "base/unicode.h"
#include "social_fixture.h"

namespace social_test {
namespace {

using tv::XAccount;

std::string repeat(const std::string& piece, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += piece;
  return out;
}

// 300 characters but 600 bytes in UTF-8, so a limit counted in bytes would not give the expected
// 180 characters.
const std::string kLongDetail = repeat("é", 300);
// Trimming has to come before the cut, or the blank edges would use up part of the 800 characters.
// The 60 paragraphs of 18 bytes leave 1080, which is over that limit.
const std::string kPage = "  \n" + repeat("<p>bad gateway</p>", 60) + "\n ";

class XClient : public SocialFixture {
 protected:
  XClient() {
    seed({{"x_accounts",
           {{{"id", "acc-1"}, {"x_username", "ana"}, {"x_name", "Ana"}},
            {{"id", "acc-2"}, {"x_username", "ben"}, {"x_name", nullptr}}}}});
  }

  fs::path make_file(const std::string& name, const std::string& bytes) {
    fs::path p = dir_.path() / name;
    testsupport::write_text(p, bytes);
    return p;
  }

  testsupport::TempDir dir_;
};

TEST_F(XClient, PostTurnsEveryStatusIntoItsSentence) {
  const std::string page_detail(base::text::take_chars(base::text::trim(kPage), 800));
  // Each row is a status, a reply body and the expected sentence. A 404 is recognised by
  // account_not_found in the body, even in plain text. A detail that is not a string gives way to
  // error, which keeps its 1000 letters. Of these rows only the last succeeds: 204 counts as a
  // failure, and a repeated url, trailing text or null fails the parse.
  expect_rows("POST", "/api/x/post",
              {{400, "{}", "The post is missing its text."},
               {401, "{}", "Your session expired — log in again."},
               {404, R"({"error":"account_not_found"})", "That X account is no longer connected."},
               {404, "gone: account_not_found, sorry", "That X account is no longer connected."},
               {404, R"({"error":"nope"})",
                "The posting service is unavailable — try again in a moment."},
               {500, R"({"detail":")" + kLongDetail + R"("})", "HTTP 500: " + repeat("é", 180)},
               {500, R"({"detail":5,"error":")" + repeat("e", 1000) + R"("})",
                "HTTP 500: " + repeat("e", 1000)},
               {502, kPage, "HTTP 502: " + page_detail},
               {503, "", "HTTP 503 from /api/x/post (empty body)."},
               {503, "     ", "HTTP 503 from /api/x/post (empty body)."},
               {204, "", "HTTP 204 from /api/x/post (empty body)."},
               {200, "{}", "parse x/post response"},
               {200, R"({"url":"a","url":"b"})", "parse x/post response"},
               {200, R"({"url":"a"} trailing)", "parse x/post response"},
               {200, R"({"url":null})", "parse x/post response"},
               {200, " {\"url\":\"https://post/1\"}\n", "ok"}},
              [&] { return outcome(tv::post_to_x(session_, "acc-1", "hi", {}, {}, {})); });
  // Shows that the 502 row really reached the cut; a page shorter than 800 bytes would pass that
  // row without testing the limit.
  ASSERT_EQ(page_detail.size(), 800u);
}

TEST_F(XClient, ScheduleAccountsAndUploadAddressWordTheirOwnStatuses) {
  // Scheduling succeeds on status 200 even when the body is empty or not JSON, while posting needs
  // a url from it.
  expect_rows("POST", "/api/x/schedule",
              {{400, "{}", "Check the post text and the scheduled time."},
               {401, "{}", "Your session expired — log in again."},
               {404, R"({"error":"account_not_found"})", "That X account is no longer connected."},
               {404, "{}", "The scheduling service is unavailable — try again in a moment."},
               {503, " ", "HTTP 503 from /api/x/schedule (empty body)."},
               {500, R"({"error":"queue full"})", "HTTP 500: queue full"},
               {200, "", "ok"},
               {200, "not json at all", "ok"}},
              [&] {
                return outcome(tv::schedule_x_post(session_, "acc-1", "t", "2030-01-01T10:00:00Z",
                                                   {}, {}, {}, {}));
              });
  // An account_not_found gets the general sentence here, as no single account was asked for. An
  // entry without x_username, or with a number as x_name, fails the whole list.
  expect_rows("GET", "/api/x/accounts",
              {{400, "{}", "Couldn't load X accounts (HTTP 400)."},
               {401, "{}", "Your session expired — log in again."},
               {404, R"({"error":"account_not_found"})", "Couldn't load X accounts (HTTP 404)."},
               {204, "", "Couldn't load X accounts (HTTP 204)."},
               {200, "{}", "parse x/accounts response"},
               {200, R"({"accounts":[{"id":"a"}]})", "parse x/accounts response"},
               {200, R"({"accounts":[{"id":"a","x_username":"u","x_name":3}]})",
                "parse x/accounts response"}},
              [&] { return outcome(tv::fetch_x_accounts(session_)); });
  const fs::path file = make_file("a.png", "png");
  // The last row has an address but no key. It fails at parsing, before the PUT: trying port 9
  // would have ended in the offline sentence.
  expect_rows("POST", "/api/x/upload-url",
              {{400, "{}", "Couldn't start the upload (HTTP 400)."},
               {401, "{}", "Your session expired — log in again."},
               {404, "{}", "Couldn't start the upload (HTTP 404)."},
               {204, "", "Couldn't start the upload (HTTP 204)."},
               {200, R"({"url":"http://127.0.0.1:9/"})", "parse upload-url response"}},
              [&] { return outcome(tv::upload_x_media(session_, file)); });
}

TEST_F(XClient, PostAndScheduleSendOnlyTheMembersThatAreSet) {
  auto bare = tv::post_to_x(session_, "acc-1", "", {}, {}, {});
  ASSERT_FALSE(bare.ok());  // an empty post is refused by the service
  // Raw text shows that an empty text is still sent, while unset media and quote members are left
  // out rather than sent as null or empty lists.
  EXPECT_EQ(last_raw_body("/api/x/post"), R"({"text":"","x_account_id":"acc-1"})");

  const fs::path image = make_file("a.png", "png bytes");
  auto key = tv::upload_x_media(session_, image);
  ASSERT_TRUE(key.ok()) << key.error().chain();
  auto url = tv::post_to_x(session_, "acc-2", "with media", {*key}, std::nullopt, "q-9");
  ASSERT_TRUE(url.ok()) << url.error().chain();
  EXPECT_EQ(last_body("/api/x/post"),
            Json({{"x_account_id", "acc-2"}, {"text", "with media"},
                  {"image_keys", {*key}}, {"quote_tweet_id", "q-9"}}));
  EXPECT_EQ(social()["posts"].back()["url"], *url);

  ASSERT_TRUE(tv::schedule_x_post(session_, "acc-1", "later", "2030-01-01T10:00:00Z", {}, "v-1",
                                  tv::PostSource{"vid", "clip"}, std::nullopt)
                  .ok());
  // The source pair becomes two separate members, the client adds the workspace id, and the unset
  // images and quote leave no trace.
  EXPECT_EQ(last_raw_body("/api/x/schedule"),
            std::string(R"({"scheduled_at":"2030-01-01T10:00:00Z","source_clip_uuid":"clip",)") +
                R"("source_video_uuid":"vid","text":"later","video_key":"v-1",)" +
                R"("workspace_uuid":")" + kWs + R"(","x_account_id":"acc-1"})");
  auto unknown = tv::schedule_x_post(session_, "acc-gone", "x", "2030-01-01T10:00:00Z", {}, {},
                                     {}, {});
  EXPECT_EQ(outcome(unknown), "That X account is no longer connected.");
}

TEST_F(XClient, AccountsComeInReplyOrderWithAbsentNamesAsNone) {
  auto accounts = tv::fetch_x_accounts(session_);
  ASSERT_TRUE(accounts.ok()) << accounts.error().chain();
  EXPECT_EQ(*accounts, (std::vector<XAccount>{{"acc-1", "ana", "Ana", std::nullopt},
                                              {"acc-2", "ben", std::nullopt, std::nullopt}}));
}

TEST_F(XClient, TheWorkspaceIdIsEncodedAsAQueryComponent) {
  // A hand-edited preference can hold almost anything ("/" never comes
  // through); it must not reshape the query.
  testsupport::write_text(*tv::app_support_dir() / "user-preferences.json",
                          R"({"current_workspace":"a b&c=d%é"})");
  auto accounts = tv::fetch_x_accounts(session_);
  EXPECT_EQ(outcome(accounts), "Couldn't load X accounts (HTTP 400).");
  // Space becomes %20, & becomes %26, = becomes %3D and % becomes %25; é becomes its two UTF-8
  // bytes. The id thus stays one value of one parameter.
  EXPECT_EQ(backend_.requests_to("/api/x/accounts").back().query, "workspace_uuid=a%20b%26c%3Dd%25%C3%A9");
}

// The extension is what follows the last dot of the file name, in lower case beyond ASCII too. A
// leading dot does not start one, so .hidden falls back to jpg like a name without a dot, but a
// final dot gives an empty extension. Types not recognised become image/jpeg, and heic keeps its
// extension while being announced as image/jpeg.
TEST(XMediaType, NamesTheExtensionAndTheTypeTheStorageExpects) {
  struct Case {
    const char* file;
    const char* ext;
    const char* mime;
  } cases[] = {
      {"/p/Photo.JPG", "jpg", "image/jpeg"},     {"/p/clip.MOV", "mov", "video/quicktime"},
      {"/p/clip.m4v", "m4v", "video/mp4"},       {"/p/a.HEIC", "heic", "image/jpeg"},
      {"/p/noext", "jpg", "image/jpeg"},         {"/p/.hidden", "jpg", "image/jpeg"},
      {"/p/name.", "", "image/jpeg"},            {"/p/x.webp", "webp", "image/webp"},
      {"/p/x.PNG", "png", "image/png"},          {"/p/x.gif", "gif", "image/gif"},
      {"/p/x.webm", "webm", "video/webm"},       {"/p/x.tar.mp4", "mp4", "video/mp4"},
      {"/p/.hidden.png", "png", "image/png"},    {"/p/x.ÄVI", "ävi", "image/jpeg"},
  };
  for (const auto& c : cases) {
    auto type = tv::x_media_type(c.file);
    EXPECT_EQ(type.ext, c.ext) << c.file;
    EXPECT_EQ(type.mime, c.mime) << c.file;
  }
}

// Anything but an object with a usable string gives an empty detail, and a repeated member voids
// the whole body. A null detail falls through to error. Only detail is shortened: 300 characters
// become 180, while an error of 1000 stays whole.
TEST(ApiErrorDetail, ReadsOnlyAStringDetailOrError) {
  struct Case {
    std::string body;
    std::string detail;
  } cases[] = {
      {"[1,2]", ""},
      {"not json", ""},
      {"{}", ""},
      {R"({"detail":"short"})", "short"},
      {R"({"detail":")" + kLongDetail + R"("})", repeat("é", 180)},
      {R"({"detail":null,"error":"e"})", "e"},
      {R"({"error":")" + repeat("x", 1000) + R"("})", repeat("x", 1000)},
      {R"({"error":1})", ""},
      {R"({"detail":"a","detail":"b"})", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(tv::api_error_detail(c.body), c.detail) << c.body;
}

// Adds nothing to the fixture; it gives the upload tests a suite name of their own with the same
// seed and helpers.
class XMediaUpload : public XClient {};

TEST_F(XMediaUpload, StoresTheFileWithItsTypeAndReturnsTheKey) {
  const fs::path file = make_file("Photo.JPG", std::string(70'000, 'j'));
  auto key = tv::upload_x_media(session_, file);
  ASSERT_TRUE(key.ok()) << key.error().chain();
  EXPECT_EQ(last_body("/api/x/upload-url"), Json({{"content_type", "image/jpeg"}, {"ext", "jpg"}}));
  std::vector<backend_test::SeenRequest> puts;
  // The backend picks the storage path, so the PUT is found by its prefix. The count is asserted
  // before the first entry is read.
  for (auto& r : backend_.requests()) {
    if (r.method == "PUT" && r.path.starts_with("/storage/")) puts.push_back(std::move(r));
  }
  ASSERT_EQ(puts.size(), 1u);
  EXPECT_EQ(puts[0].header("Content-Type"), "image/jpeg");
  EXPECT_EQ(puts[0].header("Content-Length"), "70000");
}

TEST_F(XMediaUpload, TheStorageStatusDecides) {
  const fs::path file = make_file("clip.MOV", "mov");
  const std::string put_path = "/storage/scripted";
  // Scripts both steps afresh for each status: the first reply sends the client to put_path, where
  // the second script answers with the status under test.
  auto upload_to_script = [&](int status) {
    backend_.reset();
    backend_.script("POST", "/api/x/upload-url",
                    {.body = Json({{"url", backend_.url() + put_path}, {"key", "k-1"}}).dump()});
    backend_.script("PUT", put_path, {.status = status});
    return outcome(tv::upload_x_media(session_, file));
  };
  // Storage may answer 204 as well as 200, unlike the service calls, where 204 is a failure.
  EXPECT_EQ(upload_to_script(204), "ok");
  EXPECT_EQ(upload_to_script(200), "ok");
  EXPECT_EQ(upload_to_script(403), "upload to storage failed (HTTP 403).");
  // A redirect is reported as a failure with its own code.
  EXPECT_EQ(upload_to_script(302), "upload to storage failed (HTTP 302).");
}

TEST_F(XMediaUpload, AnAddressThatIsNotHttpNeverReachesTheDisk) {
  const fs::path file = make_file("a.png", "private picture");
  const fs::path copy = dir_.path() / "copied.png";
  // curl can upload to a file address, which would write the picture to the copy path. The missing
  // copy at the end shows that the address was refused.
  backend_.script("POST", "/api/x/upload-url",
                  {.body = Json({{"url", "file://" + copy.string()}, {"key", "k"}}).dump()});
  auto key = tv::upload_x_media(session_, file);
  ASSERT_FALSE(key.ok());
  EXPECT_TRUE(key.error().message().starts_with("upload failed: ")) << key.error().message();
  EXPECT_FALSE(fs::exists(copy));
}

TEST_F(XMediaUpload, AnUnreachableStorageIsOffline) {
  const fs::path file = make_file("a.png", "png");
  // Asking for the address succeeds and only the connection to storage fails, yet the user gets
  // the general offline sentence.
  backend_.script("POST", "/api/x/upload-url",
                  {.body = R"({"url":"http://127.0.0.1:9/nowhere","key":"k"})"});
  EXPECT_EQ(outcome(tv::upload_x_media(session_, file)), "Offline — can't reach Tessarvolde.");
}

TEST_F(XMediaUpload, AStorageReplyWithoutAStatusIsCodeZero) {
  // curl always prints a status; a stand-in that prints nothing for the PUT
  // (and hands every other call to the real curl) shows the reading of none.
  testsupport::FakeTools tools;
  tools.add_script("curl", R"(for a in "$@"; do [ "$a" = --upload-file ] && exit 0; done
exec /usr/bin/curl "$@")");
  const fs::path file = make_file("a.png", "png");
  EXPECT_EQ(outcome(tv::upload_x_media(session_, file)), "upload to storage failed (HTTP 0).");
}

}  // namespace
}  // namespace social_test
