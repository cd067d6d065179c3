// The window host's layers on a real GtkOverlay: whatever the order of
// showing, hiding and placing, each layer covers exactly the rectangle it
// was last placed at. A preview left at a small window and opened again after
// the window grew showed its picture at the small size in the stage's corner.

#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <ostream>
#include <functional>
#include <string>
#include <vector>

#include "native_player/gtk/caption_view_cache.h"
#include "native_player/gtk/gtk_player_host.h"

namespace tv::player {
namespace {

struct Placed {
  int x = 0, y = 0, w = 0, h = 0;
  bool operator==(const Placed&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Placed& p) {
  return os << p.w << "x" << p.h << " at " << p.x << "," << p.y;
}

// The page's paints: how many, and whether their clip reached the middle of
// the picture the tests place, or a point beside it.
struct PagePaints {
  int count = 0;
  bool under = false, beside = false;
};
PagePaints page_paints;

// A page that records its paints the way a web view paints: in its own
// drawing, with whatever clip it is handed.
struct RecordingPage {
  GtkDrawingArea parent;
};
struct RecordingPageClass {
  GtkDrawingAreaClass parent;
};
G_DEFINE_TYPE(RecordingPage, recording_page, GTK_TYPE_DRAWING_AREA)
void recording_page_init(RecordingPage*) {}
void recording_page_class_init(RecordingPageClass* k) {
  GTK_WIDGET_CLASS(k)->draw = [](GtkWidget*, cairo_t* cr) -> gboolean {
    ++page_paints.count;
    page_paints.under = page_paints.under || cairo_in_clip(cr, 300, 250);
    page_paints.beside = page_paints.beside || cairo_in_clip(cr, 50, 250);
    return FALSE;
  };
}

class LayerPlacementTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!gtk_init_check(nullptr, nullptr)) GTEST_SKIP() << "needs a display (run under xvfb-run)";
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 1400, 900);
    overlay_ = gtk_overlay_new();
    page_ = GTK_WIDGET(g_object_new(recording_page_get_type(), nullptr));
    gtk_container_add(GTK_CONTAINER(overlay_), page_);
    gtk_container_add(GTK_CONTAINER(window_), overlay_);
    host_ = std::make_unique<GtkPlayerHost>(GTK_OVERLAY(overlay_), page_);
    ASSERT_TRUE(host_->create_video_layer());
    host_->create_overlay("<!DOCTYPE html><html><body></body></html>");
    g_signal_connect_after(overlay_, "draw", G_CALLBACK(+[](GtkWidget*, cairo_t*, gpointer n) -> gboolean {
                             ++*static_cast<int*>(n);
                             return FALSE;
                           }),
                           &frames_);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    host_.reset();
    if (window_) gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
  }

  void place(const StageRect& r) {
    host_->place_video_layer(r);
    host_->place_overlay(r);
  }
  void show(bool shown) {
    host_->show_video_layer(shown);
    host_->show_overlay(shown);
  }
  static Placed where(GtkWidget* layer, GtkWidget* overlay) {
    Placed p;
    gtk_widget_translate_coordinates(layer, overlay, 0, 0, &p.x, &p.y);
    p.w = gtk_widget_get_allocated_width(layer);
    p.h = gtk_widget_get_allocated_height(layer);
    return p;
  }
  // Lets the toolkit lay the window out until both layers sit at `want`.
  bool settles_at(const Placed& want) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    auto there = [&] {
      return where(host_->video_widget(), overlay_) == want && where(host_->overlay_widget(), overlay_) == want;
    };
    while (!there() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return there();
  }

  // Lets the window paint what `cause` invalidates, after whatever was
  // pending has painted.
  bool paints_after(const std::function<void()>& cause) {
    const int pending = frames_;
    gtk_widget_queue_draw(window_);
    if (!iterate_until([&] { return frames_ > pending; })) return false;
    const int before = frames_;
    cause();
    return iterate_until([&] { return frames_ > before; });
  }

  // Runs the main loop until `done` or ten seconds have passed.
  static bool iterate_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }

  GtkWidget* window_ = nullptr;
  GtkWidget* overlay_ = nullptr;
  GtkWidget* page_ = nullptr;
  std::unique_ptr<GtkPlayerHost> host_;
  int frames_ = 0;  // paints of the overlay with its layers
};

