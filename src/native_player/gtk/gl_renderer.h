#pragma once
// Draws a BGRA picture, rows bottom first, in the current OpenGL 3.3 core
// context: plain display (a copy when the picture is the drawable's size),
// or the cover composite whose side bands sample a high mipmap level of the
// same frame. The picture may be the full frame or the full frame already
// scaled to the size it is drawn at. Every call needs the context that
// init() ran in.

#include <cstdint>
#include <span>

#include "base/error.h"
#include "native_player/present/crop_state.h"

namespace tv::player {

class GlRenderer {
 public:
  base::Status init();
  // Replaces the texture contents (re-made when the size changes); the
  // mipmap chain follows at the next cover-mode draw. A short buffer fails
  // and keeps the last picture.
  base::Status upload(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height);
  // Clears to opaque black and draws the uploaded picture (unless `picture`
  // is false) over a framebuffer of fb_w x fb_h pixels.
  void draw(int fb_w, int fb_h, const FragParams& params, bool picture = true);
  // Frees the GL objects (the context must be current).
  void release();
  bool ready() const { return program_ != 0; }
  // The uploaded picture's height (0: none).
  std::uint32_t picture_height() const { return tex_h_; }

 private:
  unsigned program_ = 0, cover_ = 0, vao_ = 0, texture_ = 0;
  unsigned read_fb_ = 0;  // the texture as a framebuffer to copy from
  std::uint32_t tex_w_ = 0, tex_h_ = 0;
  bool mips_stale_ = false;
  int loc_out_ = -1, loc_crop_ = -1, loc_src_ = -1, loc_center_ = -1, loc_band_lod_ = -1;
};

}  // namespace tv::player
