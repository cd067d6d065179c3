// "/thumbs/", "/covers/", "/clip-covers/", "/images/" and "/audios/": whole
// files marked cacheable, found only where the workspace keeps them.

#include "base/encoding.h"
#include "base/log.h"
#include "media/analysis/scene_files.h"
#include "media/assets/media_routes.h"
#include "media/assets/pasted_pictures.h"
#include "media/assets/route_common.h"
#include "media/covers.h"
#include "media/library/folders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// One day in seconds (24 * 60 * 60). Clip covers are sent with 60 seconds instead.
constexpr const char* kDay = "max-age=86400";

// Takes the extension as lower_extension gives it: lower-cased and without the dot. An unknown or
// empty one ends at audio/mpeg, so the route does not turn a file down for its extension.
std::string audio_content_type(const std::string& ext) {
  if (ext == "mp3") return "audio/mpeg";
  if (ext == "wav") return "audio/wav";
  if (ext == "m4a" || ext == "aac") return "audio/mp4";
  if (ext == "ogg" || ext == "oga" || ext == "opus") return "audio/ogg";
  if (ext == "aif" || ext == "aiff") return "audio/aiff";
  if (ext == "flac") return "audio/flac";
  if (ext == "wma") return "audio/x-ms-wma";
  return "audio/mpeg";
}

// The covers' own rule: the extension exactly "jpg" is a JPEG, all else WebP.
std::string cover_content_type(const fs::path& cover) {
  const std::string name = cover.filename().string();
  const auto dot = name.rfind('.');
  // The comparison is case-sensitive and a leading dot does not count: "a.jpg" is a JPEG, while
  // "a.JPG" and ".jpg" are sent as WebP.
  const bool jpg = dot != std::string::npos && dot != 0 && name.substr(dot + 1) == "jpg";
  return jpg ? "image/jpeg" : "image/webp";
}

// One file name inside a library folder: no way out of it.
std::optional<fs::path> library_file(const MediaRequest& request, std::string_view route,
                                     base::Result<fs::path> (*folder)()) {
  auto name = decode_route_path(route_rest(request.path, route));
  // The tests run on the decoded name, so "%2F" and "%2E%2E" are caught like a plain "/" and "..".
  // Refusing "/" also protects the join below, where an absolute right-hand path would replace the
  // folder. ".." is refused anywhere in the name, so "a..b.mp3" is not served either.
  if (!name || name->empty() || name->find("..") != std::string::npos ||
      name->find('/') != std::string::npos)
    return std::nullopt;
  // The folder is asked for only once the name has passed.
  auto dir = folder();
  if (!dir.ok()) return std::nullopt;
  return *dir / *name;
}

}  // namespace

MediaResponse serve_scene_thumb(const MediaRequest& request) {
  const std::string rest = route_rest(request.path, "thumbs");
  // The split comes before decoding and at the last slash, so slashes in the video's own path stay
  // with it, encoded or not: "a%2Fb.mp4/3.webp" gives the video "a/b.mp4" and the number 3.
  const auto slash = rest.rfind('/');
  if (slash == std::string::npos) return not_found();
  auto video = decode_route_path(std::string_view(rest).substr(0, slash));
  if (!video) return not_found();
  std::string_view number = std::string_view(rest).substr(slash + 1);
  constexpr std::string_view kWebp = ".webp";
  // Every trailing ".webp" is removed, and none is required: "3", "3.webp" and "3.webp.webp" all
  // name thumb 3. A rest of just ".webp" leaves an empty number, which the parser refuses.
  while (number.size() >= kWebp.size() && number.substr(number.size() - kWebp.size()) == kWebp)
    number.remove_suffix(kWebp.size());
  auto index = parse_route_number(number);
  if (!index) return not_found();
  auto file = OpenFile::open(scene_thumb_path(*video, *index));
  if (!file) return not_found();
  return whole_file(*file, "image/webp", {{"Cache-Control", kDay}});
}

