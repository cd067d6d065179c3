// The media routes seen from a real page: pictures load through the page's
// own scheme, and a video fetched from it (whole, or a range) plays.
//
// WebKitGTK's media element does not load custom-scheme addresses itself
// (its GStreamer source takes only http(s) and blob addresses), so the page
// plays the video from a blob of the route's reply.

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <cstdio>

#include "base/encoding.h"
#include "media/analysis/scene_files.h"
#include "media/covers.h"
#include "media/media_fixtures.h"
#include "page_fixture.h"
#include "support/testsupport.h"
#include "ui/media_routes.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using base::json::Json;

class MediaPageTest : public desktop::testing::PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();
    register_media_routes();
  }
  void TearDown() override {
    for (const char* route : {"videos", "videos-fmp4", "thumbs", "covers", "clip-covers", "images",
                              "audios"})
      desktop::asset_routes().remove(route);
    PageTest::TearDown();
  }

  // Waits for a page expression to be true.
  bool page_until(const std::string& expression) {
    return wait_for([&] { return js(expression) == Json(true); }, 60000);
  }

  testsupport::TempHome home_;
};

TEST_F(MediaPageTest, PicturesShowAndTheVideoPlays) {
  const fs::path video = media_fixtures::copy("v3-few-frames.mp4", home_.path() / "v/abc.mp4");
  ASSERT_TRUE(extract_video_cover(video, video_cover_path(video)).ok());
  ASSERT_TRUE(extract_scene_thumb(video, scene_thumb_path(video, 0), 0.5).ok());
  const std::string path = base::percent_encode(video.string());

  js("const add = (tag, id, src) => { const e = document.createElement(tag); e.id = id; "
     "if (src) e.src = src; document.body.appendChild(e); return e; };"
     "add('img', 'cover', '/covers/" + path + "?v=1');"
     "add('img', 'thumb', '/thumbs/" + path + "/0.webp');"
     "add('img', 'missing', '/thumbs/" + path + "/7.webp');"
     "const v = add('video', 'video'); v.muted = true;"
     "window.__range = null;"
     "fetch('/videos/" + path + "', {headers: {Range: 'bytes=100-199'}})"
     "  .then(r => r.arrayBuffer().then(b => { window.__range = "
     "    [r.status, b.byteLength, r.headers.get('content-range')]; }));"
     "fetch('/videos/" + path + "').then(r => r.blob()).then(b => { "
     "  v.src = URL.createObjectURL(b); v.play().catch(() => {}); }); 0");

  ASSERT_TRUE(page_until("document.getElementById('cover').complete && "
                         "document.getElementById('thumb').complete && "
                         "document.getElementById('missing').complete"));
  EXPECT_EQ(js("document.getElementById('cover').naturalHeight"), Json(480));
  EXPECT_EQ(js("document.getElementById('thumb').naturalHeight"), Json(360));
  EXPECT_EQ(js("document.getElementById('missing').naturalWidth"), Json(0));

  ASSERT_TRUE(page_until("window.__range !== null"));
  EXPECT_EQ(js("window.__range"),
            (Json{206, 100, "bytes 100-199/" + std::to_string(fs::file_size(video))}));

  ASSERT_TRUE(page_until("(() => { const v = document.getElementById('video'); "
                         "return v.error === null && v.currentTime > 0.3; })()"))
      << js("(() => { const v = document.getElementById('video'); "
            "return [v.readyState, v.networkState, v.error && v.error.message]; })()")
             .dump();
  EXPECT_EQ(js("document.getElementById('video').videoHeight"), Json(240));
  // The engine now and then leaves such a video at its first frame; the
  // page's watch then loads it again.
  if (js("__tvVideoWatch.reloaded") != Json(0))
    std::fprintf(stderr, "the video stood still: loaded again\n");
}

}  // namespace
}  // namespace tv
