/*
 * Calls the media route handlers directly with a path and an optional range, then checks status,
 * headers and body. A handler turns the percent-encoded rest of the path into a file, a kept remux
 * or a held picture, and answers 200, 206 or 404. Library and clip routes depend on the current
 * workspace, which the fixture sets. Video, cover and thumbnail routes take the video's full path
 * instead, and pasted pictures are found by an id that lives as long as its holder.
 */
#include "media/assets/media_routes.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "app/workspaces.h"
#include "base/encoding.h"
#include "media/analysis/scene_files.h"
#include "media/assets/pasted_pictures.h"
#include "media/assets/route_common.h"
#include "media/covers.h"
#include "media/media_fixtures.h"
#include "support/testsupport.h"

namespace tv {
namespace {

namespace fs = std::filesystem;
using testsupport::write_text;

// The length 16 is given because the text contains zero bytes; without it the string would end
// after the fifth character.
const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16);

// A body is a function that fills the buffer and returns the byte count, with 0 for the end. The
// odd buffer size makes a 1000-byte body take at least four reads, as three give only 999, so
// joins between pieces are tested too. A response without a body reads as empty.
std::string body_of(const MediaResponse& r) {
  std::string out;
  if (!r.body) return out;
  char buf[333];
  while (std::size_t n = r.body(buf, sizeof buf)) out.append(buf, n);
  return out;
}

std::string header(const MediaResponse& r, const char* name) {
  const std::string* v = r.header(name);
  return v ? *v : "<none>";
}

MediaRequest get(const std::string& path, std::optional<std::string> range = std::nullopt) {
  return MediaRequest{path, std::move(range)};
}

std::string enc(const fs::path& p) {
  return base::percent_encode(p.string());
}

// The accepted form is lower-case "bytes=", a start, a dash and an optional end, where a number
// may carry a plus sign. A missing start, a list, a leading space or other case gives no range,
// and the video route then sends the whole file.
TEST(RouteRange, OnlyTheSimpleFormIsARange) {
  // The largest 64-bit number still parses as a start. One more, 18446744073709551616, is refused
  // at either end instead of wrapping round to 0.
  constexpr auto kMax = UINT64_MAX;
  struct Case {
    const char* header;
    std::optional<RouteRange> range;
  } cases[] = {
      {"bytes=500-", RouteRange{500, std::nullopt}},
      {"bytes=0-99999", RouteRange{0, 99999}},
      {"bytes=+5-", RouteRange{5, std::nullopt}},
      {"bytes=1-+2", RouteRange{1, 2}},
      {"bytes=18446744073709551615-", RouteRange{kMax, std::nullopt}},
      {"bytes=18446744073709551616-", std::nullopt},
      {"bytes=0-18446744073709551616", std::nullopt},
      {"bytes=-500", std::nullopt},
      {"bytes=0-1,5-6", std::nullopt},
      {"Bytes=0-1", std::nullopt},
      {" bytes=0-1", std::nullopt},
      {"bytes=+-1", std::nullopt},
      {"bytes=a-", std::nullopt},
      {"bytes=", std::nullopt},
      {"bytes", std::nullopt},
      {"bytes=5", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_route_range(c.header), c.range) << c.header;
}

class MediaRoutesTest : public ::testing::Test {
 protected:
  // home_ is a member, so the temporary home exists before SetUp chooses the workspace.
  void SetUp() override { ASSERT_TRUE(set_current_workspace(kWs).ok()); }
  // The result is used unchecked because a failed ASSERT in SetUp keeps the test body from
  // running.
  fs::path ws() const { return *workspace_dir(); }
  // 1000 bytes, byte k being k % 251.
  static std::string thousand() {
    // Neighbouring bytes differ and the pattern repeats only every 251 bytes, so a slice cut at a
    // slightly wrong offset shows. Byte 500, for example, is 500 - 251 = 249.
    std::string s(1000, '\0');
    for (int k = 0; k < 1000; ++k) s[k] = static_cast<char>(k % 251);
    return s;
  }

  static constexpr const char* kWs = "aaaaaaaa-1111-4111-8111-111111111111";
  testsupport::TempHome home_;
};

TEST_F(MediaRoutesTest, VideosAnswerRangesWithPartsOfTheFile) {
  const fs::path video = home_.path() / "v/clip.mp4";
  const std::string bytes = thousand();
  write_text(video, bytes);
  // An end past the file is cut to the last byte, so 0-99999 gives 0-999. A start past the file
  // moves to the last byte, so 5000- gives 999-999 with length 1 and status 206, not an error. A
  // reversed range, a list or a stray control character is ignored and the whole file comes with
  // 200.
  struct Case {
    std::optional<std::string> range;
    int status;
    std::string length, content_range;
    // Offset in the file where the expected body starts; the expected length header gives how many
    // bytes to compare.
    std::uint64_t first;
  } cases[] = {
      {"bytes=500-", 206, "500", "bytes 500-999/1000", 500},
      {"bytes=0-99999", 206, "1000", "bytes 0-999/1000", 0},
      {"bytes=5000-", 206, "1", "bytes 999-999/1000", 999},
      {"bytes=10-19", 206, "10", "bytes 10-19/1000", 10},
      {"bytes=100-50", 200, "1000", "<none>", 0},
      {"bytes=-500", 200, "1000", "<none>", 0},
      {"bytes=0-1,5-6", 200, "1000", "<none>", 0},
      {std::string("bytes=0-1\x01", 10), 200, "1000", "<none>", 0},
      {std::nullopt, 200, "1000", "<none>", 0},
  };
  testsupport::DiagCapture diag;
  for (const auto& c : cases) {
    const std::string label = c.range.value_or("no range");
    auto r = serve_video_file(get("/videos/" + enc(video), c.range));
    EXPECT_EQ(r.status, c.status) << label;
    EXPECT_EQ(header(r, "Content-Type"), "video/mp4") << label;
    EXPECT_EQ(header(r, "Accept-Ranges"), "bytes") << label;
    EXPECT_EQ(header(r, "Content-Length"), c.length) << label;
    EXPECT_EQ(header(r, "Content-Range"), c.content_range) << label;
    EXPECT_EQ(header(r, "Cache-Control"), "<none>") << label;
    EXPECT_EQ(body_of(r), bytes.substr(c.first, std::stoul(c.length))) << label;
  }
  // The text stops after "in " because the time that follows changes from run to run.
  EXPECT_TRUE(diag.contains("[videos] bytes=500- len=500 in "));
  EXPECT_TRUE(diag.contains("[videos] full total=1000 in "));
}

TEST_F(MediaRoutesTest, VideosServeOnlyVideoFiles) {
  const fs::path dir = home_.path() / "v";
  write_text(dir / "clip.MOV", "mov");
  write_text(dir / "a.webm", "webm");
  write_text(dir / "notes.txt", "secret");
  write_text(dir / "noext", "secret");
  write_text(dir / "empty.mp4", "");
  fs::create_directories(dir / "folder.mp4");
  // Opening a pipe for reading normally waits for a writer, so a route that opened it before
  // checking the file type would hang this test.
  ASSERT_EQ(::mkfifo((dir / "pipe.mp4").c_str(), 0600), 0);
  EXPECT_EQ(header(serve_video_file(get("/videos/" + enc(dir / "clip.MOV"))), "Content-Type"),
            "video/quicktime");
  EXPECT_EQ(header(serve_video_file(get("/videos/" + enc(dir / "a.webm"))), "Content-Type"),
            "video/webm");
  // Every leading "/videos/" goes; what follows is the path.
  EXPECT_EQ(serve_video_file(get("/videos//videos/" + enc(dir / "a.webm"))).status, 200);
  // Once the first "/videos/" is gone the rest starts with "videos/", without a slash, so it is
  // not stripped again and names no existing file.
  EXPECT_EQ(serve_video_file(get("/videos/videos/" + enc(dir / "a.webm"))).status, 404);

  // The "%00.mp4" entry decodes to a name with a zero byte inside: its ending looks like a video,
  // but a C file call would stop at notes.txt. "%FF%FE" is not valid UTF-8, and the empty entry
  // names no file at all.
  const std::vector<std::string> refused = {
      enc(dir / "notes.txt"),  enc(dir / "noext"),         enc(dir / "empty.mp4"),
      enc(dir / "folder.mp4"), enc(dir / "pipe.mp4"),      enc(dir / "missing.mp4"),
      enc(dir / "notes.txt") + "%00.mp4", "%FF%FE.mp4", ""};
  for (const std::string& rest : refused) {
    using Route = std::pair<std::string, MediaHandler>;
    // Both routes must refuse the same list with a bare 404, so a text file that exists cannot be
    // told from a missing one.
    for (const auto& [route, serve] : {Route{"/videos/", serve_video_file},
                                       Route{"/videos-fmp4/", serve_video_fmp4}}) {
      auto r = serve(get(route + rest));
      EXPECT_EQ(r.status, 404) << route << rest;
      EXPECT_TRUE(r.headers.empty()) << route << rest;
      EXPECT_FALSE(r.body) << route << rest;
    }
  }
}

TEST_F(MediaRoutesTest, TheFmp4RemuxRunsOncePerPath) {
  testsupport::FakeTools tools;
  // The script passes its arguments on to the real ffmpeg, so the output is genuine while the
  // number of runs can still be counted.
  tools.add_script("ffmpeg", "exec '" + media_fixtures::real_ffmpeg() + "' \"$@\"");
  media_fixtures::ScopedEnv env("TESSARVOLDE_FFMPEG", tools.path_of("ffmpeg").string());
  const fs::path video = media_fixtures::copy("v3.mp4", home_.path() / "v/fmp4-once.mp4");
  testsupport::DiagCapture diag;
  auto first = serve_video_fmp4(get("/videos-fmp4/" + enc(video)));
  ASSERT_EQ(first.status, 200);
  EXPECT_EQ(header(first, "Content-Type"), "video/mp4");
  const std::string remux = body_of(first);
  // An MP4 file starts with a four-byte box size followed by the box type, and the first box is
  // expected to be ftyp.
  EXPECT_EQ(remux.substr(4, 4), "ftyp");
  EXPECT_EQ(header(first, "Content-Length"), std::to_string(remux.size()));
  EXPECT_TRUE(diag.contains("[fmp4] remuxed " + video.string() + " \u2192 " +
                            std::to_string(remux.size()) + " bytes in "));

  // The file is no longer a video, so the second request can succeed only from the remux kept for
  // this path. A change on disk does not renew it.
  write_text(video, "changed on disk");
  auto second = serve_video_fmp4(get("/videos-fmp4/" + enc(video), "bytes=8-15"));
  EXPECT_EQ(second.status, 206);
  EXPECT_EQ(header(second, "Content-Range"),
            "bytes 8-15/" + std::to_string(remux.size()));
  EXPECT_EQ(body_of(second), remux.substr(8, 8));
  EXPECT_EQ(tools.calls("ffmpeg").size(), 1u);

  // A failed remux is not kept: the next request tries again.
  const fs::path broken = home_.path() / "v/broken.mp4";
  write_text(broken, "not a video");
  EXPECT_EQ(serve_video_fmp4(get("/videos-fmp4/" + enc(broken))).status, 404);
  EXPECT_EQ(serve_video_fmp4(get("/videos-fmp4/" + enc(broken))).status, 404);
  // One run for the good video and one for each of the two failed requests.
  EXPECT_EQ(tools.calls("ffmpeg").size(), 3u);
  EXPECT_TRUE(diag.contains("[fmp4] ffmpeg failed for " + broken.string() + ": "));
}

TEST_F(MediaRoutesTest, CoversAndSceneThumbnails) {
  const fs::path video = home_.path() / "v/abc.mp4";
  write_text(video, "video");
  testsupport::DiagCapture diag;
  // The query after the path is dropped before the lookup, as the logged name shows.
  EXPECT_EQ(serve_video_cover(get("/covers/" + enc(video) + "?v=12")).status, 404);
  EXPECT_TRUE(diag.contains("[covers] 404: no cover on disk for " + video.string()));

  // Three leading bytes plus the four letters make the length of 7 expected below. This cover is
  // found by its name beside the video.
  write_text(home_.path() / "v/abc-cover.jpg", "\xFF\xD8\xFFjpeg");
  auto jpg = serve_video_cover(get("/covers/" + enc(video)));
  EXPECT_EQ(jpg.status, 200);
  EXPECT_EQ(jpg.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "image/jpeg"},
                             {"Content-Length", "7"},
                             {"Cache-Control", "max-age=86400"}}));
  // The JPEG is still there, so this also shows that the file at video_cover_path wins over it.
  write_text(video_cover_path(video), kWebp);
  auto webp = serve_video_cover(get("/covers/" + enc(video)));
  EXPECT_EQ(header(webp, "Content-Type"), "image/webp");
  EXPECT_EQ(body_of(webp), kWebp);

  write_text(scene_thumb_path(video, 3), "thumb three");
  // All four spellings lead to scene 3: the ending may be absent or repeated, and the number may
  // have a plus sign.
  for (const char* last : {"3.webp", "3", "3.webp.webp", "+3.webp"}) {
    auto r = serve_scene_thumb(get("/thumbs/" + enc(video) + "/" + last));
    EXPECT_EQ(r.status, 200) << last;
    EXPECT_EQ(body_of(r), "thumb three") << last;
    EXPECT_EQ(header(r, "Cache-Control"), "max-age=86400");
  }
  // These fail for different reasons: no number, a scene without a thumbnail, no video path before
  // the number, a path that is not UTF-8, and a number too large for 64 bits.
  for (const std::string& bad : std::vector<std::string>{"/thumbs/" + enc(video) + "/x.webp", "/thumbs/" + enc(video) + "/.webp",
                          "/thumbs/" + enc(video) + "/4.webp", "/thumbs/3.webp",
                          "/thumbs/%FF/3.webp", "/thumbs/" + enc(video) + "/99999999999999999999.webp"})
    EXPECT_EQ(serve_scene_thumb(get(bad)).status, 404) << bad;
}