MediaResponse serve_video_cover(const MediaRequest& request) {
  auto video = decode_route_path(route_rest(request.path, "covers"));
  if (!video) return not_found();
  auto cover = cover_existing_for(*video);
  if (!cover) {
    base::diag("covers", "404: no cover on disk for {}", *video);
    return not_found();
  }
  std::string error;
  // The page gets the same 404 whether the cover is missing or cannot be opened; only the log
  // tells the two apart.
  auto file = OpenFile::open(*cover, &error);
  if (!file) {
    base::diag("covers", "404: read err for {}: {}", cover->string(), error);
    return not_found();
  }
  return whole_file(*file, cover_content_type(*cover), {{"Cache-Control", kDay}});
}

MediaResponse serve_clip_cover(const MediaRequest& request) {
  std::string rest = route_rest(request.path, "clip-covers");
  // "<video>/<clip>/<format key>": the export's own first frame when there is
  // one (a 9:16 post previews as 9:16), else the clip's cover.
  std::string format;
  // Two different slash positions mean there is a third segment. "v/c/9x16" gives the format
  // "9x16" and leaves "v/c"; "v/c" has a single slash and is left as it is, with an empty format.
  if (const auto last = rest.rfind('/'); last != std::string::npos && rest.find('/') != last) {
    format = rest.substr(last + 1);
    rest.resize(last);
    // The key becomes part of a file name below, so only these three spellings get through.
    if (format != "16x9" && format != "9x16" && format != "1x1") return not_found();
  }
  // Splits at the first slash. Should another one remain, it ends up in `clip`, which is then no
  // UUID and is refused.
  const auto slash = rest.find('/');
  if (slash == std::string::npos) return not_found();
  const std::string video = rest.substr(0, slash), clip = rest.substr(slash + 1);
  // Only the two ids of a clip: anything else could point elsewhere.
  if (!base::is_uuid(video) || !base::is_uuid(clip)) return not_found();
  auto folder_path = clip_dir_path(video, clip);
  if (!folder_path.ok()) return not_found();
  const fs::path& folder = *folder_path;
  if (!format.empty()) {
    const fs::path own = folder / ("cover-" + format + ".webp");
    if (auto file = OpenFile::open(own))
      return whole_file(*file, cover_content_type(own), {{"Cache-Control", "max-age=60"}});
  }
  // WebP comes first and so wins when both files exist. Opening the file is itself the test for
  // its existence, which leaves no gap between a check and the read.
  for (const char* name : {"cover.webp", "cover.jpg"}) {
    if (auto file = OpenFile::open(folder / name))
      return whole_file(*file, cover_content_type(folder / name), {{"Cache-Control", "max-age=60"}});
  }
  return not_found();
}

MediaResponse serve_image_file(const MediaRequest& request) {
  auto path = library_file(request, "images", images_dir);
  if (!path) return not_found();
  auto file = OpenFile::open(*path);
  if (!file) return not_found();
  return whole_file(*file, image_content_type(lower_extension(*path)), {{"Cache-Control", kDay}});
}

MediaResponse serve_audio_file(const MediaRequest& request) {
  auto path = library_file(request, "audios", audios_dir);
  if (!path) return not_found();
  auto file = OpenFile::open(*path);
  if (!file) return not_found();
  // Byte ranges are announced, but the whole file is always sent.
  return whole_file(*file, audio_content_type(lower_extension(*path)),
                    {{"Accept-Ranges", "bytes"}, {"Cache-Control", kDay}});
}

// Each name must equal the one its handler passes to route_rest; otherwise the prefix would not be
// stripped and the handler would work on the whole path.
std::vector<std::pair<std::string, MediaHandler>> media_routes() {
  return {{"videos", serve_video_file},   {"videos-fmp4", serve_video_fmp4},
          {"thumbs", serve_scene_thumb},  {"covers", serve_video_cover},
          {"clip-covers", serve_clip_cover}, {"images", serve_image_file},
          {"audios", serve_audio_file},   {"pasted", serve_pasted_picture}};
}

}  // namespace tv
