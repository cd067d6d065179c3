// The metadata view in a real page with the real stylesheet, root and jobs:
// the cards drawn from a video's records, the summary's table, a cover taken
// from the video by real ffmpeg and shown through the cover route, and the
// settings dialog over the view. Pictures of both are kept for a person to
// look at.
#include <gtest/gtest.h>

#include <filesystem>

#include <gtk/gtk.h>

#include "app/session.h"
#include "app/workspaces.h"
#include "media/library/video_info.h"
#include "media/media_fixtures.h"
#include "media/video_metadata/metadata_file.h"
#include "page_fixture.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/media_routes.h"
#include "ui/root/app.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"
#include "ui/support/page_snapshot.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

// A single test drives the whole root in a live page, with g_cells as its way in: MetadataRoot
// stores the address of its cells there on each render, the test sets cells through it, and
// TearDown clears it once the root is unmounted. The page renders on its own time, so after each
// change the test polls with page_until before it reads the DOM through js(). The order matters:
// the session comes before the base SetUp, the records before the mount, and the cells are touched
// only once a render has published them.
RootCells* g_cells = nullptr;

rx::El MetadataRoot(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  g_cells = &c;
  const RootHooks hooks = use_root_hooks(cx, c);
  // Static, so the panes are built on the first render and later renders pass the same object.
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()),
                  root_content(c, hooks, panes, real_restore_source()));
}

class MetadataPageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    // home_ is already constructed when SetUp runs, so the session lands in the test's own home,
    // and it is there before the page starts.
    ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
    PageTest::SetUp();
    // A skip or fatal failure inside the base SetUp returns only from that function; without this
    // check the code below would go on to use a window that may not exist.
    if (IsSkipped() || HasFatalFailure()) return;
    register_media_routes();
    // A window of a size people use: the player column takes 62% of it.
    show_in_a_real_window();
    // The resize takes effect later, which is why the test waits for an inner width of 1440 before
    // it mounts anything.
    gtk_window_resize(GTK_WINDOW(window_), 1440, 900);
  }
  void TearDown() override {
    for (const char* route : {"videos", "videos-fmp4", "thumbs", "covers", "clip-covers", "images",
                              "audios"})
      desktop::asset_routes().remove(route);
    // Unmounting comes before the pointer is cleared and before the base class tears down, while
    // host_ can still be used.
    host_->runtime().unmount_all();
    g_cells = nullptr;
    PageTest::TearDown();
  }
  bool page_until(const std::string& expression) {
    // Compares with JSON true, so a merely truthy result such as an element or a number never
    // passes; expressions have to yield a real boolean, hence the "!!" in some of them.
    return wait_for([&] { return js(expression) == Json(true); }, 60000);
  }
  testsupport::TempHome home_;
};

TEST_F(MetadataPageTest, TheCardsDrawTheRecordsAndACapturedCoverShows) {
  const std::string uuid = "aaaaaaaa-1111-4111-8111-111111111111";
  // A real video is needed here, not just a record, because the cover is cut from its frames
  // later. The uuid names both the folder and the file.
  const fs::path video = media_fixtures::copy(
      "v3.mp4", workspace_dir().value() / "original-videos" / uuid / (uuid + ".mp4"));
  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = "talk.mp4";
  info.title = "Tea & <b>biscuits</b>";
  // Midnight UTC at the start of 2024-03-09, the date expected in the date input below.
  info.imported_at_unix = 1709942400;
  info.private_notes = "Filmed in the garden.";
  ASSERT_TRUE(write_video_info(video, info).ok());
  // The text carries one case for each later check: a header and two body rows give three tr
  // elements (the dashed line gives none), the tildes give a del element, and the script tag must
  // not become an element.
  ASSERT_TRUE(save_metadata_entry(video, MetadataField::Summary,
                                  "A talk about **tea**.\n\n| Tea | Steep |\n|---|---|\n"
                                  "| Green | 2 min |\n| Black | 4 min |\n\n~~Coffee~~ <script>x()</script>")
                  .ok());
  ASSERT_TRUE(save_metadata_entry(video, MetadataField::TitleAlternatives,
                                  "- Tea in the garden\n- Steeping, explained")
                  .ok());
  // The last entry has an hours part, so both time forms have to be parsed to reach three chapter
  // rows.
  ASSERT_TRUE(save_metadata_entry(video, MetadataField::Chapters,
                                  "- 0:00 Welcome\n- 1:30 Green tea\n- 1:02:03 Questions")
                  .ok());

  ASSERT_TRUE(page_until("window.innerWidth === 1440"));
  host_->runtime().mount(rx::component(MetadataRoot, "MetadataRoot"));
  // The pointer is null until the root has rendered once, and the next line dereferences it.
  ASSERT_TRUE(wait_for([&] { return g_cells != nullptr; }));
  g_cells->open_video.set(OpenVideo{video, video_page_url(video)});
  g_cells->current_view.set(view::kMetadata);
  // Five cards: cover, info, summary, title alternatives and chapters.
  ASSERT_TRUE(page_until("document.querySelectorAll('.metadata-card').length === 5"));

  // The markup in the title has to arrive as literal characters in the input's value.
  EXPECT_EQ(js("document.querySelector('.metadata-text-input').value"), Json("Tea & <b>biscuits</b>"));
  EXPECT_EQ(js("document.querySelector('.metadata-date-input').value"), Json("2024-03-09"));
  EXPECT_EQ(js("document.querySelectorAll('.metadata-summary-wrap table tr').length"), Json(3));
  EXPECT_EQ(js("document.querySelectorAll('.metadata-pane script').length"), Json(0));
  EXPECT_EQ(js("document.querySelector('.metadata-summary-wrap del').textContent"), Json("Coffee"));
  EXPECT_EQ(js("document.querySelectorAll('.metadata-chapter-row').length"), Json(3));
  // Computed styles show what the page's CSS really gives these rows, which the element tree alone
  // would not tell.
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.metadata-info-row')).display"),
            Json("flex"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.metadata-fields-row')).display"),
            Json("grid"));

  // The player stands at 1.5 s: the frame there becomes the cover.
  g_cells->player_position_secs.set(1.5);
  // The button is found by its text. The trailing 0 gives the script a plain result in place of
  // the undefined that click() returns.
  js("[...document.querySelectorAll('.metadata-cover-buttons button')]"
     ".find(b => b.textContent === 'Choose current video frame').click(); 0");
  // An image that failed to load also reports complete, but with a natural height of 0, so the
  // height check proves that the cover was served and decoded.
  ASSERT_TRUE(page_until("(() => { const i = document.querySelector('img.metadata-cover-thumb');"
                         " return !!i && i.complete && i.naturalHeight === 480; })()"));
  EXPECT_EQ(js("document.querySelector('.metadata-info-status').textContent"),
            Json("Cover set at 1.5s."));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "metadata.png"));

  js("document.querySelectorAll('.metadata-card-settings-btn')[0].click(); 0");
  ASSERT_TRUE(page_until("!!document.querySelector('.metadata-settings-card')"));
  EXPECT_EQ(js("getComputedStyle(document.querySelector('.metadata-settings-backdrop')).position"),
            Json("fixed"));
  // Nothing changed yet: the save is disabled and looks it.
  EXPECT_EQ(js("(() => { const b = document.querySelector('.metadata-settings-actions .primary');"
               " return [b.disabled, getComputedStyle(b).opacity]; })()"),
            (Json{true, "0.6"}));
  EXPECT_TRUE(save_page_snapshot(host_->widget(), "metadata-settings.png"));
}

}  // namespace
}  // namespace tv
