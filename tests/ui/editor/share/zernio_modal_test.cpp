// The Zernio dialog against the local backend: signed out, no accounts (the
// dashboard link), an upload that fails, and a post to the ticked accounts
// in list order.
#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "app/workspaces.h"
#include "share_fixture.h"
#include "ui/editor/share/zernio_address.h"

namespace tv::share_test {
namespace {

using Json = base::json::Json;
constexpr const char* kEmail = "ana@example.com";
constexpr auto kV = ExportFormat::Vertical;

class ZernioModalTest : public ShareTest {
 protected:
  // Signing in, seeding accounts and scripting replies come before open_dialog() in the tests,
  // because the dialog asks for its accounts when it opens.
  void sign_in() { backend_test::sign_in_this_device(backend_, kEmail); }
  // The accounts are attached to the signed-in address and this test's workspace, so the same
  // kEmail has to be used for both sign_in() and seed().
  void seed(Json accounts) {
    backend_.control("POST", "/_control/social",
                     Json{{"email", kEmail}, {"workspace_uuid", workspace_id_}, {"zernio_accounts", accounts}});
  }
  // The record gives the 9:16 row, at index 1, an export and with it the publish button. The
  // caption is set before mounting so that the dialog starts from it. Waiting for the loading text
  // to go covers success and failure alike, since both replace it.
  void open_dialog() {
    write_exports({record(kV, "v.mp4", "2025-01-01T00:00:00Z")});
    params_.set([] {
      auto p = default_clip_params();
      p.post_text = "Saved caption";
      return p;
    }());
    mount();
    host_.click(button_in_row(1, "Publish via Zernio"));
    settle_until([&] { return host_.find_text("Loading accounts\u2026") == nullptr; });
  }
  template <class F>
  void settle_until(F done) {
    // The host is settled on each try because the backend's answers arrive over time. A timeout
    // fails the test but returns only from this helper.
    ASSERT_TRUE(poll_until([&] {
      host_.settle();
      return done();
    }));
  }
  std::string card_text() { return rx::headless::text_content(host_.get(".publish-modal")); }

  backend_test::LocalBackend backend_;
};

// The failed account request disables Post but still leaves the saved caption in its field.
TEST_F(ZernioModalTest, SignedOutSaysSoAndCannotPost) {
  open_dialog();
  EXPECT_NE(card_text().find("Couldn't load Zernio accounts: not signed in"), std::string::npos);
  EXPECT_NE(host_.get_text("Post")->attr("disabled"), nullptr);
  EXPECT_EQ(host_.get(".post-textarea")->value, "Saved caption");
}

TEST_F(ZernioModalTest, NoAccountsLinksTheDashboardThroughTheBrowser) {
  sign_in();
  open_dialog();
  const std::string host = share::zernio_web_host();
  // Adding 3 skips "://", leaving the part after the scheme. The text shows that short form, while
  // the link opened below carries the full address.
  EXPECT_EQ(host, backend_.url().substr(backend_.url().find("://") + 3));
  EXPECT_NE(card_text().find("No accounts connected yet. Visit " + host +
                             "/dashboard to connect X, Instagram, TikTok, LinkedIn, YouTube, etc., then reopen this "
                             "dialog."),
            std::string::npos);
  auto* link = host_.get(".publish-modal a");
  EXPECT_EQ(*link->attr("target"), "_blank");
  host_.click(link);
  EXPECT_EQ(platform_.opened_urls, std::vector<std::string>{backend_.url() + "/dashboard"});
}

TEST_F(ZernioModalTest, AFailedUploadSendsNoPublish) {
  sign_in();
  seed(Json::array({{{"id", "z-1"}, {"platform", "tiktok"}, {"username", "abc"}, {"displayName", ""}}}));
  // Fails the first step of posting, the request for an upload address, so the publish request
  // that would follow must not be sent.
  backend_.script("POST", "/api/zernio/upload-url", {.status = 500, .body = "{}"});
  open_dialog();
  // The display name is empty, which leaves two spaces between the dot and the bracketed user
  // name.
  EXPECT_NE(card_text().find("tiktok \u00b7  (abc)"), std::string::npos);
  host_.click(host_.get(".zernio-account-list input"));
  host_.click(host_.get_text("Post"));
  // The label changes to "Posting…" during the attempt, so seeing "Post" again marks its end. The
  // button is enabled then, and the user can try once more.
  settle_until([&] { return host_.find_text("Post") != nullptr; });
  EXPECT_NE(card_text().find("Couldn't start the Zernio upload (HTTP 500)."), std::string::npos);
  EXPECT_TRUE(backend_.requests_to("/api/zernio/publish").empty());
  EXPECT_EQ(host_.get_text("Post")->attr("disabled"), nullptr);
}

TEST_F(ZernioModalTest, PostsToTheTickedAccountsInListOrder) {
  sign_in();
  seed(Json::array({{{"id", "z-1"}, {"platform", "tiktok"}, {"username", "t"}, {"displayName", "T"}},
                    {{"id", "z-2"}, {"platform", "youtube"}, {"username", ""}, {"displayName", "<b>Y</b>"}},
                    {{"id", "z-3"}, {"platform", "linkedin"}, {"username", "l"}, {"displayName", "L"}}}));
  open_dialog();
  // One display name holds markup. If it were inserted as HTML, a b element would exist in the
  // dialog.
  EXPECT_EQ(host_.find(".publish-modal b"), nullptr) << "names are text";
  auto boxes = host_.find_all(".zernio-account-list input");
  ASSERT_EQ(boxes.size(), 3u);
  // The boxes are ticked in the order z-3, z-1, z-2, and z-2 is then unticked. The targets must
  // still come out as z-1, z-3, following the list and not the clicks.
  host_.click(boxes[2]);
  host_.click(boxes[0]);
  host_.click(boxes[1]);
  host_.click(host_.find_all(".zernio-account-list input")[1]);  // unticked again
  // input() replaces the whole value. The space at the end must reach the backend, so the caption
  // is sent as typed, without trimming.
  host_.input(host_.get(".post-textarea"), "Edited caption ");
  host_.click(host_.get_text("Post"));
  settle_until([&] { return host_.find_text("Posting\u2026") == nullptr; });
  EXPECT_NE(card_text().find("\u2713 Posted. Track delivery at " + share::zernio_web_host() + "/dashboard/posts."),
            std::string::npos);
  const auto publishes = backend_.requests_to("/api/zernio/publish");
  // One request carries both accounts as targets, instead of one request per account.
  ASSERT_EQ(publishes.size(), 1u);
  const Json body = Json::parse(publishes[0].body);
  EXPECT_EQ(body["content"], "Edited caption ");
  ASSERT_EQ(body["targets"].size(), 2u);
  EXPECT_EQ(body["targets"][0]["account_id"], "z-1");
  EXPECT_EQ(body["targets"][1]["account_id"], "z-3");
  EXPECT_EQ(params_.peek().post_text, "Saved caption") << "the caption is never written back";

  // Closed and opened again for another file: only the outcome.
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_EQ(host_.find(".publish-modal"), nullptr);
  host_.click(button_in_row(1, "Publish via Zernio"));
  EXPECT_EQ(host_.find(".post-textarea"), nullptr);
  // The count is still the one from the first opening: showing the outcome again does not load the
  // accounts a second time.
  EXPECT_EQ(backend_.requests_to("/api/zernio/accounts").size(), 1u);
}

}  // namespace
}  // namespace tv::share_test
