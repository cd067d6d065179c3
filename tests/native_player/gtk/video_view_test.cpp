#include <gtest/gtest.h>

#include <gtk/gtk.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "base/process.h"
#include "decode_harness.h"
#include "native_player/gtk/video_view.h"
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

// The crop's sharp sample: bilinear, clamped to the edge.
Rgb sample(const std::vector<std::uint8_t>& bgra, double u, double v) {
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
  return {lerp(2), lerp(1), lerp(0)};
}

struct Readout {
  int w = 0, h = 0;
  std::vector<std::uint8_t> bgra;  // rows top first
  Rgb at(int x, int y) const {
    const std::uint8_t* p = &bgra[(std::size_t(y) * w + x) * 4];
    return {double(p[2]), double(p[1]), double(p[0])};
  }
};

// The first picture of the pattern fixture (720x540), as the decoder makes it
// for a view that wants `wanted` (0 x 0: the full frame).
struct Decoded {
  std::vector<std::uint8_t> bgra;
  std::uint32_t w = 0, h = 0;
};
Decoded decode_pattern(std::pair<std::uint32_t, std::uint32_t> wanted) {
  testing::DecodeHarness h;
  h.wanted->set(wanted.first, wanted.second);
  h.start(testing::fixture("pattern.mp4"));
  auto f = h.next();
  if (!f) return {};
  return {std::move(f->bgra.vector()), f->width, f->height};
}

// The window's pixels as the X server shows them (RGB rows, top first), from
// a grab of the whole screen: what reaches the screen, past the toolkit.
std::vector<std::uint8_t> grab_screen_area(GtkWidget* area) {
  gdk_window_raise(gtk_widget_get_window(gtk_widget_get_toplevel(area)));
  int ox = 0, oy = 0;
  gdk_window_get_origin(gtk_widget_get_window(area), &ox, &oy);
  GtkAllocation a;
  gtk_widget_get_allocation(area, &a);
  if (!gtk_widget_get_has_window(area)) {
    ox += a.x;
    oy += a.y;
  }
  testsupport::TempDir dir;
  const auto file = dir.path() / "screen.ppm";
  base::RunOptions o;
  o.argv = {"import", "-window", "root", "-depth", "8", "ppm:" + file.string()};
  auto r = base::run(o);
  EXPECT_TRUE(r && r->exit_code == 0);
  const std::string ppm = testsupport::read_text(file);
  int w = 0, h = 0, maxv = 0, header = 0;
  if (std::sscanf(ppm.c_str(), "P6 %d %d %d%n", &w, &h, &maxv, &header) != 3) return {};
  std::vector<std::uint8_t> out;
  for (int y = 0; y < kH; ++y) {
    const std::size_t at = static_cast<std::size_t>(header + 1) + (std::size_t(oy + y) * w + ox) * 3;
    if (at + kW * 3 > ppm.size()) return {};
    out.insert(out.end(), ppm.begin() + static_cast<std::ptrdiff_t>(at),
               ppm.begin() + static_cast<std::ptrdiff_t>(at + kW * 3));
  }
  return out;
}

// Mean absolute difference per channel over the columns [x0, x1), and the
// share of channels there off by more than 24 levels.
struct Difference {
  double mean = 255.0, far = 1.0;
};
Difference difference(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int x0 = 0,
                      int x1 = kW) {
  if (a.size() != b.size() || a.size() != std::size_t(kW) * kH * 3 || x1 <= x0) return {};
  double sum = 0;
  std::size_t far = 0, n = 0;
  for (int y = 0; y < kH; ++y) {
    for (int x = x0; x < x1; ++x) {
      for (int c = 0; c < 3; ++c) {
        const std::size_t i = (std::size_t(y) * kW + x) * 3 + c;
        const int d = std::abs(int(a[i]) - int(b[i]));
        sum += d;
        if (d > 24) ++far;
        ++n;
      }
    }
  }
  return {sum / double(n), double(far) / double(n)};
}

class VideoViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(gtk_init_check(nullptr, nullptr));
    loop_ = std::make_unique<rx::GlibLoop>();
    view_ = VideoView::create(kW, kH);
    layer_ = VideoLayer::create();
    layer_->set_source(view_);
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), kW, kH);
    gtk_window_set_resizable(GTK_WINDOW(window_), FALSE);
    GtkWidget* area = layer_->widget();
    gtk_widget_set_size_request(area, kW, kH);
    gtk_container_add(GTK_CONTAINER(window_), area);
    gtk_widget_show_all(window_);
  }
  void TearDown() override {
    if (window_) gtk_widget_destroy(window_);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    loop_.reset();
  }
  bool loop_until(const std::function<bool()>& done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done() && std::chrono::steady_clock::now() < end) g_main_context_iteration(nullptr, FALSE);
    return done();
  }
  // Shows a picture (nothing: the last one again) and reads back the paint.
  Readout show(const std::vector<std::uint8_t>& bgra, std::uint32_t w = kW, std::uint32_t h = kH) {
    Readout out;
    bool got = false;
    if (!bgra.empty()) {
      EXPECT_TRUE(view_->upload_bgra(bgra, w, h));
    }
    layer_->read_back_once([&](int w, int h, const std::vector<std::uint8_t>& bgra) {
      out = {w, h, bgra};
      got = true;
    });
    EXPECT_TRUE(view_->present());
    EXPECT_TRUE(loop_until([&] { return got; }));
    return out;
  }

  // The window's pixels on screen once two grabs a little apart agree (the
  // render reaches the screen a moment after it ran).
  std::vector<std::uint8_t> settled_grab() {
    std::vector<std::uint8_t> last = grab_screen_area(layer_->widget());
    for (int i = 0; i < 50; ++i) {
      const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(60);
      loop_until([&] { return std::chrono::steady_clock::now() >= until; });
      auto now = grab_screen_area(layer_->widget());
      if (now == last && !now.empty()) return now;
      last = std::move(now);
    }
    ADD_FAILURE() << "the screen never settled";
    return last;
  }

  std::unique_ptr<rx::GlibLoop> loop_;  // the main-step turns each paint asks for
  std::shared_ptr<VideoView> view_;
  std::shared_ptr<VideoLayer> layer_;
  GtkWidget* window_ = nullptr;
};

TEST_F(VideoViewTest, PlainModeShowsTheFrameAsItIs) {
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

TEST_F(VideoViewTest, CoverModeShowsASharpCropBetweenDarkenedBands) {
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
    const double region_w = (9.0 / 16.0) / (16.0 / 9.0), left = 0.5 - region_w / 2;
    const double crop_w = region_w;  // the source has the stage's aspect
    const double cx = std::clamp<double>(k.center, crop_w / 2, 1 - crop_w / 2);
    double worst = 0, band_err = 0, mirror_worst = 0;
    int band_n = 0, mirror_n = 0;
    for (int y = 2; y < kH; y += 9) {
      for (int x = 0; x < kW; x += 3) {
        const double u = (x + 0.5) / kW, v = (y + 0.5) / kH;
        const double local = (u - left) / region_w;
        const Rgb got = r.at(x, y);
        if (local > 0.01 && local < 0.99) {
          const Rgb want = sample(pic, cx + (local - 0.5) * crop_w, v);
          worst = std::max({worst, std::fabs(want.r - got.r), std::fabs(want.g - got.g), std::fabs(want.b - got.b)});
        } else if ((local < -0.02 || local > 1.02) && k.uniform) {
          band_err += std::fabs(got.r - 200 * 0.7) + std::fabs(got.g - 120 * 0.7) + std::fabs(got.b - 40 * 0.7);
          ++band_n;
        } else if ((local < -0.02 || local > 1.02) && k.center == 0.5f && v > 0.15 && v < 0.85) {
          // A blur keeps a linear gradient as it is, away from the frame's
          // edges: the band shows the crop mirrored across its nearer edge
          // (its far edge's column where the band is wider than the crop),
          // darkened.
          const double reflected = std::clamp(local < 0 ? -local : 2 - local, 0.0, 1.0);
          const Rgb want = sample(pic, cx + (reflected - 0.5) * crop_w, v);
          mirror_worst = std::max({mirror_worst, std::fabs(want.r * 0.7 - got.r), std::fabs(want.g * 0.7 - got.g),
                                   std::fabs(want.b * 0.7 - got.b)});
          ++mirror_n;
        }
      }
    }
    EXPECT_LE(worst, 2.0);
    if (k.center == 0.5f) {
      ASSERT_GT(mirror_n, 0);
      EXPECT_LE(mirror_worst, 3.0);
    }
    if (k.uniform) {
      ASSERT_GT(band_n, 0);
      EXPECT_LE(band_err / (3.0 * band_n), 2.0);
    }
    if (k.center == 0.0f) {
      // The crop touches the frame's left edge and does not leave it.
      const int first_sharp = int(std::ceil(left * kW)) + 1;
      EXPECT_LE(r.at(first_sharp, kH / 2).r, 4.0);
    }
  }
}

