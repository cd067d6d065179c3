// The composer's images: picked files attached in order up to four, each
// with its thumbnail and upload; move and remove; an upload that finishes
// after its image was removed changes nothing.

#include "ui/social/composer/composer.h"

#include <gtest/gtest.h>


#include "desktop/platform.h"
#include "fake_composer_services.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;

// Mounts the composer for a signed-in session with one X account over a fake backend and a
// recording platform. A test queues the file dialog's answer, clicks as a user would, then reads
// the chips on the page and the calls the backend noted.
class MediaSectionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop::set_platform(&platform_);
    // The account and the session are in place before the mount, so the composer's first render
    // already finds them.
    backend_->x_accounts = std::vector<XAccount>{XAccount{"x1", "ann", std::nullopt, std::nullopt}};
    session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    PostComposerProps props;
    props.session = session_;
    props.services = testing::fake_composer_services(backend_);
    host_.mount(rx::component(PostComposer, std::move(props), "PostComposer"));
  }
  // The platform is held by pointer to a member of this fixture, so it has to be unset before the
  // fixture is destroyed.
  void TearDown() override { desktop::set_platform(nullptr); }
  // Throws instead of returning null, so a missing entry ends the test with its label rather than
  // in a click on nothing.
  DomNode* menu_item(std::string_view label) {
    for (DomNode* item : host_.find_all(".dd-item"))
      if (text_content(query(item, ".dd-item-label")) == label) return item;
    throw std::runtime_error("no menu item " + std::string(label));
  }
  std::vector<std::string> chips() {
    std::vector<std::string> out;
    // The name and the status are joined without a space, so a finished a.png reads "a.pngReady".
    for (DomNode* c : host_.find_all(".posts-img-chip"))
      out.push_back(text_content(query(c, ".posts-img-meta")));
    return out;
  }
  std::vector<std::string> uploads() {
    std::vector<std::string> out;
    // take() hands over the calls and empties the record, so a second call reports only the
    // uploads made since, and calls of other kinds are lost with it.
    for (const auto& c : backend_->take())
      if (c.what == "upload") out.push_back(c.account);
    return out;
  }

  desktop::RecordingPlatform platform_;
  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<std::optional<Session>> session_;
  HeadlessHost host_;
};

TEST_F(MediaSectionTest, SixPicksAttachFourInOrder) {
  // Six picks for four places: e.png and f.png are dropped, while broken.png keeps its place
  // although its upload fails.
  platform_.dialog_answers = {{"/p/a.png", "/p/b.png", "/p/broken.png", "/p/d.png", "/p/e.png", "/p/f.png"}};
  host_.click(host_.get_text("Add images"));
  ASSERT_EQ(platform_.dialogs.size(), 1u);
  EXPECT_TRUE(platform_.dialogs[0].multiple);
  ASSERT_EQ(platform_.dialogs[0].filters.size(), 1u);
  EXPECT_EQ(platform_.dialogs[0].filters[0].name, "Image");
  EXPECT_EQ(platform_.dialogs[0].filters[0].patterns.front(), "*.[jJ][pP][gG]");
  EXPECT_EQ(chips(), (std::vector<std::string>{"a.pngReady", "b.pngReady",
                                               "broken.pngupload to storage failed (HTTP 403).", "d.pngReady"}));
  // The refused upload is listed as well; the two files over the limit never reach the backend.
  EXPECT_EQ(uploads(), (std::vector<std::string>{"/p/a.png", "/p/b.png", "/p/broken.png", "/p/d.png"}));
  EXPECT_EQ(host_.find_text("Add more"), nullptr);
  EXPECT_EQ(*host_.find_all(".post-preview-images").at(0)->attr("class"), "post-preview-images n4");
  // A failed image keeps the button disabled until it is removed.
  host_.input(host_.get(".posts-textarea"), "four");
  // attr() gives a pointer, so this asks whether the attribute is present, whatever its value.
  EXPECT_NE(host_.get(".posts-card button.primary")->attr("disabled"), nullptr);
  host_.click(query(host_.find_all(".posts-img-chip").at(2), ".posts-img-remove"));
  EXPECT_EQ(host_.get(".posts-card button.primary")->attr("disabled"), nullptr);
  EXPECT_NE(host_.find_text("Add more"), nullptr);
}