TEST_F(MediaRoutesTest, ClipCoversTakeTwoIdsAndCreateNothing) {
  const std::string v = "11111111-1111-4111-8111-111111111111";
  const std::string c = "22222222-2222-4222-8222-222222222222";
  write_text(ws() / "clips" / v / c / "cover.jpg", "\xFF\xD8\xFF");
  auto r = serve_clip_cover(get("/clip-covers/" + v + "/" + c));
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(header(r, "Content-Type"), "image/jpeg");
  EXPECT_EQ(header(r, "Cache-Control"), "max-age=60");

  // A format's own cover when the export left one, else the clip's.
  EXPECT_EQ(header(serve_clip_cover(get("/clip-covers/" + v + "/" + c + "/9x16")), "Content-Type"), "image/jpeg");
  // From here 9x16 has its own file, while 1x1 has none and still gets cover.jpg.
  write_text(ws() / "clips" / v / c / "cover-9x16.webp", "RIFF");
  EXPECT_EQ(header(serve_clip_cover(get("/clip-covers/" + v + "/" + c + "/9x16")), "Content-Type"), "image/webp");
  EXPECT_EQ(header(serve_clip_cover(get("/clip-covers/" + v + "/" + c + "/1x1")), "Content-Type"), "image/jpeg");

  const std::string other = "33333333-3333-4333-8333-333333333333";
  // A known format is the only third part allowed, and nothing may follow it. Dots, "new" or a
  // format in the place of an id are refused, and so is a well-formed id that has no cover.
  for (const std::string& bad : std::vector<std::string>{"/clip-covers/" + v, "/clip-covers/" + v + "/" + c + "/x",
                          "/clip-covers/" + v + "/" + c + "/9x16/x", "/clip-covers/" + v + "/9x16",
                          "/clip-covers/" + v + "/" + other, "/clip-covers/../" + c,
                          "/clip-covers/" + v + "/..", "/clip-covers/" + other + "/new"})
    EXPECT_EQ(serve_clip_cover(get(bad)).status, 404) << bad;
  // These ids were asked for above, so a lookup that made its folders on the way would have left
  // them here.
  EXPECT_FALSE(fs::exists(ws() / "clips" / v / other));
  EXPECT_FALSE(fs::exists(ws() / "clips" / other));
}

