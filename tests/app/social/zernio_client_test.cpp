/*
 * Checks the Zernio client against a local backend: listing accounts, uploading a video and
 * publishing it to chosen accounts. An upload announces name, type and size, PUTs the bytes to the
 * address it gets back and returns a second, readable address for the publish request. Publishing
 * a clip chains these steps, taking its targets from an account list loaded beforehand. The shared
 * backend records each request, so tests can also show which ones were not made.
 */
#include "app/social/zernio_client.h"

#include <gtest/gtest.h>

#include "app/backend/token_refresh.h"
#include "base/process.h"
#include "social_fixture.h"

namespace social_test {
namespace {

using tv::PublishTarget;
using tv::ZernioAccount;

class ZernioClient : public SocialFixture {
 protected:
  ZernioClient() {
    // The second and third accounts leave out displayName and isActive, which the account list
    // test reads back as empty and false.
    seed({{"zernio_accounts",
           {{{"id", "z-a"}, {"platform", "tiktok"}, {"username", "ana"},
             {"displayName", "Ana A"}, {"isActive", true}},
            {{"id", "z-b"}, {"platform", "youtube"}, {"username", "ben"}},
            {{"id", "z-c"}, {"platform", "instagram"}, {"username", "cy"}}}}});
  }
  fs::path make_file(const std::string& name, const std::string& bytes) {
    fs::path p = dir_.path() / name;
    testsupport::write_text(p, bytes);
    return p;
  }
  std::vector<ZernioAccount> accounts() { return tv::fetch_zernio_accounts(session_).value(); }

