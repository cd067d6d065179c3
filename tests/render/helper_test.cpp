// The render helper on its own: the frame protocol as the overlay pass speaks it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <utility>

#include "base/process.h"
#include "render/helper/duplicate_rule.h"
#include "render/helper/pixels.h"
#include "render/helper/step_script.h"
#include "render/overlay_data.h"
#include "render/overlay_page.h"
#include "render_fixture.h"

namespace tv::render {
namespace {

using testing::have_display;

// The rule remembers the last time and key it was asked about, so these calls form one sequence
// and their order matters. The steps 33, 33 and 34 ms are what whole milliseconds make of 30
// frames a second; a step of either size counts as the next frame.
TEST(DuplicateRule, OnlyTheVeryNextFrameWithTheSameKey) {
  helper::DuplicateRule rule;
  EXPECT_FALSE(rule.next_is_duplicate(0, "s0_0"));
  EXPECT_TRUE(rule.next_is_duplicate(33, "s0_0"));
  EXPECT_TRUE(rule.next_is_duplicate(66, "s0_0"));
  // 100 follows 66 by one frame, so the new key alone makes this a fresh frame.
  EXPECT_FALSE(rule.next_is_duplicate(100, "s0_1"));
  // The next chunk of this helper: same key, but frames in between were drawn
  // elsewhere and may differ.
  EXPECT_FALSE(rule.next_is_duplicate(2400, "s0_1"));
  // A frame that was no duplicate still becomes the one to compare with: 2433 is one frame after
  // 2400 and has its key.
  EXPECT_TRUE(rule.next_is_duplicate(2433, "s0_1"));
  EXPECT_FALSE(rule.next_is_duplicate(2433, "s0_1"));  // a repeated time is no next frame
}

// Cairo stores colours already multiplied by alpha, and the division undoes that: red 128 at alpha
// 128 becomes (128 * 255 + 64) / 128 = 255. A pixel of alpha 0 comes out as four zeros, whatever
// colour it carried.
TEST(Pixels, UnpremultipliesIntoRgba) {
  // cairo ARGB32 in native (little-endian) order: B, G, R, A.
  const std::uint8_t src[] = {0,      0, 128, 128, /**/ 255, 255, 255, 255,
                              /**/ 9, 9, 9,   0,   0,        0,   0,   0 /* row padding */};
  // Twelve bytes are three pixels with no padding. The source row is 16 bytes long, so its last
  // four must be skipped, not copied.
  std::uint8_t dst[12] = {};
  helper::premultiplied_argb_to_rgba(src, 3, 1, 16, dst, 3, 1);
  const std::uint8_t want[] = {255, 0, 0, 128, 255, 255, 255, 255, 0, 0, 0, 0};
  EXPECT_EQ(std::memcmp(dst, want, sizeof want), 0);
}

// The table includes levels above their alpha, which correct premultiplied data can't hold; they
// must be capped at 255, not wrap around.
TEST(Pixels, EveryAlphaAndLevelRoundsLikeTheDivision) {
  // One pixel per (alpha, level) pair, the level in all three channels.
  std::vector<std::uint8_t> src, dst(256 * 256 * 4);
  // With alpha outside and level inside, the pair (a, c) lands at pixel a * 256 + c, which the
  // check below relies on.
  for (std::uint32_t a = 0; a < 256; ++a)
    for (std::uint32_t c = 0; c < 256; ++c) {
      const auto v = static_cast<std::uint8_t>(c);
      src.insert(src.end(), {v, v, v, static_cast<std::uint8_t>(a)});
    }
  helper::premultiplied_argb_to_rgba(src.data(), 256 * 256, 1, 256 * 256 * 4, dst.data(), 256 * 256,
                                     1);
  for (std::uint32_t a = 0; a < 256; ++a)
    for (std::uint32_t c = 0; c < 256; ++c) {
      // Adding a / 2 before dividing rounds to the nearest level: alpha 100 and level 33 give
      // (8415 + 50) / 100 = 84. Level 200 at alpha 100 would give 510 and is capped at 255. Alpha
      // 0 is set apart because it can't be divided by.
      const std::uint32_t want = a == 0     ? 0
                                 : a == 255 ? c
                                            : std::min<std::uint32_t>(255, (c * 255 + a / 2) / a);
      const std::uint8_t* px = &dst[(a * 256 + c) * 4];
      // An assertion ends the test at the first wrong pixel instead of reporting up to 65,536 of
      // them. The three channels are equal here, so their order is covered by the test above.
      ASSERT_EQ(px[0], want) << "a=" << a << " c=" << c;
      ASSERT_EQ(px[1], want);
      ASSERT_EQ(px[2], want);
      ASSERT_EQ(px[3], a);
    }
}

TEST(StepScript, KeysAreQuotedSafely) {
  const std::pair<std::string, std::string> cases[] = {
      {"s0_1", "\"s0_1\""},
      {"a\"b\\c", "\"a\\\"b\\\\c\""},
      {"</script>\n", "\"\\u003c/script>\\u000a\""},
      {"x\xe2\x80\xa8y", "\"x\\u2028y\""},
      {"\xc3\xa9", "\"\xc3\xa9\""},
  };
  for (const auto& [key, want] : cases) EXPECT_EQ(helper::js_string_literal(key), want) << key;
  // The search covers the argument list and leaves the rest of the script free to change. A
  // missing second argument must be written as null, as the last check shows.
  const std::string script = helper::step_script({100, 133}, 66, "s1_2");
  EXPECT_NE(script.find("([100,133],66,\"s1_2\")"), std::string::npos) << script;
  EXPECT_NE(helper::step_script({0}, std::nullopt, "").find("([0],null,\"\")"), std::string::npos);
}

// One answer of the helper: a zero marker byte stands alone and leaves `pixels` empty, any other
// is followed by the whole frame.
struct Reply {
  bool full = false;
  std::string pixels;
};

// Starts the helper on `html`, sends the times and reads one reply each.
std::vector<Reply> ask(const std::filesystem::path& html, int w, int h,
                       const std::vector<std::int64_t>& times, bool send_quit, int* exit_code) {
  auto child =
      base::Subprocess::start({.argv = {TV_RENDER_HELPER_PATH, "--html", html.string(), "--width",
                                        std::to_string(w), "--height", std::to_string(h)}});
  EXPECT_TRUE(child.ok());
  if (!child.ok()) return {};
  base::UniqueFd in = child->take_stdin(), out = child->take_stdout();
  std::string requests;
  for (auto t : times) requests += std::to_string(t) + "\n";
  if (send_quit) requests += "quit\n";
  // The requests are written in full before a reply is read, so keep the lists short: a helper
  // blocked on its output would stop reading its input.
  EXPECT_FALSE(in.write_all(requests).has_value());
  // Closing the input is what tells the helper to end when no quit line was sent.
  in.reset();
  std::vector<Reply> replies;
  for (std::size_t i = 0; i < times.size(); ++i) {
    char marker;
    // A helper that stops early gives a shorter list instead of a hang, so callers compare the
    // number of replies with the number of times.
    if (out.read_exact(&marker, 1) != 0) break;
    Reply r;
    r.full = marker != 0;
    if (r.full) {
      r.pixels.resize(static_cast<std::size_t>(w) * h * 4);
      if (out.read_exact(r.pixels.data(), r.pixels.size()) != 0) break;
    }
    replies.push_back(std::move(r));
  }
  *exit_code = child->wait().exit_code.value_or(-1);
  return replies;
}

// Rows are packed at four bytes a pixel: in a frame 32 wide, (10, 0) starts at byte 40 and (0, 10)
// at byte 1280.
std::string rgba_at(const std::string& px, int w, int x, int y) {
  return px.substr((static_cast<std::size_t>(y) * w + x) * 4, 4);
}

TEST(Helper, FramesAreThePagesPixelsAndMarkersFollowTheKey) {
  if (!have_display()) GTEST_SKIP() << "needs a display";
  testsupport::TempDir dir;
  // A half-transparent red box at x = 0 before 500 ms and x = 10 after.
  const auto html = dir.path() / "page.html";
  testsupport::write_text(html,
                          "<!DOCTYPE html><html><head><style>html,body{margin:0;background:"
                          "transparent}#b{position:absolute;top:0;width:10px;height:10px;"
                          "background:rgba(255,0,0,0.5)}</style></head><body><div id=\"b\"></div>"
                          "<script>window.setCurrentMs=function(t){var late=t>=500;"
                          "document.getElementById('b').style.left=(late?10:0)+'px';"
                          "return late?'B':'A';};</script></body></html>");
  // `ask` leaves this at -1 if the helper can't be started and stores -1 if it has no exit code,
  // so 0 proves a normal end.
  int code = -1;
  auto replies = ask(html, 32, 16, {0, 33, 66, 500, 533, 2000}, true, &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(replies.size(), 6u);
  // 33 and 66 repeat key A one frame apart, 500 brings key B, and 533 repeats it. 2000 still has
  // key B but is a jump, so it is sent in full.
  const std::vector<bool> full = {true, false, false, true, false, true};
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(replies[i].full, full[i]) << i;
  // The explicit length is needed because the bytes contain zeros. Half-transparent red reads ff
  // with alpha 80, which shows that the colours are no longer multiplied by alpha.
  const std::string red("\xff\x00\x00\x80", 4), clear(4, '\0');
  // The box covers 0 to 9 both ways: (9, 9) is its last pixel, (10, 0) and (0, 10) lie just
  // outside.
  EXPECT_EQ(rgba_at(replies[0].pixels, 32, 0, 0), red);
  EXPECT_EQ(rgba_at(replies[0].pixels, 32, 9, 9), red);
  EXPECT_EQ(rgba_at(replies[0].pixels, 32, 10, 0), clear);
  EXPECT_EQ(rgba_at(replies[0].pixels, 32, 0, 10), clear);
  EXPECT_EQ(rgba_at(replies[3].pixels, 32, 9, 0), clear);
  EXPECT_EQ(rgba_at(replies[3].pixels, 32, 10, 0), red);
  EXPECT_EQ(replies[5].pixels, replies[3].pixels);
}

TEST(Helper, ChunkJumpsInsideOneBatchAreDrawnAgain) {
  if (!have_display()) GTEST_SKIP() << "needs a display";
  testsupport::TempDir dir;
  // The key never changes, yet a jump to a later chunk must be drawn: the
  // frames in between belonged to other helpers.
  const auto html = dir.path() / "page.html";
  testsupport::write_text(html,
                          "<!DOCTYPE html><html><body style=\"background:transparent\"><script>"
                          "window.setCurrentMs=function(t){return 'same';};</script></body>"
                          "</html>");
  int code = -1;
  // 2400 is a jump and 2466 comes twice, so both the jump and the repeat are drawn; 2500 is again
  // one frame after 2466 and gets a bare marker.
  auto replies = ask(html, 8, 8, {0, 33, 66, 2400, 2433, 2466, 2466, 2500}, true, &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(replies.size(), 8u);
  const std::vector<bool> full = {true, false, false, true, false, false, true, false};
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(replies[i].full, full[i]) << i;
}

TEST(Helper, BadLineEndsWithStatusOneAfterTheFramesBeforeIt) {
  if (!have_display()) GTEST_SKIP() << "needs a display";
  testsupport::TempDir dir;
  const auto html = dir.path() / "page.html";
  testsupport::write_text(html,
                          "<!DOCTYPE html><script>window.setCurrentMs=function(){return "
                          "'k';};</script>");
  auto child = base::Subprocess::start(
      {.argv = {TV_RENDER_HELPER_PATH, "--html", html.string(), "--width", "4", "--height", "4"}});
  ASSERT_TRUE(child.ok());
  base::UniqueFd in = child->take_stdin(), out = child->take_stdout();
  // "soon" is no number. The two frames before it must still be answered, and the 66 behind it
  // must not be.
  ASSERT_FALSE(in.write_all("0\n33\nsoon\n66\n").has_value());
  in.reset();
  // Reading to the end of the output, not a known number of replies, is what would show an answer
  // too many.
  std::string replies;
  char buf[256];
  for (ssize_t n; (n = ::read(out.get(), buf, sizeof buf)) > 0;) replies.append(buf, n);
  // A full frame (marker and 64 bytes), one marker, then nothing more.
  EXPECT_EQ(replies.size(), 1u + 64u + 1u);
  EXPECT_EQ(child->wait().exit_code, std::optional<int>(1));
}

TEST(Helper, EndOfInputEndsWithStatusZero) {
  if (!have_display()) GTEST_SKIP() << "needs a display";
  testsupport::TempDir dir;
  const auto html = dir.path() / "page.html";
  testsupport::write_text(html,
                          "<!DOCTYPE html><script>window.setCurrentMs=function(){return "
                          "'k';};</script>");
  int code = -1;
  // No quit line is sent here: the closed input alone must count as a normal end.
  auto replies = ask(html, 8, 8, {0}, false, &code);
  EXPECT_EQ(replies.size(), 1u);
  EXPECT_EQ(code, 0);
}

TEST(Helper, OverlayPageKeysFollowTheEntrance) {
  if (!have_display()) GTEST_SKIP() << "needs a display";
  testsupport::TempDir dir;
  ClipParameters params = default_clip_params();
  // The format selects the subtitle slot that goes into the record, so the settings below must be
  // made on the horizontal one.
  params.format = ExportFormat::Horizontal;
  params.subtitles.horizontal.line_entrance = "pop";
  params.subtitles.horizontal.style = "bg";
  std::vector<SubtitleLine> lines = {
      {{SubtitleWord{0, 1000, "Hello", false}, SubtitleWord{1000, 2000, "there", false}}}};
  OverlayData data = build_overlay_data(params, lines);
  data.clip_end_ms = 5000;
  const auto html = dir.path() / "overlay.html";
  testsupport::write_text(html, overlay_document(startup_script(serialize_overlay_data(data))));
  // Frames of the first 300 ms animate; then the line is static until the
  // second word lights up; after the line ends (no next line) nothing shows.
  const std::vector<std::int64_t> times = {0, 266, 300, 333, 366, 1000, 1033, 2100, 2133};
  int code = -1;
  auto replies = ask(html, 320, 180, times, true, &code);
  EXPECT_EQ(code, 0);
  ASSERT_EQ(replies.size(), times.size());
  // 300 is one frame after 266, so it is full because its key changed: the entrance has just
  // ended. 333 and 366 keep that key. 1000 and 2100 are jumps and would be drawn whatever their
  // key; 1033 and 2133 show that the picture then stays still.
  const std::vector<bool> full = {true, true, true, false, false, true, false, true, false};
  for (std::size_t i = 0; i < full.size(); ++i) EXPECT_EQ(replies[i].full, full[i]) << times[i];
  // Counts pixels with any alpha at all, faint ones included, by looking at each fourth byte.
  auto opaque = [](const std::string& px) {
    std::size_t n = 0;
    for (std::size_t i = 3; i < px.size(); i += 4) n += px[i] != 0;
    return n;
  };
  EXPECT_GT(opaque(replies[2].pixels), 100u);  // the chip is drawn
  EXPECT_EQ(opaque(replies[7].pixels), 0u);    // and gone after the line
}

}  // namespace
}  // namespace tv::render
