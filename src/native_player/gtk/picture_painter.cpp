#include "native_player/gtk/picture_painter.h"

#include <algorithm>
#include <cmath>

namespace tv::player {

namespace {

// The bands' blur, as fractions of the frame: 5 x 5 taps this far apart,
// each reading cells of about this many pixels of the full frame.
constexpr int kTaps = 2;  // each side of the centre
constexpr double kTapStep = 0.012;
constexpr double kCellPixels = 32.0;
constexpr double kBandShade = 0.7;

cairo_surface_t* surface_over(const Picture& pic) {
  // The bytes are only read: cairo's RGB24 is blue, green, red, unused in
  // memory on this platform, the picture's own order.
  auto* data = const_cast<unsigned char*>(pic.bgra.data());
  return cairo_image_surface_create_for_data(data, CAIRO_FORMAT_RGB24, static_cast<int>(pic.width),
                                             static_cast<int>(pic.height), static_cast<int>(pic.width) * 4);
}

void paint_pattern(cairo_t* cr, cairo_pattern_t* pattern, const cairo_matrix_t& m, cairo_filter_t filter) {
  cairo_pattern_set_matrix(pattern, &m);
  cairo_pattern_set_filter(pattern, filter);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_set_source(cr, pattern);
  cairo_paint(cr);
}

// Saves the state and clips to the columns [x0, x1): restore to undo.
void clip_columns(cairo_t* cr, int x0, int x1, int h) {
  cairo_save(cr);
  cairo_rectangle(cr, x0, 0, x1 - x0, h);
  cairo_clip(cr);
}

}  // namespace

void PicturePainter::paint(cairo_t* cr, int w, int h, const Picture* picture, const CropParams& params,
                           std::uint32_t full_w, std::uint32_t full_h) {
  cairo_save(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
  const bool usable = picture && picture->width > 0 && picture->height > 0 &&
                      picture->bgra.size() >= std::size_t(picture->width) * 4 * picture->height;
  if (!usable || w <= 0 || h <= 0) {
    cairo_set_source_rgb(cr, 0, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    return;
  }
  cairo_surface_t* surface = surface_over(*picture);
  if (params.mode == 1) {
    paint_cover(cr, w, h, surface, *picture, params, std::max(full_w, picture->width),
                std::max(full_h, picture->height));
  } else {
    paint_plain(cr, w, h, surface, *picture);
  }
  // The bytes belong to the caller once this returns: nothing may keep them.
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  cairo_restore(cr);
}

void PicturePainter::paint_plain(cairo_t* cr, int w, int h, cairo_surface_t* surface, const Picture& pic) {
  if (pic.width == std::uint32_t(w) && pic.height == std::uint32_t(h)) {
    // The usual case: the decoder scaled the picture to the drawable, and
    // this is a plain copy of its rows.
    cairo_set_source_surface(cr, surface, 0, 0);
    cairo_paint(cr);
    return;
  }
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, double(pic.width) / w, double(pic.height) / h);
  paint_pattern(cr, pattern, m, CAIRO_FILTER_GOOD);
  cairo_pattern_destroy(pattern);
}

void PicturePainter::paint_cover(cairo_t* cr, int w, int h, cairo_surface_t* surface, const Picture& pic,
                                 const CropParams& p, std::uint32_t full_w, std::uint32_t full_h) {
  const double region_w = std::clamp(double(p.crop_aspect) / p.out_aspect, 1e-4, 1.0);
  const double left = 0.5 - region_w / 2;
  const double crop_uv_w = std::clamp(double(p.crop_aspect) / p.src_aspect, 0.0, 1.0);
  const double cx = std::clamp(double(p.center_x), crop_uv_w / 2, 1.0 - crop_uv_w / 2);
  const int crop_x0 = static_cast<int>(std::lround(left * w));
  const int crop_x1 = static_cast<int>(std::lround((left + region_w) * w));

  // The sharp crop: picture columns across the crop's rectangle, rows over
  // the full height. A picture at the drawn height maps one to one, a copy.
  if (crop_x1 > crop_x0) {
    double a = crop_uv_w * pic.width / (region_w * w);
    double b = (cx - crop_uv_w / 2) * pic.width - a * left * w;
    const bool copy = std::fabs(a - 1.0) < 1e-3 && pic.height == std::uint32_t(h);
    if (copy) {
      a = 1.0;
      b = std::round(b);
    }
    cairo_matrix_t m;
    cairo_matrix_init(&m, a, 0, 0, double(pic.height) / h, b, 0);
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(surface);
    clip_columns(cr, crop_x0, crop_x1, h);
    paint_pattern(cr, pattern, m, copy ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
    cairo_restore(cr);
    cairo_pattern_destroy(pattern);
  }
  if (crop_x0 <= 0 && crop_x1 >= w) return;

  // The frame in cells of about 32 of its full-size pixels (no more cells
  // than the picture has pixels); only the cells the bands' taps can reach
  // (the crop's columns and a margin) are filled.
  const int cells_w = static_cast<int>(std::clamp<long>(std::lround(full_w / kCellPixels), 1, pic.width));
  const int cells_h = static_cast<int>(std::clamp<long>(std::lround(full_h / kCellPixels), 1, pic.height));
  const double reach = kTaps * kTapStep + 2.0 / cells_w;
  const int c0 = std::clamp(static_cast<int>(std::floor((cx - crop_uv_w / 2 - reach) * cells_w)), 0, cells_w - 1);
  const int c1 = std::clamp(static_cast<int>(std::ceil((cx + crop_uv_w / 2 + reach) * cells_w)), c0, cells_w - 1);
  cells_.assign(std::size_t(cells_w) * cells_h * 4, 0.0f);
  for (std::uint32_t y = 0; y < pic.height; ++y) {
    float* row_cells = &cells_[std::size_t(std::uint64_t(y) * cells_h / pic.height) * cells_w * 4];
    const std::uint8_t* row = pic.bgra.data() + std::size_t(y) * pic.width * 4;
    for (int c = c0; c <= c1; ++c) {
      const auto x0 = static_cast<std::uint32_t>(std::uint64_t(c) * pic.width / cells_w);
      const auto x1 = static_cast<std::uint32_t>(std::uint64_t(c + 1) * pic.width / cells_w);
      std::uint32_t sum[3] = {0, 0, 0};
      for (const std::uint8_t* px = row + std::size_t(x0) * 4; px < row + std::size_t(x1) * 4; px += 4) {
        sum[0] += px[0];
        sum[1] += px[1];
        sum[2] += px[2];
      }
      float* cell = &row_cells[std::size_t(c) * 4];
      for (int k = 0; k < 3; ++k) cell[k] += static_cast<float>(sum[k]);
      cell[3] += static_cast<float>(x1 - x0);
    }
  }
  for (std::size_t i = 0; i < cells_.size(); i += 4) {
    if (cells_[i + 3] > 0) {
      for (int c = 0; c < 3; ++c) cells_[i + c] /= cells_[i + 3];
    }
  }
  // A cell grid sample, bilinear between cell centres, clamped at the edges.
  auto sample = [&](double u, double v, double out[3]) {
    const double x = std::clamp(u * cells_w - 0.5, double(c0), double(c1));
    const double y = std::clamp(v * cells_h - 0.5, 0.0, double(cells_h - 1));
    const int x0 = static_cast<int>(x), y0 = static_cast<int>(y);
    const int x1 = std::min(x0 + 1, c1), y1 = std::min(y0 + 1, cells_h - 1);
    const double fx = x - x0, fy = y - y0;
    const float* q00 = &cells_[(std::size_t(y0) * cells_w + x0) * 4];
    const float* q01 = &cells_[(std::size_t(y0) * cells_w + x1) * 4];
    const float* q10 = &cells_[(std::size_t(y1) * cells_w + x0) * 4];
    const float* q11 = &cells_[(std::size_t(y1) * cells_w + x1) * 4];
    for (int c = 0; c < 3; ++c) {
      out[c] += (q00[c] * (1 - fx) + q01[c] * fx) * (1 - fy) + (q10[c] * (1 - fx) + q11[c] * fx) * fy;
    }
  };

  // The band source: the blurred, darkened crop, its columns running from
  // the crop's left edge (0) to its right edge (1). Both bands read it
  // mirrored; past the crop's far edge it keeps its last column.
  const int band_w = std::max(2, static_cast<int>(std::ceil(crop_uv_w * cells_w * 2)) + 1);
  const int band_h = cells_h * 2;
  band_.resize(std::size_t(band_w) * band_h);
  constexpr double taps = (2 * kTaps + 1) * (2 * kTaps + 1);
  for (int j = 0; j < band_h; ++j) {
    const double v = (j + 0.5) / band_h;
    for (int i = 0; i < band_w; ++i) {
      const double u = cx + (double(i) / (band_w - 1) - 0.5) * crop_uv_w;
      double sum[3] = {0, 0, 0};
      for (int dy = -kTaps; dy <= kTaps; ++dy) {
        for (int dx = -kTaps; dx <= kTaps; ++dx) {
          sample(std::clamp(u + dx * kTapStep, 0.0, 1.0), std::clamp(v + dy * kTapStep, 0.0, 1.0), sum);
        }
      }
      auto level = [&](int c) {
        return static_cast<std::uint32_t>(std::clamp(std::lround(sum[c] / taps * kBandShade), 0L, 255L));
      };
      band_[std::size_t(j) * band_w + i] = 0xff000000u | level(2) << 16 | level(1) << 8 | level(0);
    }
  }
  cairo_surface_t* band = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(band_.data()),
                                                              CAIRO_FORMAT_RGB24, band_w, band_h, band_w * 4);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(band);
  // A stage column x lies at `local` = (x / w - left) / region_w across the
  // crop; the left band shows the crop at -local, the right one at 2 - local.
  const double per_x = -(band_w - 1) / (region_w * w);
  const double per_y = double(band_h) / h;
  const double at_left = left / region_w * (band_w - 1) + 0.5;
  const double at_right = (2.0 + left / region_w) * (band_w - 1) + 0.5;
  cairo_matrix_t m;
  if (crop_x0 > 0) {
    cairo_matrix_init(&m, per_x, 0, 0, per_y, at_left, 0);
    clip_columns(cr, 0, crop_x0, h);
    paint_pattern(cr, pattern, m, CAIRO_FILTER_BILINEAR);
    cairo_restore(cr);
  }
  if (crop_x1 < w) {
    cairo_matrix_init(&m, per_x, 0, 0, per_y, at_right, 0);
    clip_columns(cr, crop_x1, w, h);
    paint_pattern(cr, pattern, m, CAIRO_FILTER_BILINEAR);
    cairo_restore(cr);
  }
  cairo_pattern_destroy(pattern);
  cairo_surface_finish(band);
  cairo_surface_destroy(band);
}

}  // namespace tv::player
