// The composer with a video: the clip handed over by the Share step (one
// upload as it opens, its key stamped into exports.json, the video kept after
// a post) and a video attached from the library (images dropped, its upload,
// and an upload that ends after the video was replaced).

#include "ui/social/composer/composer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <thread>

#include "desktop/platform.h"
#include "fake_composer_services.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"

namespace tv {
namespace {

using rx::headless::DomNode;
using rx::headless::HeadlessHost;
using rx::headless::query;
using rx::headless::text_content;
using testing::ComposerCall;
namespace fs = std::filesystem;

class ComposerVideoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    desktop::set_platform(&platform_);
    backend_->x_accounts = std::vector<XAccount>{XAccount{"x1", "ann", std::nullopt, std::nullopt}};
  }
  void TearDown() override { desktop::set_platform(nullptr); }
  void sign_in() { session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}); }
  void mount(PostComposerProps props = {}) {
    props.session = session_;
    props.services = testing::fake_composer_services(backend_);
    host_.mount(rx::component(PostComposer, std::move(props), "PostComposer"));
  }
  ComposerClip clip(bool with_source = true) {
    ComposerClip c;
    c.video_path = "/ws/clips/v1/c1/post.mp4";
    c.cover_url = "/clip-covers/v1/c1";
    if (with_source) c.source = PostSource{"v1", "c1"};
    return c;
  }
  std::string video_row() {
    DomNode* chip = host_.find(".posts-img-chip");
    return chip ? text_content(chip) : "";
  }
  DomNode* button() { return host_.get(".posts-card button.primary"); }
  bool enabled() { return button()->attr("disabled") == nullptr; }
  std::vector<ComposerCall> calls_of(const std::string& what) {
    std::vector<ComposerCall> out;
    for (auto& c : backend_->take())
      if (c.what == what) out.push_back(c);
    return out;
  }
  // Stamps run on a thread of their own, nobody waiting.
  std::vector<ComposerCall> stamps(std::size_t expected) {
    std::vector<ComposerCall> seen;
    for (int i = 0; i < 2000 && seen.size() < expected; ++i) {
      for (auto& c : backend_->take())
        if (c.what == "stamp") seen.push_back(c);
      if (seen.size() < expected) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return seen;
  }
  void attach_library_video(const fs::path& video) {
    LibraryVideo v;
    v.path = video;
    v.title = video.stem().string();
    v.has_local_file = true;
    backend_->library_videos = {v};
    host_.click(host_.get_text("Attach video"));
    host_.settle();
    host_.click(host_.get(".library-picker-tile"));
    host_.click(host_.get_text("Attach"));
  }

  desktop::RecordingPlatform platform_;
  std::shared_ptr<testing::FakeComposerBackend> backend_ = std::make_shared<testing::FakeComposerBackend>();
  rx::Signal<std::optional<Session>> session_;
  HeadlessHost host_;
};

TEST_F(ComposerVideoTest, AClipIsUploadedOnceAndStamped) {
  sign_in();
  PostComposerProps props;
  props.initial_text = "from the share step";
  props.clip = clip();
  mount(props);
  EXPECT_EQ(text_content(host_.get(".posts-title")), "Publish clip");
  EXPECT_EQ(video_row(), "📹  post.mp4 — ready");
  EXPECT_EQ(host_.find_text("Add images"), nullptr);
  EXPECT_EQ(*host_.get(".post-preview-video-thumb")->attr("src"), "/clip-covers/v1/c1");
  const auto stamped = stamps(1);
  ASSERT_EQ(stamped.size(), 1u);
  EXPECT_EQ(stamped[0], (ComposerCall{"stamp", "/ws/clips/v1/c1/post.mp4", "v1/c1", {}, "vkey/post.mp4"}));
  // A new session (a refreshed token) does not upload a ready clip again.
  sign_in();
  host_.settle();
  EXPECT_TRUE(calls_of("video").empty());

  host_.click(button());
  const auto posts = calls_of("post");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0], (ComposerCall{"post", "x1", "from the share step", {}, "vkey/post.mp4"}));
  // The clip stays for the next account or time, but the same post does not
  // go out twice: Post now waits for a change of the form.
  EXPECT_EQ(host_.get(".posts-textarea")->value, "from the share step");
  EXPECT_EQ(video_row(), "📹  post.mp4 — ready");
  EXPECT_EQ(text_content(host_.get(".posts-status-ok")), "Posted ✓  View");
  EXPECT_FALSE(enabled());
  host_.click(button());
  EXPECT_TRUE(calls_of("post").empty());
  host_.click(host_.find_all(".view-toggle button").at(1));  // Schedule
  EXPECT_TRUE(enabled());
  host_.click(host_.find_all(".view-toggle button").at(0));  // Post now
  EXPECT_FALSE(enabled());
  host_.input(host_.get(".posts-textarea"), "from the share step, again");
  EXPECT_TRUE(enabled());
}

TEST_F(ComposerVideoTest, AFailedClipUploadIsTriedAgainAtTheNextSignIn) {
  backend_->video_error = "upload to storage failed (HTTP 403).";
  PostComposerProps props;
  props.initial_text = "t";
  props.clip = clip(false);
  mount(props);
  EXPECT_TRUE(backend_->take().empty());  // signed out: nothing goes up
  sign_in();
  host_.settle();
  EXPECT_EQ(video_row(), "📹  post.mp4 — upload to storage failed (HTTP 403).");
  EXPECT_EQ(*host_.get(".posts-img-chip")->attr("class"), "posts-img-chip err");
  EXPECT_FALSE(enabled());
  EXPECT_EQ(calls_of("video").size(), 1u);
  backend_->video_error.reset();
  session_.set(std::nullopt);
  sign_in();
  host_.settle();
  EXPECT_EQ(calls_of("video").size(), 1u);
  EXPECT_TRUE(enabled());
  // Without a source there is no record to stamp.
  EXPECT_TRUE(stamps(0).empty());
}

