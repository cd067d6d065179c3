// The composer's library dialogs on a headless host: the image picker's pick
// order and badges, the places left, taken tiles and the texts of its count
// line; the video picker's single choice and empty library. Both list the
// library once per opening, not once per render.

#include "ui/social/composer/library_pickers.h"

#include <gtest/gtest.h>

#include "fake_composer_services.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;
namespace fs = std::filesystem;

// Builds a library entry under /ws/images. For c.png the thumbnail is /images/c-small.webp; with
// thumb off it stays unset, which lets a test see the tile fall back to the full image.
LibraryImage image(const std::string& name, bool thumb = true) {
  LibraryImage i;
  i.path = fs::path("/ws/images") / name;
  i.file_name = name;
  i.url = "/images/" + name;
  if (thumb) i.thumb_url = "/images/" + fs::path(name).stem().string() + "-small.webp";
  i.local = true;
  return i;
}

// Mounts the image picker closed and opens it through the shared show_ signal. The library is
// listed on opening, so a test fills backend_ before it calls open().
class ImagePickerTest : public ::testing::Test {
 protected:
  void mount(std::size_t remaining, std::vector<fs::path> attached = {}) {
    LibraryPickerProps p;
    p.attached = std::move(attached);
    // The dialog and the test share this signal's state: open() sets it, and the dialog sets it
    // back to false when it closes.
    p.show = show_;
    p.remaining = remaining;
    p.on_pick = rx::Callback<void(std::vector<fs::path>)>::of([this](std::vector<fs::path> v) { picks_.push_back(v); });
    p.services = testing::fake_composer_services(backend_);
    host_.mount(rx::component(LibraryPickerModal, std::move(p), "LibraryPickerModal"));
  }
  void open() {
    show_.set(true);
    // The listing is done by a service call, so the tiles can be relied on only once the host has
    // settled.
    host_.settle();
  }
  DomNode* tile(std::size_t i) { return host_.find_all(".library-picker-tile").at(i); }
  // One entry per tile in listing order, empty for a tile without a badge. The result shows both
  // which tiles are chosen and in which order.
  std::vector<std::string> badges() {
    std::vector<std::string> out;
    for (DomNode* t : host_.find_all(".library-picker-tile")) {
      DomNode* b = query(t, ".library-picker-badge");
      out.push_back(b ? text_content(b) : "");
    }
    return out;
  }
  std::string count() { return text_content(host_.get(".library-picker-count")); }
  DomNode* add() { return host_.get(".library-picker-actions .primary"); }

  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<bool> show_;
  std::vector<std::vector<fs::path>> picks_;
  // Declared last so that it is destroyed first, since the mounted callback writes to picks_
  // through this.
  HeadlessHost host_;
};

TEST_F(ImagePickerTest, PicksInOrderUpToThePlacesLeft) {
  backend_->library_images = {image("c.png"), image("a.png", false), image("b.png")};
  mount(2);
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  open();
  EXPECT_EQ(*query(tile(0), "img")->attr("src"), "/images/c-small.webp");
  EXPECT_EQ(*query(tile(1), "img")->attr("src"), "/images/a.png");
  EXPECT_EQ(count(), "Pick up to 2.");
  EXPECT_EQ(text_content(add()), "Add");
  EXPECT_NE(add()->attr("disabled"), nullptr);
  host_.click(add());  // nothing chosen: nothing happens
  EXPECT_TRUE(picks_.empty());

  host_.click(tile(0));
  host_.click(tile(1));
  // Both places are used, so this click changes nothing; it does not push out an earlier choice.
  host_.click(tile(2));  // full
  EXPECT_EQ(badges(), (std::vector<std::string>{"1", "2", ""}));
  EXPECT_EQ(count(), "2 of 2 selected");
  host_.click(tile(0));  // deselected: the next one moves up
  EXPECT_EQ(badges(), (std::vector<std::string>{"", "1", ""}));
  // Choosing a tile again puts it at the end: a.png keeps 1 and c.png, once the first, becomes 2.
  host_.click(tile(0));
  EXPECT_EQ(badges(), (std::vector<std::string>{"2", "1", ""}));
  EXPECT_EQ(text_content(add()), "Add 2");
  host_.click(add());
  ASSERT_EQ(picks_.size(), 1u);
  // The paths arrive in badge order, a.png before c.png, although the library lists c.png first.
  EXPECT_EQ(picks_[0], (std::vector<fs::path>{"/ws/images/a.png", "/ws/images/c.png"}));
  EXPECT_FALSE(show_.peek());
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);

  open();  // a new opening starts without a choice, from a new listing
  EXPECT_EQ(badges(), (std::vector<std::string>{"", "", ""}));
  // Two openings give two listings. The many renders caused by the clicks in between added none.
  EXPECT_EQ(backend_->listings, 2);
}

