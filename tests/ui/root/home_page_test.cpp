// Home in the real page over a small library: the greeting, the recent and
// starred grids, drawn with the real stylesheet, and a picture of it kept in
// the build folder; and the video pages' navigation column beside them.
#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>

#include "app/collections.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "clips/clip_record.h"
#include "media/library/video_info.h"
#include "page_fixture.h"
#include "ui/root/root_frame_fixture.h"
#include "reactive/reactive.h"
#include "ui/support/page_snapshot.h"
#include "support/testsupport.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"
#include "ui/root/app.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;


class HomePageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
    PageTest::SetUp();
  }
  void add_video(const std::string& uuid, int clips, std::uint64_t first_time) {
    const fs::path ws = workspace_dir().value();
    const fs::path video = ws / "original-videos" / uuid / (uuid + ".mp4");
    fs::create_directories(video.parent_path());
    std::ofstream(video) << "x";
    VideoInfo info;
    info.uuid = uuid;
    info.original_filename = "talk.mp4";
    info.import_status.scenes = info.import_status.faces = info.import_status.transcribing =
        info.import_status.clips = info.import_status.clip_titles = StepStatus::done();
    ASSERT_TRUE(write_video_info(video, info).ok());
    for (int k = 0; k < clips; ++k) {
      Clip c;
      c.uuid = uuid.substr(0, 8) + "-clip-" + std::to_string(k);
      c.video_uuid = uuid;
      c.text = "A passage about something worth sharing, number " + std::to_string(k);
      if (k % 2 == 0) c.title = "Clip title " + std::to_string(k);
      const fs::path folder = ws / "clips" / uuid / c.uuid;
      fs::create_directories(folder);
      std::ofstream(folder / "clip.json") << serialize_clip(c);
      fs::last_write_time(folder / "clip.json",
                          fs::file_time_type::clock::now() -
                              std::chrono::seconds(first_time + static_cast<std::uint64_t>(k)));
    }
  }
  testsupport::TempHome home_;
};

TEST_F(HomePageTest, RecentAndStarredClipsShowWithTheirCards) {
  add_video("aaaaaaaa-1111-4111-8111-111111111111", 4, 100);
  add_video("bbbbbbbb-2222-4222-8222-222222222222", 2, 10);
  Favorites fav;
  fav.clips = {"aaaaaaaa-clip-3", "bbbbbbbb-clip-1"};
  ASSERT_TRUE(save_favorites(fav).ok());

  host_->runtime().mount(rx::component(RootFrame, "RootFrame"));
  ASSERT_TRUE(wait_for([&] { return root_frame_cells != nullptr; }));
  root_frame_cells->current_view.set(view::kHome);
  ASSERT_TRUE(wait_for([&] {
    return js("document.querySelectorAll('.home-section').length") == Json(2);
  }));
  EXPECT_EQ(js("[...document.querySelectorAll('.home-section h3')].map(e => e.textContent).join('|')"),
            Json("Recent clips|Starred clips"));
  EXPECT_EQ(js("document.querySelectorAll('.home-section')[0].querySelectorAll('.home-clip-card').length"),
            Json(3));
  EXPECT_EQ(js("document.querySelectorAll('.home-section')[1].querySelectorAll('.home-clip-card').length"),
            Json(2));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.home-clip-grid')).display"), Json("grid"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.home-pane h2')).textAlign"), Json("center"));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "home.png"));
}

RootCells* g_cells = nullptr;

// The video pages' frame alone (no hooks: nothing of the root's background
// work outlives the test) with the real stylesheet.
rx::El VideoFrameRoot(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  g_cells = &c;
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()), rx::el("div").cls("app").children(main_area(c, panes)));
}

// In the real page the navigation is the content's last column, at its
// right edge, one stacked button per pane with the current one marked; a
// click switches the page.
TEST_F(HomePageTest, TheVideoPagesNavigationStandsAtTheRightOfTheContent) {
  // As wide as a small laptop's window: the player column keeps its 520 px.
  gtk_widget_set_size_request(host_->widget(), 1280, 720);
  host_->runtime().mount(rx::component(VideoFrameRoot, "VideoFrameRoot"));
  ASSERT_TRUE(wait_for([&] { return g_cells != nullptr; }));
  g_cells->current_view.set(view::kMetadata);
  ASSERT_TRUE(wait_for([&] { return js("document.querySelectorAll('.three-col-nav-item').length") == Json(4); }));
  EXPECT_EQ(js("(() => { const c = document.querySelector('.content').getBoundingClientRect();"
               " const n = document.querySelector('.three-col-nav').getBoundingClientRect();"
               " return Math.round(c.right - n.right) === 0 && n.width < 100 && n.height > 200; })()"),
            Json(true));
  EXPECT_EQ(js("document.querySelector('.three-col-nav-item.active .three-col-nav-label').textContent"),
            Json("Metadata"));
  EXPECT_NE(js("getComputedStyle(document.querySelector('.three-col-nav-item.active')).backgroundColor"),
            js("getComputedStyle(document.querySelectorAll('.three-col-nav-item')[0]).backgroundColor"));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "video-frame-nav.png"));
  js("document.querySelectorAll('.three-col-nav-item')[1].click(); true");
  EXPECT_TRUE(wait_for([&] { return g_cells->current_view.peek() == view::kVideoClips; }));
}

}  // namespace
}  // namespace tv