TEST_F(MediaSectionTest, MoveAndRemove) {
  platform_.dialog_answers = {{"/p/a.png", "/p/b.png", "/p/c.png"}};
  host_.click(host_.get_text("Add images"));
  // Looks the buttons up afresh on each call because a move changes the list. Index 0 moves a chip
  // towards the front, index 1 towards the back.
  auto move_buttons = [&](std::size_t chip) {
    std::vector<DomNode*> out;
    for (DomNode* b : host_.find_all(".posts-img-move"))
      if (b->parent == host_.find_all(".posts-img-chip").at(chip)) out.push_back(b);
    return out;
  };
  EXPECT_NE(move_buttons(0)[0]->attr("disabled"), nullptr);
  EXPECT_NE(move_buttons(2)[1]->attr("disabled"), nullptr);
  host_.click(move_buttons(0)[0]);  // disabled: a click that arrives anyway does nothing
  host_.click(move_buttons(2)[0]);
  // From a, b, c the last chip went one place forward; the click on the disabled button left no
  // trace.
  EXPECT_EQ(chips(), (std::vector<std::string>{"a.pngReady", "c.pngReady", "b.pngReady"}));
  host_.click(move_buttons(0)[1]);
  EXPECT_EQ(chips(), (std::vector<std::string>{"c.pngReady", "a.pngReady", "b.pngReady"}));
  host_.click(query(host_.find_all(".posts-img-chip").at(1), ".posts-img-remove"));
  EXPECT_EQ(chips(), (std::vector<std::string>{"c.pngReady", "b.pngReady"}));
}

TEST_F(MediaSectionTest, AnUploadEndingAfterRemovalIsDropped) {
  std::vector<std::string> meanwhile;
  // The hook runs while the upload is under way, so the chip is read and removed before a result
  // exists.
  backend_->during_upload = [&] {
    testing::while_running([&] {
      meanwhile = chips();
      host_.click(host_.get(".posts-img-remove"));
    });
  };
  platform_.dialog_answers = {{"/p/slow.png"}};
  host_.click(host_.get_text("Add images"));
  EXPECT_EQ(meanwhile, (std::vector<std::string>{"slow.pngUploading…"}));
  EXPECT_TRUE(chips().empty());
  EXPECT_EQ(uploads(), (std::vector<std::string>{"/p/slow.png"}));
}

TEST_F(MediaSectionTest, ACropReplacesTheFileAndTheUpload) {
  platform_.dialog_answers = {{"/p/beach.png"}};
  host_.click(host_.get_text("Add images"));
  // Discards the first upload's call, so the later takes hold only what the crop menu caused.
  backend_->take();
  EXPECT_EQ(text_content(host_.get(".posts-img-chip .dd-trigger")), "Crop…▾");
  host_.click(host_.get(".posts-img-chip .dd-trigger"));
  host_.click(menu_item("Crop…"));  // the empty choice does nothing
  EXPECT_TRUE(backend_->take().empty());
  host_.click(host_.get(".posts-img-chip .dd-trigger"));
  host_.click(menu_item("Portrait (4:5)"));
  const auto calls = backend_->take();
  // One choice makes two calls in order: the crop of the library's file, then the upload of the
  // new file it produced. The chip still shows the name beach.png.
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].account, "/library/beach.png");
  EXPECT_EQ(calls[0].text, "4x5");
  EXPECT_EQ(calls[1].account, "/library/beach__v1.png");
  EXPECT_EQ(chips(), (std::vector<std::string>{"beach.pngReady"}));
  EXPECT_EQ(*host_.get(".posts-img-thumb")->attr("src"), "data:image/png;base64,cropped");
}

TEST_F(MediaSectionTest, CancelledDialogAddsNothing) {
  // No answer was queued, which stands for a cancelled dialog; the dialog itself was still asked
  // for.
  host_.click(host_.get_text("Add images"));
  EXPECT_TRUE(chips().empty());
  EXPECT_EQ(platform_.dialogs.size(), 1u);
}

}  // namespace
}  // namespace tv
