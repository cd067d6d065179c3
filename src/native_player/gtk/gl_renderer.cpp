#include "native_player/gtk/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "native_player/present/frame_view.h"

namespace tv::player {

namespace {

// One oversized triangle covering the clip square; the picture's rows come
// bottom first, as the framebuffer's, so uv runs the same way as the clip.
constexpr const char* kVertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  uv = (p + 1.0) / 2.0;
  gl_Position = vec4(p, 0.0, 1.0);
}
)";

// Plain display: the frame scaled to the drawable.
constexpr const char* kFragmentPlain = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D tex;
void main() {
  color = vec4(textureLod(tex, uv, 0.0).rgb, 1.0);
}
)";

// The cover composite: a sharp crop of width cropAspect around centerX in
// the middle; the side bands mirror the crop across its nearer edge, blurred
// from the mipmap level whose texels span 32 pixels of the full frame (level
// 5 of a full-size picture) and darkened, so they never show the picture outside
// the crop. A program of its own: a software renderer runs both sides of a
// branch, and the 25 blur taps would then cost every plain frame too.
constexpr const char* kFragmentCover = R"(#version 330 core
in vec2 uv;
out vec4 color;
uniform sampler2D tex;
uniform float outAspect;
uniform float cropAspect;
uniform float srcAspect;
uniform float centerX;
uniform float bandLod;
void main() {
  float regionW = clamp(cropAspect / outAspect, 0.0, 1.0);
  float left = 0.5 - regionW / 2.0;
  float cropUvW = clamp(cropAspect / srcAspect, 0.0, 1.0);
  float cx = clamp(centerX, cropUvW / 2.0, 1.0 - cropUvW / 2.0);
  float localX = (uv.x - left) / max(regionW, 0.0001);
  if (localX >= 0.0 && localX <= 1.0) {
    color = vec4(textureLod(tex, vec2(cx + (localX - 0.5) * cropUvW, uv.y), 0.0).rgb, 1.0);
    return;
  }
  float reflected = clamp(localX < 0.0 ? -localX : 2.0 - localX, 0.0, 1.0);
  float bandCenterX = cx + (reflected - 0.5) * cropUvW;
  vec3 sum = vec3(0.0);
  for (int dy = -2; dy <= 2; ++dy) {
    for (int dx = -2; dx <= 2; ++dx) {
      vec2 at = vec2(clamp(bandCenterX + float(dx) * 0.012, 0.0, 1.0), clamp(uv.y + float(dy) * 0.012, 0.0, 1.0));
      sum += textureLod(tex, at, bandLod).rgb;
    }
  }
  color = vec4(sum / 25.0 * 0.7, 1.0);
}
)";

base::Result<unsigned> compile(GLenum kind, const char* src) {
  const GLuint s = glCreateShader(kind);
  glShaderSource(s, 1, &src, nullptr);
  glCompileShader(s);
  GLint ok = 0;
  glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetShaderInfoLog(s, sizeof log, nullptr, log);
    glDeleteShader(s);
    return base::make_error("shader compile failed: {}", log);
  }
  return s;
}

base::Result<unsigned> link(const char* fragment_src) {
  auto vs = compile(GL_VERTEX_SHADER, kVertex);
  if (!vs) return vs.error();
  auto fs = compile(GL_FRAGMENT_SHADER, fragment_src);
  if (!fs) {
    glDeleteShader(*vs);
    return fs.error();
  }
  const GLuint prog = glCreateProgram();
  glAttachShader(prog, *vs);
  glAttachShader(prog, *fs);
  glLinkProgram(prog);
  glDeleteShader(*vs);
  glDeleteShader(*fs);
  GLint ok = 0;
  glGetProgramiv(prog, GL_LINK_STATUS, &ok);
  if (!ok) {
    char log[1024] = {};
    glGetProgramInfoLog(prog, sizeof log, nullptr, log);
    glDeleteProgram(prog);
    return base::make_error("shader link failed: {}", log);
  }
  return prog;
}

}  // namespace

