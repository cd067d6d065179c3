// The new-post and edit-post windows: shown while their cell holds
// something, closed by a click beside the card but not in it, a saved draft
// kept in the root's list, and "+ New post" starting over.

#include "ui/social/composer/post_modals.h"

#include <gtest/gtest.h>

#include "fake_composer_services.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/social/composer/composer_work.h"

namespace tv {
namespace {

using rx::headless::HeadlessHost;
using rx::headless::text_content;

// A draft with only an id and a text, which is enough for the list: drafts are matched by id.
Draft saved(std::string id, std::string text) {
  Draft d;
  d.id = std::move(id);
  d.text = std::move(text);
  return d;
}

TEST(PostModals, UpsertReplacesInPlaceOrPutsFirst) {
  std::vector<Draft> drafts = {saved("a", "1"), saved("b", "2")};
  // The known id b keeps its place and the new id c goes to the front, so a, b ends as c, a, b
  // with the new text at index 2.
  upsert_draft(drafts, saved("b", "2 again"));
  upsert_draft(drafts, saved("c", "3"));
  ASSERT_EQ(drafts.size(), 3u);
  EXPECT_EQ(drafts[0].id, "c");
  EXPECT_EQ(drafts[2].text, "2 again");
}

// Holds the cells the root would own. Tests write them to open a window and peek at them to see
// what the window wrote back. Each test mounts its own window, since there are two kinds.
class PostModalsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend_->x_accounts = std::vector<XAccount>{XAccount{"x1", "ann", std::nullopt, std::nullopt}};
    session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
  }
  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<std::optional<Session>> session_;
  // The props carry copies of these signals that share one value, which is why a click in the
  // window shows up in peek() here.
  rx::Signal<bool> open_;
  rx::Signal<std::optional<DraftToOpen>> draft_;
  rx::Signal<ScheduledCounts> counts_;
  rx::Signal<std::vector<Draft>> drafts_;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_;
  // Declared last and so destroyed first, while the cells and the backend it was mounted with
  // still exist.
  HeadlessHost host_;
};

TEST_F(PostModalsTest, NewPostClosesOnTheBackdropOnly) {
  host_.mount(rx::component(
      NewPostModal, NewPostModalProps{session_, open_, draft_, counts_, drafts_, testing::fake_composer_services(backend_)},
      "NewPostModal"));
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  // The draft is set before the window is shown, so it opens with that text.
  draft_.set(DraftToOpen{"d1", "x1", "from a draft", {}});
  open_.set(true);
  host_.settle();
  // Clicks in the card and in the text must not count as clicks on the backdrop around them.
  host_.click(host_.get(".publish-modal"));
  host_.click(host_.get(".posts-textarea"));
  EXPECT_TRUE(open_.peek());
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(open_.peek());
  // Closing empties the draft cell too, so the next opening doesn't bring the old draft back.
  EXPECT_EQ(draft_.peek(), std::nullopt);
  EXPECT_EQ(host_.find(".posts-card"), nullptr);
}

TEST_F(PostModalsTest, SavedDraftsReachTheListAndNewPostStartsOver) {
  host_.mount(rx::component(
      NewPostModal, NewPostModalProps{session_, open_, draft_, counts_, drafts_, testing::fake_composer_services(backend_)},
      "NewPostModal"));
  drafts_.set({saved("old", "older")});
  draft_.set(DraftToOpen{"d1", "x1", "from a draft", {"k1"}});
  open_.set(true);
  host_.settle();
  // Saving waits for this delay, so the test moves the host's clock on. Nothing was typed: opening
  // the draft is enough for a save.
  host_.advance(kDraftSaveDelayMs);
  // d1 wasn't in the list, so it is added in front of the older draft instead of replacing it.
  ASSERT_EQ(drafts_.peek().size(), 2u);
  EXPECT_EQ(drafts_.peek()[0].text, "from a draft");
  host_.click(host_.get(".posts-new-post-btn"));
  // Starting over clears the cell and the text but leaves the window open.
  EXPECT_EQ(draft_.peek(), std::nullopt);
  EXPECT_EQ(host_.get(".posts-textarea")->value, "");
  EXPECT_EQ(text_content(host_.get(".posts-count")), "0 characters");
  EXPECT_TRUE(open_.peek());
}

TEST_F(PostModalsTest, APostedDraftLeavesTheList) {
  host_.mount(rx::component(
      NewPostModal, NewPostModalProps{session_, open_, draft_, counts_, drafts_, testing::fake_composer_services(backend_)},
      "NewPostModal"));
  drafts_.set({saved("d1", "from a draft"), saved("d2", "another")});
  draft_.set(DraftToOpen{"d1", "x1", "from a draft", {}});
  open_.set(true);
  host_.settle();
  // Posting takes out the draft with the posted id and leaves the other one alone.
  host_.click(host_.get(".posts-card button.primary"));
  ASSERT_EQ(drafts_.peek().size(), 1u);
  EXPECT_EQ(drafts_.peek()[0].id, "d2");
}

TEST_F(PostModalsTest, EditPostShowsWhileATargetIsSet) {
  host_.mount(rx::component(EditPostModal,
                            EditPostModalProps{session_, edit_, counts_, testing::fake_composer_services(backend_)},
                            "EditPostModal"));
  EXPECT_EQ(host_.find(".confirm-backdrop"), nullptr);
  // The target is also the switch: a value shows the window, and closing it empties the cell.
  edit_.set(ScheduledPostEdit{"p1", "again", "2025-07-01T08:30:00Z", "x1", {}, std::nullopt, std::nullopt});
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".posts-title")), "Edit failed post");
  // Starting over makes no sense for an existing post, so the button is absent here.
  EXPECT_EQ(host_.find(".posts-new-post-btn"), nullptr);
  host_.click(host_.get(".confirm-card"));
  EXPECT_TRUE(edit_.peek());
  host_.click(host_.get(".confirm-backdrop"));
  EXPECT_FALSE(edit_.peek());
}

}  // namespace
}  // namespace tv
