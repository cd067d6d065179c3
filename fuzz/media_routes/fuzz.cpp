// The page's media routes, asked for any path with any Range header. The
// first byte picks the route (and, with its high bit, starts the path with a
// file the route really has, so that ranges and suffixes get exercised);
// then comes the path, a line feed and the Range header (absent without the
// line feed).
//
// Whatever is asked: a reply is 200, 206 or an empty 404; its body is as long
// as Content-Length says; a partial reply holds exactly the bytes its
// Content-Range names; the image, audio and clip-cover routes only ever
// send a file from inside their own folder, and the pasted route only the
// picture held under the id asked for.

#include <array>
#include <charconv>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>

#include "base/encoding.h"
#include "base/fs.h"
#include "fuzz/support/fuzz_support.h"
#include "fuzz/support/temp_home.h"
#include "media/analysis/scene_files.h"
#include "media/assets/media_routes.h"
#include "media/assets/pasted_pictures.h"
#include "media/covers.h"
#include "media/library/folders.h"

namespace {

namespace fs = std::filesystem;
using tv::fuzz::require;

constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";
const std::string kSecret = "not for the page";

void put(const fs::path& file, std::string_view bytes) {
  require(base::atomic_write_mkdirs(file, bytes).ok(), "the fixture is written");
}

struct Library {
  tv::fuzz::TempHome home;
  fs::path video;
  std::string video_bytes;
  // What the folder-bound routes may send.
  std::set<std::string> inside = {"image", "audio", "clip cover"};

  Library() {
    video = *tv::original_videos_dir() / kVideo / (std::string(kVideo) + ".mp4");
    for (int i = 0; i < 997; ++i) video_bytes += static_cast<char>(i * 7 % 251);
    put(video, video_bytes);
    // Covers are sent only when they hold a picture of their kind.
    put(tv::video_cover_path(video), std::string("RIFF\x04\0\0\0WEBPVP8 cover", 20));
    put(tv::scene_thumb_path(video, 0), "thumb");
    put(*tv::clip_dir_path(kVideo, kClip) / "cover.webp", "clip cover");
    put(*tv::images_dir() / "a.png", "image");
    put(*tv::audios_dir() / "b.mp3", "audio");
    // Where a path that climbs out of a folder would land.
    for (const fs::path& dir : {home.path(), tv::images_dir()->parent_path()})
      for (const char* name : {"secret.png", "secret.mp3", "cover.webp"}) put(dir / name, kSecret);
  }
};

struct Route {
  const char* name;
  tv::MediaHandler handle;
  bool folder_bound;  // sends only files inside the route's own folder
};

std::string body_of(const tv::MediaResponse& r) {
  std::string body;
  if (!r.body) return body;
  char buf[4096];
  while (body.size() <= r.length) {
    const std::size_t n = r.body(buf, sizeof buf);
    if (n == 0) break;
    body.append(buf, n);
  }
  return body;
}

std::uint64_t number(std::string_view text) {
  std::uint64_t v = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  require(ec == std::errc() && end == text.data() + text.size(), "a number in Content-Range");
  return v;
}

// The partial reply holds exactly the bytes "bytes F-L/S" names.
void check_partial(const tv::MediaResponse& r, const std::string& body, const std::string& file) {
  const std::string* range = r.header("Content-Range");
  require(range != nullptr, "a 206 has Content-Range");
  std::string_view text = *range;
  require(text.starts_with("bytes "), "Content-Range in bytes");
  text.remove_prefix(6);
  const auto dash = text.find('-'), slash = text.find('/');
  require(dash != text.npos && slash != text.npos && dash < slash, "Content-Range F-L/S");
  const std::uint64_t first = number(text.substr(0, dash));
  const std::uint64_t last = number(text.substr(dash + 1, slash - dash - 1));
  const std::uint64_t size = number(text.substr(slash + 1));
  require(first <= last && last < size && size == file.size(), "the range lies in the file");
  require(body == file.substr(first, last - first + 1), "the body is the range's bytes");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static Library library_on_disk;
  Library* library = &library_on_disk;
  // A pasted picture held for the whole run, with the video's bytes so that
  // its ranges are checked the same way.
  static const auto pasted =
      tv::PastedPicture::hold(std::make_shared<const std::string>(library->video_bytes), "png");
  static const std::array<Route, 7> kRoutes = {{
      {"videos", tv::serve_video_file, false},
      {"thumbs", tv::serve_scene_thumb, false},
      {"covers", tv::serve_video_cover, false},
      {"clip-covers", tv::serve_clip_cover, true},
      {"images", tv::serve_image_file, true},
      {"audios", tv::serve_audio_file, true},
      {"pasted", tv::serve_pasted_picture, false},
  }};
  tv::fuzz::Input in(data, size);
  const auto pick = in.take_u64(1);
  const Route& route = kRoutes[(pick & 0x7f) % kRoutes.size()];
  const bool known_file = (pick & 0x80) != 0;

  std::string_view rest = in.rest();
  tv::MediaRequest request;
  const auto newline = rest.find('\n');
  std::string_view path = rest.substr(0, newline);
  if (newline != rest.npos) request.range = std::string(rest.substr(newline + 1));

  const std::string video = base::percent_encode(library->video.string());
  std::string prefix;
  if (known_file) {
    prefix = "/" + std::string(route.name) + "/";
    if (route.name == std::string_view("videos") || route.name == std::string_view("covers"))
      prefix += video;
    else if (route.name == std::string_view("thumbs"))
      prefix += video + "/";
    else if (route.name == std::string_view("clip-covers"))
      prefix += std::string(kVideo) + "/" + kClip;
    else if (route.name == std::string_view("pasted"))
      prefix = pasted->address();
  }
  request.path = prefix + std::string(path);

  const tv::MediaResponse r = route.handle(request);
  require(r.status == 200 || r.status == 206 || r.status == 404, "a known status");
  if (r.status == 404) {
    require(r.headers.empty() && !r.body && r.length == 0, "a 404 is empty");
    return 0;
  }
  const std::string* length = r.header("Content-Length");
  require(length != nullptr && *length == std::to_string(r.length), "Content-Length is the body's");
  const std::string body = body_of(r);
  require(body.size() == r.length, "the body is as long as announced");
  require(body != kSecret, "nothing from outside the library");
  if (route.folder_bound) require(library->inside.count(body) == 1, "only the folder's own files");
  if (r.status == 206) check_partial(r, body, library->video_bytes);
  if (r.status == 200 && route.name == std::string_view("videos") && known_file &&
      request.path == "/videos/" + video)
    require(body == library->video_bytes, "the whole video");
  if (route.name == std::string_view("pasted"))
    require(request.path == pasted->address() && (r.status == 206 || body == library->video_bytes),
            "only the held picture, whole or in part");
  return 0;
}
