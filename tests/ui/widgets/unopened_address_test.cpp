// An address no program opened comes to the window: a failed "open in
// browser" shows the address with Copy (which puts it on the clipboard) and
// Close; a folder reads as a folder; nothing is shown once the card is gone.
#include "ui/widgets/unopened_address.h"

#include <gtest/gtest.h>

#include "desktop/platform.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::text_content;

class UnopenedAddressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_.open_error = base::Error("Operation not supported");
    desktop::set_platform(&platform_);
    host_.mount(rx::component(UnopenedAddressDialog, "UnopenedAddressDialog"));
  }
  void TearDown() override {
    host_.mount(rx::nothing());
    desktop::set_platform(nullptr);
  }
  desktop::RecordingPlatform platform_;
  rx::headless::HeadlessHost host_;
};

TEST_F(UnopenedAddressTest, AnAddressNoBrowserOpenedIsShownToCopy) {
  EXPECT_EQ(host_.find(".unopened-card"), nullptr);
  const std::string url = "http://127.0.0.1:8787/account?wt=wt_1&workspace_uuid=w";
  EXPECT_FALSE(desktop::platform().open_url(url).ok());
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".unopened-card .confirm-title")), "Open this address yourself");
  EXPECT_EQ(host_.get(".unopened-address")->value, url);
  host_.click(host_.get_text("Copy"));
  EXPECT_EQ(platform_.clipboard, url);
  EXPECT_NE(host_.find_text("Copied \u2713"), nullptr);
  host_.click(host_.get_text("Close"));
  EXPECT_EQ(host_.find(".unopened-card"), nullptr);

  desktop::report_unopened("/home/ana/clips/c1");
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".unopened-card .confirm-title")), "Open this folder yourself");
  EXPECT_EQ(host_.get(".unopened-address")->value, "/home/ana/clips/c1");
  EXPECT_NE(host_.find_text("Copy"), nullptr);  // a new address, not yet copied

  // Unmounted, the card takes no more addresses.
  host_.mount(rx::nothing());
  desktop::report_unopened("http://127.0.0.1/late");
  host_.settle();
  EXPECT_EQ(host_.find(".unopened-card"), nullptr);
}

rx::El PublishDialog(rx::Cx&) {
  return rx::portal_of(rx::el("div").cls("confirm-backdrop").child(
      rx::el("div").cls("confirm-card publish-modal").text("Publish clip")));
}

// "Connect an account" in the Publish dialog (itself in the layer above
// the page) finds no browser: the card comes after that dialog in the layer,
// so it stands over it rather than behind it until the dialog is closed.
TEST_F(UnopenedAddressTest, TheCardStandsOverTheDialogItCameFrom) {
  host_.mount(rx::frag(rx::component(PublishDialog, "PublishDialog"),
                       rx::component(UnopenedAddressDialog, "UnopenedAddressDialog")));
  EXPECT_FALSE(desktop::platform().open_url("http://127.0.0.1:8787/account?wt=wt_1").ok());
  host_.settle();
  rx::headless::DomNode* layer = host_.dom().layer();
  ASSERT_EQ(layer->children.size(), 2u) << host_.layer_html();
  EXPECT_NE(rx::headless::query(layer->children[0], ".publish-modal"), nullptr);
  EXPECT_NE(rx::headless::query(layer->children[1], ".unopened-card"), nullptr);
  EXPECT_EQ(rx::headless::query(host_.dom().root(), ".unopened-card"), nullptr) << "not under the page's dialogs";

  host_.click(host_.get_text("Close"));
  EXPECT_EQ(host_.find(".unopened-card"), nullptr);
  EXPECT_EQ(layer->children.size(), 1u);
}

}  // namespace
}  // namespace tv