base::Status GlRenderer::init() {
  auto plain = link(kFragmentPlain);
  if (!plain) return plain.error();
  auto cover = link(kFragmentCover);
  if (!cover) {
    glDeleteProgram(*plain);
    return cover.error();
  }
  program_ = *plain;
  cover_ = *cover;
  loc_out_ = glGetUniformLocation(cover_, "outAspect");
  loc_crop_ = glGetUniformLocation(cover_, "cropAspect");
  loc_src_ = glGetUniformLocation(cover_, "srcAspect");
  loc_center_ = glGetUniformLocation(cover_, "centerX");
  loc_band_lod_ = glGetUniformLocation(cover_, "bandLod");
  glGenVertexArrays(1, &vao_);
  glGenFramebuffers(1, &read_fb_);
  return base::ok_status();
}

base::Status GlRenderer::upload(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  if (width == 0 || height == 0) return base::Error("upload_bgra: empty picture");
  if (!texture_ || tex_w_ != width || tex_h_ != height) {
    if (texture_) glDeleteTextures(1, &texture_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    // Every level declared in the order the bytes come (blue first): a
    // copy into the framebuffer reads the texture as stored, and a swizzle
    // would only swap the channels back for sampling. The driver converts
    // such uploads (about a millisecond a frame here), but the copy then
    // saves several times that against drawing the picture texel by texel.
    const int levels = 1 + static_cast<int>(std::floor(std::log2(std::max(width, height))));
    for (int level = 0; level < levels; ++level) {
      glTexImage2D(GL_TEXTURE_2D, level, GL_RGBA8, std::max(1, static_cast<GLsizei>(width >> level)),
                   std::max(1, static_cast<GLsizei>(height >> level)), 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    }
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, levels - 1);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    GLint reading = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fb_);
    glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, texture_, 0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
    tex_w_ = width;
    tex_h_ = height;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_BGRA,
                  GL_UNSIGNED_BYTE, bgra.data());
  // Only the cover composite's blurred bands read the higher levels, and
  // on a software renderer regenerating them is a large part of a frame's
  // cost: they are made at the first draw that needs them.
  mips_stale_ = true;
  return base::ok_status();
}

void GlRenderer::draw(int fb_w, int fb_h, const FragParams& p, bool picture) {
  glViewport(0, 0, fb_w, fb_h);
  const bool cover = p.mode == 1;
  const bool copy = !cover && tex_w_ == static_cast<std::uint32_t>(fb_w) && tex_h_ == static_cast<std::uint32_t>(fb_h);
  // The plain picture covers every pixel: clearing first would only be
  // overwritten (and costs a pass of its own in software).
  if (!(picture && program_ && texture_ && !cover)) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
  }
  if (!picture || !program_ || !texture_) return;
  if (copy) {
    // One texel per pixel, rows in the framebuffer's order: a copy, which
    // a software renderer does as a plain move of the bytes rather than
    // running a shader over every pixel.
    GLint reading = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &reading);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, read_fb_);
    glBlitFramebuffer(0, 0, fb_w, fb_h, 0, 0, fb_w, fb_h, GL_COLOR_BUFFER_BIT, GL_NEAREST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(reading));
    return;
  }
  const unsigned program = cover ? cover_ : program_;
  glUseProgram(program);
  glActiveTexture(GL_TEXTURE0);
  glBindTexture(GL_TEXTURE_2D, texture_);
  if (cover && mips_stale_) {
    // The bands sample a high level of this very frame.
    glGenerateMipmap(GL_TEXTURE_2D);
    mips_stale_ = false;
  }
  glUniform1i(glGetUniformLocation(program, "tex"), 0);
  if (cover) {
    glUniform1f(loc_out_, p.out_aspect);
    glUniform1f(loc_crop_, p.crop_aspect);
    glUniform1f(loc_src_, p.src_aspect);
    glUniform1f(loc_center_, p.center_x);
    glUniform1f(loc_band_lod_, p.band_lod);
  }
  glBindVertexArray(vao_);
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glBindVertexArray(0);
  glUseProgram(0);
}

void GlRenderer::release() {
  if (texture_) glDeleteTextures(1, &texture_);
  if (vao_) glDeleteVertexArrays(1, &vao_);
  if (program_) glDeleteProgram(program_);
  if (cover_) glDeleteProgram(cover_);
  if (read_fb_) glDeleteFramebuffers(1, &read_fb_);
  texture_ = vao_ = program_ = cover_ = read_fb_ = 0;
  tex_w_ = tex_h_ = 0;
}

}  // namespace tv::player