TEST_F(ComposerVideoTest, AClipGoesToZernioAsItsVideo) {
  backend_->zernio_accounts = std::vector<ZernioAccount>{ZernioAccount{"z1", "tiktok", "cy", "Cy", true}};
  sign_in();
  PostComposerProps props;
  props.initial_text = "cross";
  props.clip = clip();
  mount(props);
  host_.click(host_.get(".acct-picker-trigger"));
  host_.click(host_.find_all(".acct-picker-row").at(1));
  backend_->take();
  host_.click(button());
  auto calls = backend_->take();
  std::erase_if(calls, [](const ComposerCall& c) { return c.what == "stamp"; });
  std::sort(calls.begin(), calls.end(), [](const auto& a, const auto& b) { return a.what < b.what; });
  ASSERT_EQ(calls.size(), 4u);  // the post, the draft's delete, the upload and the cross-post
  EXPECT_EQ(calls[2], (ComposerCall{"zernio", "", "cross", {"tiktok:z1"}, std::nullopt}));
  EXPECT_EQ(calls[3].what, "zernio-upload");
  EXPECT_EQ(calls[3].account, "/ws/clips/v1/c1/post.mp4");
}

TEST_F(ComposerVideoTest, ALibraryVideoReplacesTheImages) {
  sign_in();
  mount();
  platform_.dialog_answers = {{"/p/a.png"}};
  host_.click(host_.get_text("Add images"));
  ASSERT_EQ(host_.find_all(".posts-img-chip").size(), 1u);
  backend_->take();
  attach_library_video("/ws/original-videos/u1/u1.mp4");
  EXPECT_EQ(video_row(), "📹  u1.mp4 — ready");
  EXPECT_EQ(*host_.get(".post-preview-video-thumb")->attr("src"),
            "/covers/%2Fws%2Foriginal-videos%2Fu1%2Fu1.mp4");
  EXPECT_EQ(host_.find(".post-preview-images"), nullptr);
  host_.click(button());
  const auto posts = calls_of("post");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_TRUE(posts[0].keys.empty());
  EXPECT_EQ(posts[0].extra, "vkey/u1.mp4");
  // A post clears the attached video with the rest of the form.
  EXPECT_NE(host_.find_text("Add images"), nullptr);
}

TEST_F(ComposerVideoTest, AnUploadEndingAfterTheVideoChangedIsDropped) {
  sign_in();
  mount();
  host_.input(host_.get(".posts-textarea"), "text");
  std::string meanwhile;
  backend_->during_video = [&] {
    testing::while_running([&] {
      meanwhile = video_row();
      host_.click(host_.get_text("Remove video"));
    });
  };
  attach_library_video("/ws/v/first.mp4");
  EXPECT_EQ(meanwhile, "📹  first.mp4 — uploading…");
  // The first upload's key never made the removed video look ready.
  EXPECT_EQ(host_.find_text("Remove video"), nullptr);
  EXPECT_NE(host_.find_text("Add images"), nullptr);
  EXPECT_TRUE(enabled());  // text alone

  backend_->during_video = [&] {
    testing::while_running([&] {
      host_.click(host_.get_text("Remove video"));
      attach_library_video("/ws/v/second.mp4");
    });
  };
  attach_library_video("/ws/v/third.mp4");
  // Third's upload ended while second was attached: only second's key counts.
  EXPECT_EQ(video_row(), "📹  second.mp4 — ready");
  backend_->take();
  host_.click(button());
  const auto posts = calls_of("post");
  ASSERT_EQ(posts.size(), 1u);
  EXPECT_EQ(posts[0].extra, "vkey/second.mp4");
}

TEST_F(ComposerVideoTest, LibraryImagesComeWithTheirThumbnails) {
  testsupport::TempDir dir;
  const fs::path folder = dir.path();
  const fs::path with_thumb = folder / "a.png";
  const fs::path without = folder / "b b.png";
  std::ofstream(folder / "a-small.webp") << "thumb";
  LibraryImage a;
  a.path = with_thumb;
  a.file_name = "a.png";
  LibraryImage b;
  b.path = without;
  b.file_name = "b b.png";
  backend_->library_images = {a, b};
  sign_in();
  mount();
  host_.click(host_.get_text("From library"));
  host_.settle();
  host_.click(host_.find_all(".library-picker-tile").at(1));
  host_.click(host_.find_all(".library-picker-tile").at(0));
  host_.click(host_.get_text("Add 2"));
  const auto uploads = calls_of("upload");
  ASSERT_EQ(uploads.size(), 2u);
  EXPECT_EQ(uploads[0].account, without.string());
  EXPECT_EQ(uploads[1].account, (folder / "a-small.webp").string());
  const auto thumbs = host_.find_all(".posts-img-thumb");
  ASSERT_EQ(thumbs.size(), 2u);
  EXPECT_EQ(*thumbs[0]->attr("src"), "/images/b%20b.png");
  EXPECT_EQ(*thumbs[1]->attr("src"), "/images/a-small.webp");
  // Library images can be cropped at once; the picker now offers two places.
  EXPECT_EQ(host_.find_all(".posts-img-chip .dd-trigger").size(), 2u);
  host_.click(host_.get_text("From library"));
  host_.settle();
  EXPECT_EQ(text_content(host_.get(".library-picker-count")), "Pick up to 2.");
  EXPECT_EQ(host_.find_all(".library-picker-tile.taken").size(), 2u);
}

}  // namespace
}  // namespace tv