TEST_F(MediaRoutesTest, LibraryFilesStayInsideTheirFolder) {
  write_text(ws() / "images/a.png", "png");
  write_text(ws() / "images/b.HEIC", "heic");
  write_text(ws() / "images/noext", "x");
  write_text(ws() / "audios/song.opus", "opus");
  // This file lies one level above images, where "..%2Fsecret.png" would lead if the decoded slash
  // were followed.
  write_text(ws() / "secret.png", "secret");
  fs::create_directories(ws() / "images/dir.png");

  auto png = serve_image_file(get("/images/a.png"));
  // The whole list is compared, so an extra header or a changed order fails too; images do not
  // announce ranges.
  EXPECT_EQ(png.headers, (std::vector<std::pair<std::string, std::string>>{
                             {"Content-Type", "image/png"},
                             {"Content-Length", "3"},
                             {"Cache-Control", "max-age=86400"}}));
  EXPECT_EQ(header(serve_image_file(get("/images/b.HEIC")), "Content-Type"), "image/heic");
  // A name without an extension is still served, with JPEG as the default type.
  EXPECT_EQ(header(serve_image_file(get("/images/noext")), "Content-Type"), "image/jpeg");
  for (const char* bad : {"/images/..%2Fsecret.png", "/images/a%2Fb.png", "/images/dir.png",
                          "/images/", "/images/a.png%00", "/images/%FF.png", "/images/..",
                          "/images/missing.png"})
    EXPECT_EQ(serve_image_file(get(bad)).status, 404) << bad;

  // Ranges are announced but the whole file comes, with 200.
  auto song = serve_audio_file(get("/audios/song.opus", "bytes=1-2"));
  EXPECT_EQ(song.status, 200);
  EXPECT_EQ(song.headers, (std::vector<std::pair<std::string, std::string>>{
                              {"Content-Type", "audio/ogg"},
                              {"Content-Length", "4"},
                              {"Accept-Ranges", "bytes"},
                              {"Cache-Control", "max-age=86400"}}));
  EXPECT_EQ(body_of(song), "opus");
  EXPECT_EQ(serve_audio_file(get("/audios/..%2F..%2Fsecret.png")).status, 404);
}

