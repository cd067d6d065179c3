#include "native_player/gtk/gl_renderer.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "native_player/present/frame_view.h"

namespace tv::player {

namespace {

// One oversized triangle covering the clip square; uv flips vertically so
// the texture's top row is drawn at the top.
constexpr const char* kVertex = R"(#version 330 core
out vec2 uv;
void main() {
  vec2 p = vec2(gl_VertexID == 1 ? 3.0 : -1.0, gl_VertexID == 2 ? 3.0 : -1.0);
  uv = vec2((p.x + 1.0) / 2.0, 1.0 - (p.y + 1.0) / 2.0);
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

// Plain display of a picture exactly the drawable's size: one texel per
// pixel, fetched without filtering. Bilinear sampling at texel centres gives
// the same pixels, but a software renderer pays for the filter on each one.
constexpr const char* kFragmentCopy = R"(#version 330 core
out vec4 color;
uniform sampler2D tex;
uniform int texH;
void main() {
  color = vec4(texelFetch(tex, ivec2(int(gl_FragCoord.x), int(float(texH) - gl_FragCoord.y)), 0).rgb, 1.0);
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
  auto copy = link(kFragmentCopy);
  if (!copy) {
    glDeleteProgram(*plain);
    glDeleteProgram(*cover);
    return copy.error();
  }
  program_ = *plain;
  cover_ = *cover;
  copy_ = *copy;
  loc_tex_h_ = glGetUniformLocation(copy_, "texH");
  loc_out_ = glGetUniformLocation(cover_, "outAspect");
  loc_crop_ = glGetUniformLocation(cover_, "cropAspect");
  loc_src_ = glGetUniformLocation(cover_, "srcAspect");
  loc_center_ = glGetUniformLocation(cover_, "centerX");
  loc_band_lod_ = glGetUniformLocation(cover_, "bandLod");
  glGenVertexArrays(1, &vao_);
  return base::ok_status();
}

base::Status GlRenderer::upload(std::span<const std::uint8_t> bgra, std::uint32_t width, std::uint32_t height) {
  if (auto st = check_upload_size(bgra.size(), width, height); !st) return st;
  if (width == 0 || height == 0) return base::Error("upload_bgra: empty picture");
  if (!texture_ || tex_w_ != width || tex_h_ != height) {
    if (texture_) glDeleteTextures(1, &texture_);
    glGenTextures(1, &texture_);
    glBindTexture(GL_TEXTURE_2D, texture_);
    const int levels = 1 + static_cast<int>(std::floor(std::log2(std::max(width, height))));
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_RGBA8, static_cast<GLsizei>(width), static_cast<GLsizei>(height));
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    // The bytes go in as they are (no per-pixel conversion on upload, which
    // a software renderer pays dearly for) and are read back swapped.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_R, GL_BLUE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_SWIZZLE_B, GL_RED);
    tex_w_ = width;
    tex_h_ = height;
  }
  glBindTexture(GL_TEXTURE_2D, texture_);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, static_cast<GLsizei>(width), static_cast<GLsizei>(height), GL_RGBA,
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
  const unsigned program = cover ? cover_ : copy ? copy_ : program_;
  glUseProgram(program);
  if (copy) glUniform1i(loc_tex_h_, static_cast<GLint>(tex_h_));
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
  if (copy_) glDeleteProgram(copy_);
  texture_ = vao_ = program_ = cover_ = copy_ = 0;
  tex_w_ = tex_h_ = 0;
}

}  // namespace tv::player