  testsupport::TempDir dir_;
};

TEST_F(ZernioClient, EachCallWordsItsStatuses) {
  const fs::path clip = make_file("clip.mp4", "mp4");
  // The last row has no public_url. It fails at parsing, before a PUT to the given address is
  // tried.
  expect_rows("POST", "/api/zernio/upload-url",
              {{400, "{}", "Couldn't start the Zernio upload (HTTP 400)."},
               {401, "{}", "Your session expired — log in again."},
               {204, "", "Couldn't start the Zernio upload (HTTP 204)."},
               {200, R"({"upload_url":"http://127.0.0.1:9/"})", "parse zernio upload-url response"}},
              [&] { return outcome(tv::upload_zernio_media(session_, clip)); });
  // An entry without username fails the whole list, and so does a second JSON value after a
  // complete one.
  expect_rows("GET", "/api/zernio/accounts",
              {{404, "{}", "Couldn't load Zernio accounts (HTTP 404)."},
               {401, "{}", "Your session expired — log in again."},
               {200, R"({"accounts":[{"id":"a","platform":"p"}]})", "parse zernio accounts response"},
               {200, R"({"accounts":[]} [])", "parse zernio accounts response"}},
              [&] { return outcome(tv::fetch_zernio_accounts(session_)); });
  const std::vector<PublishTarget> targets = {{"tiktok", "z-a", std::nullopt}};
  // A 400 passes the reply text on to the user as the reason for the rejection. Other failures put
  // the body after the status, so an empty body leaves the sentence ending in a colon and a space.
  // A 200 needs status as well as post_id.
  expect_rows("POST", "/api/zernio/publish",
              {{400, "Too long for this platform.", "Zernio rejected the post: Too long for this platform."},
               {401, "{}", "Your session expired — log in again."},
               {500, "", "Zernio publish failed (HTTP 500): "},
               {204, "", "Zernio publish failed (HTTP 204): "},
               {200, R"({"post_id":"p"})", "parse zernio publish response"},
               {200, R"({"post_id":"p","status":"queued"})", "ok"}},
              [&] { return outcome(tv::publish_zernio_post(session_, "hi", std::nullopt, targets)); });
}

TEST_F(ZernioClient, AccountsReadMissingNamesAsEmptyAndInactive) {
  auto list = accounts();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0], (ZernioAccount{"z-a", "tiktok", "ana", "Ana A", true}));
  EXPECT_EQ(list[1], (ZernioAccount{"z-b", "youtube", "ben", "", false}));
}

TEST_F(ZernioClient, UploadAnnouncesNameTypeAndSizeAndGivesAReadableAddress) {
  // The type follows the extension in any case, and a name without one counts as mp4. Note that
  // m4v is video/x-m4v here but video/mp4 in the X client, so the two tables cannot be merged.
  struct Case {
    const char* name;
    const char* mime;
  } cases[] = {{"My Clip.MOV", "video/quicktime"},
               {"clip.m4v", "video/x-m4v"},
               {"recording", "video/mp4"},
               {"old.AVI", "video/x-msvideo"},
               {"a.webm", "video/webm"}};
  for (const auto& c : cases) {
    // The name is part of the content, so an address that led to another case's upload would show
    // up as different bytes.
    const std::string bytes = std::string("video of ") + c.name;
    const fs::path file = make_file(c.name, bytes);
    auto url = tv::upload_zernio_media(session_, file);
    ASSERT_TRUE(url.ok()) << c.name << ": " << url.error().chain();
    // The file name goes out unchanged, with its space and capitals. For clip.m4v the size is 17:
    // 9 bytes of prefix and 8 of name.
    EXPECT_EQ(last_body("/api/zernio/upload-url"),
              Json({{"filename", c.name}, {"content_type", c.mime}, {"size", bytes.size()}}));
    base::RunOptions get;
    // Reads the address without the session, as an outside service would. With --fail an HTTP
    // error makes curl fail instead of passing its error page off as the video.
    get.argv = {"curl", "-sS", "--fail", *url};
    auto fetched = base::run(get);
    ASSERT_TRUE(fetched.ok() && fetched->success()) << c.name;
    EXPECT_EQ(fetched->out, bytes) << c.name;
  }
}

TEST_F(ZernioClient, AMissingFileAsksWithSizeZeroThenFailsInCurl) {
  auto url = tv::upload_zernio_media(session_, dir_.path() / "gone.mp4");
  ASSERT_FALSE(url.ok());
  EXPECT_TRUE(url.error().message().starts_with("zernio upload failed: ")) << url.error().message();
  // The size of a missing file is read as 0 and still announced; the failure comes only when curl
  // tries to open the file.
  EXPECT_EQ(last_body("/api/zernio/upload-url")["size"], 0);
}

TEST_F(ZernioClient, UploadRefusesAddressesThatAreNotHttpAndReadsTheStorageStatus) {
  const fs::path clip = make_file("clip.mp4", "mp4");
  // curl could write to a file address, so the client has to refuse it before the upload; the copy
  // must not exist afterwards.
  backend_.script("POST", "/api/zernio/upload-url",
                  {.body = Json({{"upload_url", "file://" + (dir_.path() / "copy").string()},
                                 {"public_url", "x"}}).dump()});
  auto refused = tv::upload_zernio_media(session_, clip);
  ASSERT_FALSE(refused.ok());
  EXPECT_TRUE(refused.error().message().starts_with("zernio upload failed: "));
  EXPECT_FALSE(fs::exists(dir_.path() / "copy"));

  // The signed address was made for the announced size: another body is refused.
  backend_.reset();
  // Gets a real signed address for 99 bytes by asking the backend directly. Scripting that reply
  // for the client's own request then makes it send the 3 bytes of clip.mp4 there, which storage
  // refuses with 403.
  auto wrong_size = [&] {
    auto reply = tv::api_request_with_refresh(
        "POST", backend_.url() + "/api/zernio/upload-url", session_,
        R"({"content_type":"video/mp4","filename":"clip.mp4","size":99})");
    return base::json::parse(reply->body).value();
  }();
  backend_.script("POST", "/api/zernio/upload-url", {.body = wrong_size.dump()});
  EXPECT_EQ(outcome(tv::upload_zernio_media(session_, clip)), "zernio upload failed (HTTP 403).");
}

TEST_F(ZernioClient, PublishSendsTargetsInOrderAndOnlyTheMembersThatAreSet) {
  // An empty target list is refused locally, before a request is made.
  auto none = tv::publish_zernio_post(session_, "hi", std::nullopt, {});
  EXPECT_EQ(outcome(none), "at least one publish target required");
  EXPECT_TRUE(backend_.requests_to("/api/zernio/publish").empty());

  auto done = tv::publish_zernio_post(
      session_, "hello", std::nullopt,
      {{"youtube", "z-b", std::nullopt}, {"tiktok", "z-a", "for tiktok"}});
  ASSERT_TRUE(done.ok()) << done.error().chain();
  // Targets keep the caller's order, youtube before tiktok. The custom text appears only on the
  // target that has one, and without a video there is no video_url.
  EXPECT_EQ(last_raw_body("/api/zernio/publish"),
            std::string(R"({"content":"hello","targets":[{"account_id":"z-b","platform":"youtube"},)") +
                R"({"account_id":"z-a","custom_content":"for tiktok","platform":"tiktok"}],)" +
                R"("workspace_uuid":")" + kWs + R"("})");
  EXPECT_EQ(done->status, "published");

  // The service refuses an account it does not know and a video it never stored.
  auto unknown = tv::publish_zernio_post(session_, "x", std::nullopt, {{"tiktok", "z-gone", {}}});
  EXPECT_TRUE(outcome(unknown).starts_with("Zernio rejected the post: ")) << outcome(unknown);
  // The address points at the right server, but nothing was stored under that path.
  auto no_video = tv::publish_zernio_post(session_, "x", backend_.url() + "/storage/none",
                                          {{"tiktok", "z-a", {}}});
  EXPECT_TRUE(outcome(no_video).starts_with("Zernio rejected the post: ")) << outcome(no_video);
}

TEST_F(ZernioClient, ClipPublishingFollowsTheListOrderAndNeedsASession) {
  const fs::path clip = make_file("export.mp4", "rendered");
  EXPECT_EQ(outcome(tv::load_zernio_accounts(std::nullopt)), "not signed in");
  // The account list is still fetched with the fixture's session; only the publishing call lacks
  // one. It must fail before the upload starts.
  EXPECT_EQ(outcome(tv::publish_clip_to_zernio(clip, accounts(), {"z-a"}, "t", std::nullopt)),
            "not signed in");
  EXPECT_TRUE(backend_.requests_to("/api/zernio/upload-url").empty());

  auto list = tv::load_zernio_accounts(session_);
  ASSERT_TRUE(list.ok());
  auto done = tv::publish_clip_to_zernio(clip, *list, {"z-c", "z-a", "z-unknown"}, "caption", session_);
  ASSERT_TRUE(done.ok()) << done.error().chain();
  const Json sent = last_body("/api/zernio/publish");
  // The ids were chosen as z-c, z-a, z-unknown, but targets follow the account list, so z-a comes
  // first. An id missing from the list is dropped without an error.
  EXPECT_EQ(sent["targets"], Json({{{"account_id", "z-a"}, {"platform", "tiktok"}},
                                   {{"account_id", "z-c"}, {"platform", "instagram"}}}));
  EXPECT_TRUE(sent["video_url"].get<std::string>().starts_with(backend_.url() + "/storage/"));

  backend_.reset();
  auto nobody = tv::publish_clip_to_zernio(clip, *list, {"z-unknown"}, "caption", session_);
  EXPECT_EQ(outcome(nobody), "at least one publish target required");
  // The upload comes before the check for targets, so one upload request is made even though
  // nothing can be published. The reset above keeps the earlier upload out of this count.
  EXPECT_EQ(backend_.requests_to("/api/zernio/upload-url").size(), 1u);
}

}  // namespace
}  // namespace social_test
