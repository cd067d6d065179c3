/*
 * Renders known pictures through a GlView and GlLayer in a real GTK window, reads the pixels back
 * and compares them with the same sampling done on the CPU. A test calls show, which uploads a
 * picture, asks for a read-back, presents, and runs the main loop until the pixels arrive. The
 * expected colours come from sample, so plain and cover mode are judged against the same
 * reference. Comparisons allow a few colour levels of difference for rounding.
 */
#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>

#include "native_player/gtk/gl_view.h"
#include "reactive/async/glib_loop.h"
#include "support/testsupport.h"

namespace tv::player {
namespace {

constexpr int kW = 320, kH = 180;

struct Rgb {
  double r, g, b;
};

// The test picture: red grows left to right, green top to bottom, blue flat.
// Linear in both directions, so bilinear filtering reproduces it exactly.
std::vector<std::uint8_t> gradient() {
  std::vector<std::uint8_t> bgra(std::size_t(kW) * kH * 4);
  for (int y = 0; y < kH; ++y) {
    for (int x = 0; x < kW; ++x) {
      std::uint8_t* p = &bgra[(std::size_t(y) * kW + x) * 4];
      p[0] = 77;
      p[1] = static_cast<std::uint8_t>(y * 255 / (kH - 1));
      p[2] = static_cast<std::uint8_t>(x * 255 / (kW - 1));
      p[3] = 255;
    }
  }
  return bgra;
}

// One colour everywhere: blurring leaves it unchanged, so the darkened bands have a value that can
// be worked out by hand.
std::vector<std::uint8_t> flat(std::uint8_t b, std::uint8_t g, std::uint8_t r) {
  std::vector<std::uint8_t> bgra(std::size_t(kW) * kH * 4);
  for (std::size_t i = 0; i < bgra.size(); i += 4) {
    bgra[i] = b;
    bgra[i + 1] = g;
    bgra[i + 2] = r;
    bgra[i + 3] = 255;
  }
  return bgra;
}

// The shader's sharp sample on the CPU: bilinear, clamped to the edge.
Rgb sample(const std::vector<std::uint8_t>& bgra, double u, double v) {
  // Pixel centres lie at half steps: u = (x + 0.5) / kW comes back as exactly x, with no blending.
  // The clamp repeats the edge pixel for positions beyond the outermost centres.
  const double x = std::clamp(u * kW - 0.5, 0.0, double(kW - 1));
  const double y = std::clamp(v * kH - 0.5, 0.0, double(kH - 1));
  const int x0 = int(x), y0 = int(y);
  const int x1 = std::min(x0 + 1, kW - 1), y1 = std::min(y0 + 1, kH - 1);
  const double fx = x - x0, fy = y - y0;
  auto at = [&](int xx, int yy, int c) { return double(bgra[(std::size_t(yy) * kW + xx) * 4 + c]); };
  auto lerp = [&](int c) {
    const double top = at(x0, y0, c) * (1 - fx) + at(x1, y0, c) * fx;
    const double bot = at(x0, y1, c) * (1 - fx) + at(x1, y1, c) * fx;
    return top * (1 - fy) + bot * fy;
  };
  // The bytes are stored blue first, so the channels are read in reverse.
  return {lerp(2), lerp(1), lerp(0)};
}

struct Readout {
  int w = 0, h = 0;
  std::vector<std::uint8_t> rgba;  // bottom row first
  Rgb at(int x, int y_from_top) const {
    // Rows arrive bottom first, so the top row is the last one, h - 1.
    const std::uint8_t* p = &rgba[(std::size_t(h - 1 - y_from_top) * w + x) * 4];
    return {double(p[0]), double(p[1]), double(p[2])};
  }
};

class GlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    loop_ = std::make_unique<rx::GlibLoop>();
    view_ = GlView::create(kW, kH);
    layer_ = GlLayer::create();
    layer_->set_source(view_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kW, kH);
    // A fixed size keeps the read-back at kW by kH, which the pixel by pixel comparison depends
    // on.
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    GtkWidget* area = layer_->widget();
    gtk_widget_set_size_request(area, kW, kH);
    gtk_container_add(GTK_CONTAINER(window_), area);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    // Runs what destroying the window has queued while loop_ still exists; only then is the loop
    // released.
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    loop_.reset();
  }
  bool loop_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  // An empty picture means no upload: the view presents what it already holds.
  Readout show(const std::vector<std::uint8_t>& bgra) {
    Readout out;
    bool got = false;
    if (!bgra.empty()) {
      EXPECT_TRUE(view_->upload_bgra(bgra));
    }
    // Asked for before present, so that the render which present causes is the one read back.
    layer_->read_back_once([&](int w, int h, const std::vector<std::uint8_t>& rgba) {
      out = {w, h, rgba};
      got = true;
    });
    EXPECT_TRUE(view_->present());
    EXPECT_TRUE(loop_until([&] { return got; }));
    return out;
  }