// Without the fixture no workspace is chosen, so even well-formed names and ids have no folder to
// be looked up in.
TEST(MediaRoutesSignedOut, LibraryRoutesAnswer404) {
  testsupport::TempHome home;
  EXPECT_EQ(serve_image_file(get("/images/a.png")).status, 404);
  EXPECT_EQ(serve_audio_file(get("/audios/a.mp3")).status, 404);
  EXPECT_EQ(serve_clip_cover(get("/clip-covers/11111111-1111-4111-8111-111111111111/"
                                 "22222222-2222-4222-8222-222222222222"))
                .status,
            404);
  std::vector<std::string> names;
  for (auto& [name, handler] : media_routes()) names.push_back(name);
  // This pins both the names and their order, so adding a route means extending this list.
  EXPECT_EQ(names, (std::vector<std::string>{"videos", "videos-fmp4", "thumbs", "covers",
                                             "clip-covers", "images", "audios", "pasted"}));
}

TEST(PastedPictureRoute, ServesHeldBytesWithRangesAndOnlyWhileHeld) {
  // The returned holder keeps the picture reachable; the address works until held is reset below.
  auto held = PastedPicture::hold(std::make_shared<const std::string>("0123456789"), "png");
  ASSERT_TRUE(held->address().starts_with("/pasted/"));
  struct Case {
    const char* range;
    int status;
    std::string body;
    std::string content_range;
  };
  // The picture has ten bytes, so an open range from 7 runs to byte 9 and gives three. The form
  // "bytes=-3" is not read as the last three bytes; the whole picture comes.
  for (const Case& c : {Case{nullptr, 200, "0123456789", "<none>"}, Case{"bytes=2-4", 206, "234", "bytes 2-4/10"},
                        Case{"bytes=7-", 206, "789", "bytes 7-9/10"}, Case{"bytes=-3", 200, "0123456789", "<none>"}}) {
    SCOPED_TRACE(c.range ? c.range : "whole");
    const MediaResponse r =
        serve_pasted_picture(get(held->address(), c.range ? std::optional<std::string>(c.range) : std::nullopt));
    EXPECT_EQ(r.status, c.status);
    EXPECT_EQ(body_of(r), c.body);
    EXPECT_EQ(header(r, "Content-Type"), "image/png");
    EXPECT_EQ(header(r, "Content-Range"), c.content_range);
  }
  // Only an id a holder keeps: nothing the page writes reaches a file.
  for (const char* path : {"/pasted/", "/pasted/..%2F..%2Fetc%2Fpasswd", "/pasted/%2Fetc%2Fpasswd",
                           "/pasted/11111111-1111-4111-8111-111111111111", "/images/x"})
    EXPECT_EQ(serve_pasted_picture(get(path)).status, 404) << path;

  // A reply begun before the paste goes still reads its bytes; after, 404.
  const std::string address = held->address();
  // The response is made before the reset but read after it, so it has to keep the bytes alive by
  // itself.
  const MediaResponse started = serve_pasted_picture(get(address));
  held.reset();
  EXPECT_EQ(body_of(started), "0123456789");
  EXPECT_EQ(serve_pasted_picture(get(address)).status, 404);
}

}  // namespace
}  // namespace tv
