// The Posts page on a headless host over a fake delete: "+ New post" and
// "Open" ask the root for the composer, and a draft's row leaves the page
// only once the backend has deleted it; a refused delete keeps the row and
// shows why until the next delete.

#include "ui/social/posts_view.h"

#include <gtest/gtest.h>

#include <mutex>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::query_all;
using rx::headless::text_content;

// The account and the media keys are derived from the id, so a mix-up between rows shows: d2 gives
// acct-d2 and img/d2.jpg. They read d.id because the parameter has already been moved from.
Draft listed_draft(std::string id, std::string text) {
  Draft d;
  d.id = std::move(id);
  d.x_account_id = "acct-" + d.id;
  d.text = std::move(text);
  d.image_keys = {"img/" + d.id + ".jpg"};
  d.video_key = "vid/" + d.id + ".mp4";
  d.created_at = "2026-01-02T03:04:05Z";
  return d;
}

// Runs the Posts page over a delete that records ids and can be told to refuse. The signals stand
// in for the root's state: the page reads the drafts from them and writes its requests for the
// composer back.
class PostsViewTest : public ::testing::Test {
 protected:
  // With false the session stays empty, which is the signed-out page.
  void mount(bool signed_in = true) {
    if (signed_in) session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
    auto services = std::make_shared<PostsServices>();
    services->delete_draft = [this](const Session&, const std::string& id) -> base::Status {
      std::lock_guard lk(mu_);
      // The id is noted before the refusal is looked at, so deleted_ lists the attempts, refused
      // ones included.
      deleted_.push_back(id);
      if (refuse_) return base::Error(*refuse_);
      return base::Status();
    };
    host_.mount(rx::component(PostsView, PostsViewProps{session_, drafts_, new_post_draft_, show_new_post_, services},
                              "PostsView"));
  }
  std::vector<std::string> row_texts() {
    std::vector<std::string> out;
    for (DomNode* r : host_.find_all(".draft-row")) out.push_back(text_content(query(r, ".draft-preview")));
    return out;
  }
  DomNode* delete_button(std::size_t row) {
    // at() throws when there is no such row, so a wrong index ends the test instead of reading
    // past the list.
    return query(host_.find_all(".draft-row").at(row), ".draft-delete");
  }

  rx::Signal<std::optional<Session>> session_;
  rx::Signal<std::vector<Draft>> drafts_;
  rx::Signal<std::optional<DraftToOpen>> new_post_draft_;
  rx::Signal<bool> show_new_post_;
  std::mutex mu_;
  std::vector<std::string> deleted_;
  std::optional<std::string> refuse_;
  // Declared last so that it is destroyed first: the delete service it holds refers to the mutex
  // and the lists above.
  HeadlessHost host_;
};

TEST_F(PostsViewTest, NoDraftsShowsOnlyTheHead) {
  mount();
  EXPECT_EQ(text_content(host_.get(".page-header-title")), "Posts");
  EXPECT_EQ(text_content(host_.get(".page-header")), "Posts+ New post");
  // With no drafts the pane is empty, without even a heading or a zero count.
  EXPECT_EQ(text_content(host_.get(".posts-pane")), "");
  EXPECT_EQ(*host_.get(".posts-pane-head button")->attr("class"), "primary posts-new-post-cta");
  EXPECT_EQ(host_.find(".drafts-panel"), nullptr);
}

TEST_F(PostsViewTest, OpenHandsTheDraftOverAndNewPostStartsEmpty) {
  drafts_.set({listed_draft("d1", "first"), listed_draft("d2", "second")});
  mount();
  EXPECT_EQ(text_content(host_.get(".drafts-count")), " (2)");
  host_.click(query(host_.find_all(".draft-row").at(1), ".draft-open"));
  EXPECT_TRUE(show_new_post_.peek());
  // Id, account, text and image keys all come from the second row, so the row clicked decides, not
  // the first in the list.
  EXPECT_EQ(new_post_draft_.peek(), (DraftToOpen{"d2", "acct-d2", "second", {"img/d2.jpg"}}));

  // Nothing closes the composer in this test, so the flag is reset by hand; otherwise the check
  // below would pass on the value left by "Open".
  show_new_post_.set(false);
  host_.click(host_.get_text("+ New post"));
  EXPECT_TRUE(show_new_post_.peek());
  // The draft handed over by "Open" has to go, or a new post would start with its text.
  EXPECT_EQ(new_post_draft_.peek(), std::nullopt);
}

TEST_F(PostsViewTest, ARefusedDeleteKeepsItsRowWithTheReasonUntilTheNextDelete) {
  // Two rows share the id d1, to show that removal goes by id and not by position.
  drafts_.set({listed_draft("d1", "first"), listed_draft("d2", "second"), listed_draft("d1", "first, copied")});
  mount();
  refuse_ = "Couldn't delete draft (HTTP 500).";
  host_.click(delete_button(1));
  // The refused d2 stays where it was, and its neighbours are untouched.
  EXPECT_EQ(row_texts(), (std::vector<std::string>{"first", "second", "first, copied"}));
  EXPECT_EQ(text_content(host_.get(".posts-status-err")), "Couldn't delete draft (HTTP 500).");

  // The next delete clears the line; both drafts with its id leave.
  refuse_.reset();
  host_.click(delete_button(0));
  EXPECT_EQ(host_.find(".posts-status-err"), nullptr);
  EXPECT_EQ(row_texts(), std::vector<std::string>{"second"});
  // One call for d1 was enough to remove both of its rows.
  EXPECT_EQ(deleted_, (std::vector<std::string>{"d2", "d1"}));
}

TEST_F(PostsViewTest, DeletingWhileSignedOutSendsNothing) {
  drafts_.set({listed_draft("d1", "first")});
  mount(false);
  host_.click(delete_button(0));
  // Without a session the click ends before the service is called, so the row stays too.
  EXPECT_TRUE(deleted_.empty());
  EXPECT_EQ(row_texts(), std::vector<std::string>{"first"});
}

TEST_F(PostsViewTest, ADeleteThatEndsWithoutAResultIsShownAsAJoinError) {
  drafts_.set({listed_draft("d1", "first")});
  // Sets up by hand what mount() does, because this test needs a delete that throws.
  session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
  auto services = std::make_shared<PostsServices>();
  services->delete_draft = [](const Session&, const std::string&) -> base::Status {
    throw std::runtime_error("disk on fire");
  };
  host_.mount(rx::component(PostsView, PostsViewProps{session_, drafts_, new_post_draft_, show_new_post_, services},
                            "PostsView"));
  host_.click(delete_button(0));
  // The exception's text reaches the user behind the job's own prefix, and the draft is kept as
  // after a refusal.
  EXPECT_EQ(text_content(host_.get(".posts-status-err")), "join error: job panicked: disk on fire");
  EXPECT_EQ(row_texts(), std::vector<std::string>{"first"});
}

}  // namespace
}  // namespace tv
