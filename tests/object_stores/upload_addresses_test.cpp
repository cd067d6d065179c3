// The backend's upload addresses for transcription audio and post media on
// the S3 engine (the run's shared gateway), used as the application uses
// them: the engine checks every header the address was signed with, so a PUT
// goes through only with the headers the reply handed out.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "app/backend/device_identity.h"
#include "app/backend/local_backend_fixture.h"
#include "app/backend/rest.h"
#include "app/backend/signed_in_device.h"
#include "app/social/media_put.h"
#include "app/social/x_client.h"
#include "app/social/zernio_client.h"
#include "base/encoding.h"
#include "base/process.h"
#include "media/transcribe/transcribe_client.h"
#include "s3_gateway.h"
#include "support/testsupport.h"

namespace {

namespace fs = std::filesystem;
using backend_test::LocalBackend;
using base::json::Json;
using ::testing::HasSubstr;

// What a plain GET of a signed address brings back.
std::string fetched(const std::string& url) {
  base::RunOptions get;
  get.argv = {"curl", "-sS", "--fail", "--config", "-"};
  get.stdin_data = "url = \"" + url + "\"\n";
  auto done = base::run(get);
  EXPECT_TRUE(done && done->success()) << (done ? done->err : done.error().chain());
  return done && done->success() ? done->out : "";
}

class UploadAddresses : public ::testing::Test {
 protected:
  void SetUp() override {
    auto gateway = s3_test::shared_gateway();
    if (auto* reason = std::get_if<std::string>(&gateway)) GTEST_SKIP() << *reason;
    const auto& g = std::get<s3_test::Gateway>(gateway);
    // A bucket per test, made by the backend as it starts: the run's tests
    // share the gateway.
    backend_.emplace(LocalBackend::Options{
        .args = {"--objects", "s3://tv-" + base::uuid_v4()},
        .env = {{"TESSARVOLDE_S3_ENDPOINT", g.endpoint},
                {"TESSARVOLDE_S3_REGION", g.region},
                {"TESSARVOLDE_S3_KEY_FILE", g.key_file}}});
    backend_test::sign_in_this_device(*backend_);
    session_ = *tv::load_session();
  }

  fs::path file(const std::string& name, const std::string& bytes) {
    const fs::path p = dir_.path() / name;
    testsupport::write_text(p, bytes);
    return p;
  }

  // A signed call of this device's, as the application makes it.
  tv::ApiResponse call(const std::string& method, const std::string& path,
                       std::optional<Json> body = std::nullopt) {
    std::optional<std::string> text;
    if (body) text = base::json::to_compact(*body);
    auto reply = tv::curl_api_request(method, backend_->url() + path, session_.device_token,
                                      *tv::read_hardware_uuid(),
                                      text ? std::optional<std::string_view>(*text) : std::nullopt);
    EXPECT_TRUE(reply.ok()) << reply.error().chain();
    return reply.ok() ? *reply : tv::ApiResponse{};
  }

  // What the post media upload says of a PUT to the address without the
  // headers handed out with it.
  std::string put_bare(const fs::path& media, const std::string& type, const std::string& url) {
    auto put = tv::put_media_file(media, type, {url, {}}, {"launch", "failed: ", "refused (HTTP {})"});
    return put.ok() ? "ok" : put.error().message();
  }

  testsupport::TempHome home_;
  testsupport::TempDir dir_;
  std::optional<LocalBackend> backend_;
  tv::Session session_;
};

TEST_F(UploadAddresses, TranscriptionAudio) {
  const fs::path audio = file("talk-audio.m4a", "pretend audio bytes");
  const auto ctx = tv::transcribe_request_context();
  auto upload = tv::sign_audio_upload(audio, ctx);
  ASSERT_TRUE(upload.ok()) << upload.error().chain();

  auto bare = *upload;
  bare.headers.clear();
  auto refused = tv::put_audio_to_storage(audio, bare);
  ASSERT_FALSE(refused.ok());
  EXPECT_THAT(refused.error().message(), HasSubstr("returned HTTP 403"));
  EXPECT_THAT(refused.error().message(), HasSubstr("SignatureDoesNotMatch"));

  auto put = tv::put_audio_to_storage(audio, *upload);
  ASSERT_TRUE(put.ok()) << put.error().chain();
  // Where the service reads it from.
  EXPECT_EQ(fetched(upload->get_url), "pretend audio bytes");
}

TEST_F(UploadAddresses, XMedia) {
  const fs::path image = file("Photo.PNG", "png bytes");
  auto target = tv::parse_x_upload_reply(
      call("POST", "/api/x/upload-url", Json{{"content_type", "image/png"}, {"ext", "png"}}).body);
  ASSERT_TRUE(target.ok()) << target.error().chain();
  EXPECT_EQ(put_bare(image, "image/png", target->url), "refused (HTTP 403)");

  auto key = tv::upload_x_media(session_, image);
  ASSERT_TRUE(key.ok()) << key.error().chain();
  // A queued post's picture is served from the stored object.
  auto stored = call("GET", "/api/x/scheduled-image?key=" + base::percent_encode(*key));
  ASSERT_EQ(stored.status, 200) << stored.body;
  EXPECT_EQ(fetched(base::json::parse(stored.body)->at("url")), "png bytes");
}

TEST_F(UploadAddresses, ZernioMedia) {
  const fs::path clip = file("clip.mp4", "mp4 bytes");
  auto target = tv::parse_zernio_upload_reply(
      call("POST", "/api/zernio/upload-url",
           Json{{"filename", "clip.mp4"}, {"content_type", "video/mp4"}, {"size", 9}})
          .body);
  ASSERT_TRUE(target.ok()) << target.error().chain();
  EXPECT_EQ(put_bare(clip, "video/mp4", target->upload_url), "refused (HTTP 403)");

  auto public_url = tv::upload_zernio_media(session_, clip);
  ASSERT_TRUE(public_url.ok()) << public_url.error().chain();
  EXPECT_EQ(fetched(*public_url), "mp4 bytes");
}

}  // namespace
