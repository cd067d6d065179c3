// The Upcoming page in a real window over 200 queued posts whose clips have
// their exports on disk, played through the loopback server as the window
// plays them: the cards in the list's window show their clip's cover, hold
// no media element and ask for no video until one is clicked. Pictures at both window sizes are
// kept in the build folder.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/process.h"
#include "clips/exports.h"
#include "desktop/media_loopback.h"
#include "fake_queue.h"
#include "media/assets/route_common.h"
#include "media/media_fixtures.h"
#include "page_fixture.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/media_routes.h"
#include "ui/root/app.h"
#include "ui/schedule/scheduled_view.h"
#include "ui/support/page_snapshot.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

constexpr int kPosts = 200;

const ScheduledViewProps* g_props = nullptr;

rx::El UpcomingPage(rx::Cx&) {
  return rx::frag(rx::style_el(global_stylesheet()), rx::component(ScheduledView, *g_props, "ScheduledView"));
}

class UpcomingVideosPageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
    register_media_routes();
    // The video route as the window has it, but every request noted.
    desktop::asset_routes().add("videos", [this](const desktop::AssetRequest& request) {
      {
        std::lock_guard lock(mu_);
        asked_.push_back(request.path);
      }
      const auto file = decode_route_path(route_rest(request.path, "videos"));
      if (!file) return desktop::AssetResponse::error(404, "");
      return desktop::AssetResponse::of_file(*file, request, "video/mp4");
    });
    // Ends with the page (the fixture's tear-down).
    desktop::serve_media_on_loopback({"videos"});
  }
  void TearDown() override {
    host_->runtime().unmount_all();
    g_props = nullptr;
    for (const char* route : {"videos", "videos-fmp4", "thumbs", "covers", "clip-covers", "images", "audios", "pasted"})
      desktop::asset_routes().remove(route);
    PageTest::TearDown();
  }

  // Clips with a vertical export (a real video, linked) and a cover each,
  // and a queued post naming each clip.
  void queue_clip_posts() {
    create_default_workspace();
    const fs::path clips = *workspace_dir() / "clips";
    const fs::path video = media_fixtures::copy("v3-few-frames.mp4", home_.path() / "export.mp4");
    const fs::path cover = home_.path() / "cover.webp";
    base::RunOptions convert;
    convert.argv = {"convert", "-size", "180x320", "gradient:skyblue-navy", "webp:" + cover.string()};
    ASSERT_TRUE(base::run(convert).ok());
    const std::string video_uuid = base::uuid_v4();
    for (int i = 0; i < kPosts; ++i) {
      const std::string clip_uuid = base::uuid_v4();
      const fs::path folder = clips / video_uuid / clip_uuid;
      fs::create_directories(folder);
      fs::create_hard_link(video, folder / "export.mp4");
      fs::copy_file(cover, folder / "cover.webp");
      ASSERT_TRUE(append_export_record(video_uuid, clip_uuid,
                                       ExportRecord{ExportFormat::Vertical, (folder / "export.mp4").string(),
                                                    "2026-01-01T00:00:00Z", std::nullopt})
                      .ok());
      ScheduledPost p;
      p.id = "p" + std::to_string(i);
      p.x_account_id = "acc-1";
      p.text = "Queued clip " + std::to_string(i);
      p.scheduled_at = "2030-01-01T10:00:00Z";
      p.status = "scheduled";
      p.source_video_uuid = video_uuid;
      p.source_clip_uuid = clip_uuid;
      queue_.posts.push_back(std::move(p));
    }
  }

  std::vector<std::string> asked() {
    std::lock_guard lock(mu_);
    return asked_;
  }

  testsupport::TempHome home_;
  schedule_test::FakeQueue queue_;
  rx::Signal<AppView> view_{view::kUpcoming};
  rx::Signal<std::optional<Session>> session_;
  rx::Signal<ScheduledCounts> counts_;
  rx::Signal<std::optional<ScheduledPostEdit>> edit_target_;
  rx::Signal<std::vector<Draft>> drafts_;
  std::mutex mu_;
  std::vector<std::string> asked_;
};

TEST_F(UpcomingVideosPageTest, CardsShowTheirCoverAndLoadOnlyThePlayedVideo) {
  queue_clip_posts();
  if (HasFatalFailure()) return;
  queue_.accounts = {XAccount{"acc-1", "ana", std::string("Ana"), std::nullopt}};
  session_.set(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt});
  const ScheduledViewProps props{view_, session_, counts_, edit_target_, drafts_, queue_.services()};
  g_props = &props;
  gtk_widget_set_size_request(host_->widget(), 900, 600);
  host_->runtime().mount(rx::component(UpcomingPage, "UpcomingPage"));
  const std::string covers = "document.querySelectorAll('.sched-card .post-preview-video-cover img')";
  const std::string cards = "document.querySelectorAll('.sched-card').length";
  // Only the cards in view and a screen on each side are in the page (the
  // list starts with its first 120 until the page says where it stands),
  // each showing its cover.
  ASSERT_TRUE(wait_for(
      [&] { return js("(() => { const n = " + cards + "; return n > 0 && n < 120 && " + covers + ".length === n; })()") == Json(true); },
      60000));
  const double list_height = js("document.querySelector('.sched-list').scrollHeight").get<double>();
  EXPECT_GT(list_height, kPosts * 100.0);  // the whole list's
  EXPECT_EQ(js("document.querySelectorAll('video').length"), Json(0));
  // The first card's cover shows as its still.
  ASSERT_TRUE(wait_for([&] {
    return js("(() => { const i = " + covers + "[0]; return i.complete && i.naturalWidth; })()") == Json(180);
  }));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "upcoming-videos-900.png"));
  gtk_widget_set_size_request(host_->widget(), 1920, 1080);
  ASSERT_TRUE(wait_for([&] { return js("innerWidth") == Json(1920); }));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "upcoming-videos-1920.png"));

  // The last card clicked becomes its video and plays; by the time its
  // metadata is in, no other card has asked for anything.
  js("(() => { const all = document.querySelectorAll('.sched-card .post-preview-video-cover');"
     " all[all.length - 1].click(); return 0; })()");
  ASSERT_TRUE(wait_for(
      [&] {
        return js("(() => { const v = document.querySelector('.sched-card video.post-card-video');"
                  " return !!v && v.readyState >= 1 && v.hasAttribute('autoplay'); })()") == Json(true);
      },
      60000));
  EXPECT_EQ(js("document.querySelectorAll('video').length"), Json(1));
  EXPECT_EQ(js("(() => " + covers + ".length - " + cards + ")()"), Json(-1));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "upcoming-videos-played-1920.png"));
  const std::string played =
      js("document.querySelector('.sched-card video').getAttribute('src')").get<std::string>();
  const std::vector<std::string> requests = asked();
  ASSERT_FALSE(requests.empty());
  for (const std::string& path : requests) EXPECT_TRUE(played.ends_with(path)) << path << " for " << played;
}

}  // namespace
}  // namespace tv