TEST_F(LayerPlacementTest, EachLayerCoversTheRectangleItWasLastPlacedAt) {
  // The stage's corner stays where the sidebar ends while the window's size
  // changes; the reconciler places a hidden layer before showing it.
  const StageRect small{232, 124, 310, 174.4};
  struct Case {
    std::string what;
    bool hidden_while_placed;
    StageRect to;
  };
  const std::vector<Case> cases = {
      {"grown while shown", false, {232, 124, 1020, 573.8}},
      {"grown while hidden (the stage left and came back)", true, {232, 124, 1020, 573.8}},
      {"shrunk while hidden", true, {232, 124, 214, 160}},
      {"moved and grown while hidden", true, {300, 150, 900, 500}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    place(small);
    show(true);
    ASSERT_TRUE(settles_at({232, 124, 310, 174})) << where(host_->video_widget(), overlay_);
    if (c.hidden_while_placed) show(false);
    place(c.to);
    show(true);
    const Placed want{int(c.to.x), int(c.to.y), int(std::lround(c.to.w)), int(std::lround(c.to.h))};
    EXPECT_TRUE(settles_at(want)) << "video " << where(host_->video_widget(), overlay_) << ", overlay view "
                                  << where(host_->overlay_widget(), overlay_) << ", placed at " << want;
  }
}

// The picture paints every pixel of its rectangle over the page, so the page
// paints only around a shown picture: never for a paint of the picture
// alone, and all of itself again once the picture is hidden.
TEST_F(LayerPlacementTest, ThePagePaintsAroundAShownPictureOnly) {
  PagePaints& page = page_paints;
  place({100, 100, 400, 300});
  show(true);
  ASSERT_TRUE(settles_at({100, 100, 400, 300}));
  struct Case {
    std::string what;
    bool shown;
    GtkWidget* redrawn;
    PagePaints want;
  };
  const std::vector<Case> cases = {
      {"the picture alone", true, host_->video_widget(), {0, false, false}},
      {"the whole page", true, page_, {1, false, true}},
      {"the whole page, the picture hidden", false, page_, {1, true, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    show(c.shown);
    ASSERT_TRUE(iterate_until([&] { return gtk_widget_get_mapped(host_->video_widget()) == c.shown; }));
    ASSERT_TRUE(paints_after([&] {
      page = {};
      gtk_widget_queue_draw(c.redrawn);
    }));
    EXPECT_EQ(page.count > 0, c.want.count > 0);
    EXPECT_EQ(page.under, c.want.under);
    EXPECT_EQ(page.beside, c.want.beside);
  }
}

// The caption view lies over the picture, so the window paints it with every
// picture; what it last drew is kept, and it draws again only for its own
// changes. Kept too long, the captions over a playing video froze.
TEST_F(LayerPlacementTest, TheCaptionViewDrawsAgainForItsOwnChangesOnly) {
  GtkWidget* view = host_->overlay_widget();
  place({100, 100, 400, 300});
  show(true);
  ASSERT_TRUE(settles_at({100, 100, 400, 300}));
  ASSERT_TRUE(iterate_until([&] { return host_->overlay_loads() > 0; }));
  // The window's pixel in the middle of the stage, or near its top left
  // corner, as the X server holds it.
  auto pixel = [&](int x, int y) {
    GdkPixbuf* px = gdk_pixbuf_get_from_window(gtk_widget_get_window(window_), x, y, 1, 1);
    if (!px) return std::vector<int>{-1, -1, -1};
    const guchar* p = gdk_pixbuf_get_pixels(px);
    std::vector<int> rgb{p[0], p[1], p[2]};
    g_object_unref(px);
    return rgb;
  };
  auto middle = [&] { return pixel(300, 250); };
  auto corner = [&] { return pixel(110, 105); };
  auto near = [](const std::vector<int>& got, const std::vector<int>& want) {
    for (int i = 0; i < 3; ++i)
      if (std::abs(got[i] - want[i]) > 12) return false;
    return true;
  };
  struct Case {
    std::string what;
    std::function<void()> change;
    bool draws_again;
    std::vector<int> shown;  // the stage's middle once the change is painted
    std::vector<int> in_corner = {};  // and near its corner, when it says
  };
  const std::vector<Case> cases = {
      {"its page turned blue", [&] { host_->run_overlay_script("document.body.style.background='rgb(0,0,255)'"); },
       true, {0, 0, 255}},
      {"a picture", [&] { gtk_widget_queue_draw(host_->video_widget()); }, false, {0, 0, 255}},
      {"the page below", [&] { gtk_widget_queue_draw(page_); }, false, {0, 0, 255}},
      {"its page clear again", [&] { host_->run_overlay_script("document.body.style.background='transparent'"); },
       true, {0, 0, 0}},  // the picture with no source is black
      // Only what the view draws is blended over the picture: a chip away
      // from the middle, half transparent, and the picture around it.
      {"a chip in its corner",
       [&] {
         host_->run_overlay_script(
             "document.body.innerHTML='<div style=\"position:fixed;left:0;top:0;width:40px;height:20px;"
             "background:rgba(0,0,255,0.5)\"></div>'");
       },
       true, {0, 0, 0}, {0, 0, 128}},
      {"moved and resized", [&] { place({120, 110, 380, 290}); }, true, {0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    int draws = 0;
    ASSERT_TRUE(paints_after([&] {
      draws = caption_view_draws(view);
      c.change();
    }));
    if (c.draws_again) {
      EXPECT_TRUE(iterate_until([&] { return caption_view_draws(view) > draws && near(middle(), c.shown); }))
          << "drawn " << caption_view_draws(view) - draws << " times";
    } else {
      EXPECT_EQ(caption_view_draws(view), draws);
    }
    EXPECT_TRUE(near(middle(), c.shown)) << middle()[0] << "," << middle()[1] << "," << middle()[2];
    if (!c.in_corner.empty()) {
      EXPECT_TRUE(near(corner(), c.in_corner)) << corner()[0] << "," << corner()[1] << "," << corner()[2];
    }
  }
}

}  // namespace
}  // namespace tv::player