// With no GPU the decoder hands over the picture at the size the layer draws
// it, scaled once, instead of the full frame: what reaches the screen must be
// the same picture, plainly stretched to the stage or as the cover composite
// around a crop, with its blurred bands.
TEST_F(VideoViewTest, APictureScaledToTheDrawnSizeLooksLikeTheFullFrame) {
  // Away from where other tests' windows open on a shared display.
  gtk_window_move(GTK_WINDOW(window_), 1500, 820);
  view_ = VideoView::create(720, 540);
  layer_->set_source(view_);
  const Decoded full = decode_pattern({0, 0});
  ASSERT_EQ(full.w, 720u);
  ASSERT_EQ(full.h, 540u);
  struct Case {
    bool cover;
    float center;
    std::pair<std::uint32_t, std::uint32_t> drawn;  // what the layer asks for
  };
  for (const Case& k : {Case{false, 0.5f, {kW, kH}}, Case{true, 0.5f, {240, kH}}, Case{true, 0.15f, {240, kH}}}) {
    SCOPED_TRACE(std::string(k.cover ? "cover at " : "plain at ") + std::to_string(k.center));
    view_->crop().cover = k.cover;
    view_->crop().crop_aspect = 9.0f / 16.0f;
    view_->crop().center_x = k.center;
    show(full.bgra, full.w, full.h);
    EXPECT_EQ(view_->wanted_size().get(), k.drawn);
    const auto from_full = settled_grab();

    const Decoded scaled = decode_pattern(view_->wanted_size().get());
    ASSERT_EQ(std::make_pair(scaled.w, scaled.h), k.drawn);
    show(scaled.bgra, scaled.w, scaled.h);
    const auto from_scaled = settled_grab();
    // The sharp part (the whole stage, or the crop between the bands) as
    // closely as two ways of scaling down allow; the blurred bands average
    // cells of pictures of two sizes, whose pixel grids fall elsewhere.
    const int crop_w = static_cast<int>(kW * (9.0 / 16.0) / (16.0 / 9.0));
    const int x0 = k.cover ? (kW - crop_w) / 2 + 2 : 0, x1 = k.cover ? (kW + crop_w) / 2 - 2 : kW;
    const Difference sharp = difference(from_full, from_scaled, x0, x1);
    EXPECT_LE(sharp.mean, 4.0) << sharp.far;
    EXPECT_LE(sharp.far, 0.03) << sharp.mean;
    if (k.cover) {
      const Difference bands = difference(from_full, from_scaled, 0, x0 - 4);
      EXPECT_LE(bands.mean, 8.0);
      // The measure tells pictures apart: the crop a little to the side.
      view_->crop().center_x = k.center + 0.1f;
      show({});
      const Difference moved = difference(from_scaled, settled_grab(), x0, x1);
      EXPECT_GT(moved.mean, 4 * sharp.mean + 4.0);
    }
  }
}

TEST_F(VideoViewTest, AShortUploadFailsAndKeepsTheLastPicture) {
  const auto pic = gradient();
  show(pic);
  auto short_pic = flat(0, 0, 255);
  short_pic.pop_back();
  const auto st = view_->upload_bgra(short_pic, kW, kH);
  ASSERT_FALSE(st);
  EXPECT_EQ(st.error().message(), "upload_bgra: buffer too small (230399 < 230400)");
  const Readout r = show({});
  const Rgb want = sample(pic, (100 + 0.5) / kW, (50 + 0.5) / kH), got = r.at(100, 50);
  EXPECT_NEAR(got.r, want.r, 2.0);
  EXPECT_NEAR(got.g, want.g, 2.0);
}

// Pictures in play that came before the window painted the one before them
// wait for paints of their own: all three reach the window, in their order.
TEST_F(VideoViewTest, APictureThatCameBeforeThePaintOfTheLastGetsAPaintOfItsOwn) {
  show(gradient());
  const std::uint64_t before = layer_->rendered();
  ASSERT_TRUE(view_->upload_frame(flat(0, 0, 255), kW, kH, FrameView::Order::follows));
  ASSERT_TRUE(view_->upload_frame(flat(0, 255, 0), kW, kH, FrameView::Order::follows));
  ASSERT_TRUE(view_->upload_frame(flat(255, 0, 0), kW, kH, FrameView::Order::follows));
  ASSERT_TRUE(view_->present());
  EXPECT_TRUE(loop_until([&] { return layer_->rendered() >= before + 3; }));
  const Rgb last = show({}).at(10, 10);
  EXPECT_NEAR(last.b, 255.0, 2.0);
  EXPECT_NEAR(last.r, 0.0, 2.0);
}

}  // namespace
}  // namespace tv::player