  std::unique_ptr<rx::GlibLoop> loop_;  // the main-step turns each render asks for
  std::shared_ptr<GlView> view_;
  std::shared_ptr<GlLayer> layer_;
  GtkWidget* window_ = nullptr;
};

TEST_F(GlViewTest, PlainModeShowsTheFrameAsItIs) {
  const auto pic = gradient();
  const Readout r = show(pic);
  ASSERT_EQ(r.w, kW);
  ASSERT_EQ(r.h, kH);
  double worst = 0;
  for (int y = 0; y < kH; y += 7) {
    for (int x = 0; x < kW; x += 5) {
      const Rgb want = sample(pic, (x + 0.5) / kW, (y + 0.5) / kH), got = r.at(x, y);
      worst = std::max({worst, std::fabs(want.r - got.r), std::fabs(want.g - got.g), std::fabs(want.b - got.b)});
    }
  }
  EXPECT_LE(worst, 2.0);
}

TEST_F(GlViewTest, CoverModeShowsASharpCropBetweenDarkenedBands) {
  struct Case {
    float center;
    bool uniform;
  };
  for (const Case& k : {Case{0.5f, false}, Case{0.0f, false}, Case{0.8f, true}}) {
    SCOPED_TRACE(k.center);
    view_->crop().cover = true;
    view_->crop().crop_aspect = 9.0f / 16.0f;
    view_->crop().center_x = k.center;
    const auto pic = k.uniform ? flat(40, 120, 200) : gradient();
    const Readout r = show(pic);
    // The 9:16 region takes 81/256, about 0.316, of a 16:9 stage: roughly 101 of 320 pixels,
    // starting near x = 109.
    const double region_w = (9.0 / 16.0) / (16.0 / 9.0), left = 0.5 - region_w / 2;
    const double crop_w = region_w;  // the source has the stage's aspect
    // Keeps the crop inside the frame: a centre of 0 becomes about 0.158, while 0.5 and 0.8 are
    // already within the limits.
    const double cx = std::clamp<double>(k.center, crop_w / 2, 1 - crop_w / 2);
    double worst = 0, band_err = 0;
    int band_n = 0;
    for (int y = 2; y < kH; y += 9) {
      for (int x = 0; x < kW; x += 3) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        const double local = (u - left) / region_w;
        const Rgb got = r.at(x, y);
        // Pixels close to the border between crop and band are left out, as they may mix both.
        if (local > 0.01 && local < 0.99) {
          const Rgb want = sample(pic, cx + (local - 0.5) * crop_w, v);
          worst = std::max({worst, std::fabs(want.r - got.r), std::fabs(want.g - got.g), std::fabs(want.b - got.b)});
        } else if ((local < -0.02 || local > 1.02) && k.uniform) {
          // The bands show the picture at 0.7 of its brightness, so the red of 200 should read
          // about 140.
          band_err += std::fabs(got.r - 200 * 0.7) + std::fabs(got.g - 120 * 0.7) + std::fabs(got.b - 40 * 0.7);
          ++band_n;
        }
      }
    }
    EXPECT_LE(worst, 2.0);
    if (k.uniform) {
      ASSERT_GT(band_n, 0);
      // Three channels are summed for each pixel, hence the 3 in the average.
      EXPECT_LE(band_err / (3.0 * band_n), 2.0);
    }
    if (k.center == 0.0f) {
      // The crop touches the frame's left edge and does not leave it.
      const int first_sharp = int(std::ceil(left * kW)) + 1;
      // Pixel 111 is just inside the crop and shows source column 1 or 2, where red is still about
      // 1. A crop that was not held at the edge would show other columns.
      EXPECT_LE(r.at(first_sharp, kH / 2).r, 4.0);
    }
  }
}

TEST_F(GlViewTest, AShortUploadFailsAndKeepsTheLastPicture) {
  const auto pic = gradient();
  show(pic);
  // Solid red, unlike the gradient, so any part of it that got through would show. One byte short
  // of 320 * 180 * 4 = 230400.
  auto short_pic = flat(0, 0, 255);
  short_pic.pop_back();
  const auto st = view_->upload_bgra(short_pic);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "upload_bgra: buffer too small (230399 < 230400)");
  const Readout r = show({});
  // The gradient has red near 80 and green near 71 at this point; the refused picture would give
  // 255 and 0.
  const Rgb want = sample(pic, (100 + 0.5) / kW, (50 + 0.5) / kH), got = r.at(100, 50);
  EXPECT_NEAR(got.r, want.r, 2.0);
  EXPECT_NEAR(got.g, want.g, 2.0);
}

}  // namespace
}  // namespace tv::player
