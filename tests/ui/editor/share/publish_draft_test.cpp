// "Publish to X" from the Share step against the local backend, under a root
// that provides its drafts list: the draft the dialog saves is in that list
// (what Today and the Posts page show) as soon as the backend has it.
#include <gtest/gtest.h>

#include "app/backend/local_backend_fixture.h"
#include "app/backend/signed_in_device.h"
#include "share_fixture.h"
#include "ui/shell/x_drafts.h"

namespace tv::share_test {
namespace {

using Json = base::json::Json;
constexpr const char* kEmail = "ana@example.com";

struct DraftsRootProps {
  rx::Signal<std::vector<Draft>> drafts;
  share::StepShareProps share;
  bool operator==(const DraftsRootProps&) const = default;
};

rx::El DraftsRoot(rx::Cx& cx, const DraftsRootProps& p) {
  cx.provide(XDraftsContext{p.drafts});
  return rx::component(share::StepShare, p.share, "StepShare");
}

class PublishDraftTest : public ShareTest {
 protected:
  backend_test::LocalBackend backend_;
};

TEST_F(PublishDraftTest, TheDialogsDraftReachesTheRootsList) {
  backend_test::sign_in_this_device(backend_, kEmail);
  backend_.control("POST", "/_control/social",
                   Json{{"email", kEmail},
                        {"workspace_uuid", workspace_id_},
                        {"x_accounts", Json::array({{{"id", "x-ann"}, {"x_username", "ann"}}})}});
  write_exports({record(ExportFormat::Vertical, "export-9x16-1700000000.mp4", "2025-01-01T00:00:00Z")});
  params_.set([] {
    auto p = default_clip_params();
    p.post_text = "Saved caption";
    return p;
  }());
  EditorClip open;
  open.video = video_path();
  open.clip.video_uuid = subtitle_test::kVideo;
  open.clip.uuid = subtitle_test::kClip;
  editor_ = EditorState{rx::Signal<EditorClip>(open), params_, rx::Signal<EditorStep>(EditorStep::Share),
                        rx::Signal<std::uint64_t>(0), rx::Signal<bool>(false), nullptr};
  rx::Signal<std::vector<Draft>> drafts;
  const share::StepShareProps share{editor_, {target_.subtitles, target_.active_language}, services_over(registry_)};
  host_.mount(rx::component(DraftsRoot, DraftsRootProps{drafts, share}, "DraftsRoot"));

  host_.click(button_in_row(1, "Publish to X"));
  ASSERT_NE(host_.find(".publish-modal .posts-textarea"), nullptr);
  // The 9:16 export previews with its own format's cover, not the clip's.
  EXPECT_EQ(*host_.get(".post-preview-video-thumb")->attr("src"),
            std::string("/clip-covers/") + subtitle_test::kVideo + "/" + subtitle_test::kClip + "/9x16");
  EXPECT_EQ(*host_.get(".post-preview-video-cover")->attr("style"), "aspect-ratio: 1080 / 1920; max-width: calc(20rem * 1080 / 1920);");
  // The caption is saved as a draft a moment after the dialog opens.
  ASSERT_TRUE(poll_until([&] {
    host_.advance(500);
    return !drafts.peek().empty();
  }));
  ASSERT_EQ(drafts.peek().size(), 1u);
  EXPECT_EQ(drafts.peek()[0].text, "Saved caption");
  EXPECT_EQ(drafts.peek()[0].x_account_id, "x-ann");
}

}  // namespace
}  // namespace tv::share_test