TEST_F(ImagePickerTest, TakenTilesAndAFullComposer) {
  backend_->library_images = {image("a.png"), image("b.png")};
  // The attached image is matched by its path. It does not use up the one place given, which is
  // why a.png can still be selected below.
  mount(1, {"/ws/images/b.png"});
  open();
  EXPECT_EQ(*tile(1)->attr("class"), "library-picker-tile taken");
  EXPECT_EQ(*tile(1)->attr("title"), "b.png — already attached");
  EXPECT_EQ(*tile(0)->attr("title"), "a.png");
  host_.click(tile(1));
  // A taken tile ignores the click, so an image cannot be attached twice.
  EXPECT_EQ(badges(), (std::vector<std::string>{"", ""}));
  host_.click(tile(0));
  EXPECT_EQ(*tile(0)->attr("class"), "library-picker-tile selected");

  // Closing through the backdrop drops the choice.
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(show_.peek());
  // Leaving through the backdrop never calls on_pick, not even with an empty list.
  EXPECT_TRUE(picks_.empty());
}

// With no places left the dialog still opens and lists the library, but tiles cannot be chosen and
// Add stays disabled.
TEST_F(ImagePickerTest, NothingFitsWhenTheComposerIsFull) {
  backend_->library_images = {image("a.png")};
  mount(0);
  open();
  EXPECT_EQ(count(), "Composer is full — remove an image to attach more.");
  host_.click(tile(0));
  EXPECT_EQ(badges(), (std::vector<std::string>{""}));
  EXPECT_NE(add()->attr("disabled"), nullptr);
  // A click inside the card does not reach the backdrop.
  host_.click(host_.get(".library-picker-card"));
  EXPECT_TRUE(show_.peek());
  host_.click(host_.get_text("Cancel"));
  EXPECT_FALSE(show_.peek());
}

TEST_F(ImagePickerTest, AnEmptyLibrarySaysSo) {
  mount(4);
  open();
  EXPECT_EQ(text_content(host_.get(".library-picker-empty")),
            "Your library is empty. Import images from the Images pane first.");
  // The count line depends on the places left and not on the library, so it reads the same with
  // nothing to pick.
  EXPECT_EQ(count(), "Pick up to 4.");
}

// Mounts the video picker once in SetUp, as its props are the same for each test. Filling backend_
// afterwards still works because the listing waits for open().
class VideoPickerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    LibraryVideoPickerProps p;
    p.show = show_;
    p.on_pick = rx::Callback<void(fs::path)>::of([this](fs::path v) { picks_.push_back(v); });
    p.services = testing::fake_composer_services(backend_);
    host_.mount(rx::component(LibraryVideoPickerModal, std::move(p), "LibraryVideoPickerModal"));
  }
  void open() {
    show_.set(true);
    host_.settle();
  }
  DomNode* tile(std::size_t i) { return host_.find_all(".library-picker-tile").at(i); }
  DomNode* attach() { return host_.get(".library-picker-actions .primary"); }

  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<bool> show_;
  std::vector<fs::path> picks_;
  HeadlessHost host_;
};

TEST_F(VideoPickerTest, OneVideoIsChosenAndAttached) {
  // Alpha has a cover and Beta has none, so the two tiles show the image and the placeholder.
  LibraryVideo a;
  a.path = "/ws/v/a.mp4";
  a.title = "Alpha";
  a.cover_url = "/covers/a";
  LibraryVideo b;
  b.path = "/ws/v/b.mp4";
  b.title = "Beta";
  backend_->library_videos = {a, b};
  open();
  EXPECT_EQ(*query(tile(0), "img")->attr("alt"), "Alpha");
  EXPECT_EQ(text_content(query(tile(1), ".library-picker-no-thumb")), "🎬");
  EXPECT_EQ(text_content(host_.get(".library-picker-count")), "Select a video.");
  EXPECT_NE(attach()->attr("disabled"), nullptr);
  host_.click(tile(0));
  // A second tile replaces the first, where the image picker would add to the choice.
  host_.click(tile(1));  // the choice moves
  EXPECT_EQ(*tile(0)->attr("class"), "library-picker-tile");
  EXPECT_EQ(text_content(query(tile(1), ".library-picker-badge")), "✓");
  EXPECT_EQ(text_content(host_.get(".library-picker-count")), "1 video selected");
  // Clicking the chosen tile clears it, which disables Attach again.
  host_.click(tile(1));  // and goes
  EXPECT_NE(attach()->attr("disabled"), nullptr);
  host_.click(tile(0));
  host_.click(attach());
  // Only the last choice is reported, in a single call, however often the selection moved before.
  EXPECT_EQ(picks_, (std::vector<fs::path>{"/ws/v/a.mp4"}));
  EXPECT_FALSE(show_.peek());
  open();
  // The choice does not outlive the dialog: a new opening shows no badge.
  EXPECT_EQ(host_.find(".library-picker-badge"), nullptr);
}

TEST_F(VideoPickerTest, NoLocalVideoSaysSo) {
  open();
  EXPECT_EQ(text_content(host_.get(".library-picker-empty")), "No locally available videos. Import a video first.");
  // With nothing to choose, Attach can never become enabled.
  EXPECT_NE(attach()->attr("disabled"), nullptr);
}

}  // namespace
}  // namespace tv
