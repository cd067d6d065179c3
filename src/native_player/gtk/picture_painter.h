#pragma once
// Paints a BGRA picture (rows top first) over a drawable with cairo, with no
// GL anywhere in the program's process: plain display (a straight copy when
// the picture is the drawable's size, stretched otherwise), or the cover
// composite: a sharp crop of the frame in the middle, and in the side bands
// its mirror across the nearer edge, blurred and darkened so they never show
// the picture outside the crop. The picture may be the full frame or the
// full frame already scaled to the size it is drawn at; the bands' blur is
// reckoned in fractions of the frame, so both draw the same bands.

#include <cairo.h>

#include <cstdint>
#include <span>
#include <vector>

#include "native_player/present/crop_state.h"

namespace tv::player {

struct Picture {
  std::span<const std::uint8_t> bgra;  // width x 4 bytes per row, rows top first
  std::uint32_t width = 0, height = 0;
};

class PicturePainter {
 public:
  // Paints every pixel of (0, 0)-(w, h) in `cr`'s user space (device pixels
  // expected): the picture as `params` place it, black without one.
  // `full_w` x `full_h` is the frame's size before any scaling: the bands
  // blur over a span of it that stays the same whatever size comes.
  void paint(cairo_t* cr, int w, int h, const Picture* picture, const CropParams& params, std::uint32_t full_w,
             std::uint32_t full_h);

 private:
  void paint_plain(cairo_t* cr, int w, int h, cairo_surface_t* picture, const Picture& pic);
  void paint_cover(cairo_t* cr, int w, int h, cairo_surface_t* picture, const Picture& pic, const CropParams& p,
                   std::uint32_t full_w, std::uint32_t full_h);

  // The frame in cells of about 32 of its pixels (mean colours), and the
  // blurred, darkened mirror source the bands are painted from; kept to
  // spare an allocation per picture.
  std::vector<float> cells_;
  std::vector<std::uint32_t> band_;
};

}  // namespace tv::player
