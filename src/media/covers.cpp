/*
 * Makes and finds the still pictures that stand for videos, by building ffmpeg argument lists and
 * handing them to run_still_ffmpeg. Its results have two levels: an error is reported as a failed
 * launch and ends the work, while false means no picture was accepted, which lets the default
 * extraction go on to the next seek and then to the second codec. Lookup goes by what the files
 * hold, not by their names alone.
 */
#include "media/covers.h"

#include <string>
#include <system_error>
#include <vector>

#include "base/unicode.h"
#include "media/analysis/still_frame.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// Seeks of the default extraction, in order: 10 s, then 0.5 s for a short
// video, then the first frame.
const char* const kCoverSeeks[] = {"10", "0.5", nullptr};

// The list ends without an output path, which run_still_ffmpeg is given separately. `seek` may be
// null and is copied into the list, so it need only live through the call.
std::vector<std::string> cover_args(const fs::path& input, const char* seek,
                                    std::initializer_list<const char*> codec, bool video_input) {
  std::vector<std::string> args = {"-hide_banner", "-loglevel", "error"};
  // Before -i, -ss seeks in the input itself; after it, ffmpeg would decode and discard everything
  // up to that time.
  if (seek) args.insert(args.end(), {"-ss", seek});
  // A width of -2 keeps the proportions and gives an even number: 1920x1080 becomes 854x480.
  args.insert(args.end(), {"-i", input.string(), "-frames:v", "1", "-vf", "scale=-2:480"});
  args.insert(args.end(), codec.begin(), codec.end());
  if (video_input) args.insert(args.end(), {"-an", "-sn", "-dn"});
  args.push_back("-y");
  return args;
}

// Runs the three seeks with one codec; true at the first accepted picture.
base::Result<bool> try_cover_seeks(const fs::path& video, const fs::path& out,
                                   std::initializer_list<const char*> codec) {
  for (const char* seek : kCoverSeeks) {
    auto accepted = run_still_ffmpeg(cover_args(video, seek, codec, true), out);
    if (!accepted.ok()) return accepted.error();
    if (*accepted) return true;
  }
  return false;
}

bool holds_picture_of_its_kind(const fs::path& file) {
  return sniff_still_image(file) == still_kind_for(file);
}

// The stem as text; a stray invalid byte becomes U+FFFD, as in every other
// name the program derives from a video's.
std::string cover_stem(const fs::path& video) {
  return base::text::lossy_utf8(video.stem().string());
}

}  // namespace

fs::path video_cover_path(const fs::path& video) {
  const std::string name = cover_stem(video) + "-cover.webp";
  return video.has_parent_path() ? video.parent_path() / name : fs::path(name);
}

std::optional<fs::path> cover_existing_for(const fs::path& video) {
  const fs::path webp = video_cover_path(video);
  // The WebP is tested first, so it wins when both covers exist.
  if (holds_picture_of_its_kind(webp)) return webp;
  fs::path jpg = webp;
  jpg.replace_filename(cover_stem(video) + "-cover.jpg");
  if (holds_picture_of_its_kind(jpg)) return jpg;
  return std::nullopt;
}

base::Status extract_video_cover(const fs::path& video, const fs::path& out) {
  TV_TRY(make_parent_dir(out));
  auto webp = try_cover_seeks(video, out, {"-c:v", "libwebp", "-quality", "80"});
  if (!webp.ok()) return base::Error("could not launch ffmpeg", webp.error());
  if (*webp) return base::ok_status();

  if (!out.has_parent_path()) return base::Error("cover output has no parent");
  // An `out` of "a-cover.webp" gives "a-cover.jpg", the second name cover_existing_for tries.
  // Success therefore does not mean that `out` itself was written.
  const fs::path jpg = out.parent_path() / (out.stem().string() + ".jpg");
  auto jpeg = try_cover_seeks(video, jpg, {"-c:v", "mjpeg", "-q:v", "3"});
  if (!jpeg.ok()) return base::Error("could not launch ffmpeg (jpg)", jpeg.error());
  if (*jpeg) return base::ok_status();
  return base::Error("ffmpeg cover extract failed (tried libwebp + mjpeg)");
}

base::Status import_cover_image(const fs::path& picture, const fs::path& out) {
  TV_TRY(make_parent_dir(out));
  std::string why;
  auto accepted = run_still_ffmpeg(cover_args(picture, nullptr, {"-q:v", "2"}, false), out, &why);
  if (!accepted.ok()) return base::Error("could not launch ffmpeg", accepted.error());
  if (!*accepted) return base::Error(why).wrap("ffmpeg cover import failed");
  return base::ok_status();
}

base::Status extract_cover_at_time(const fs::path& video, const fs::path& out, double secs,
                                   bool reset) {
  if (reset) return extract_video_cover(video, out);
  TV_TRY(make_parent_dir(out));
  const std::string seek = seek_text(secs);
  std::string why;
  // One seek and one codec: a rejected picture is an error here, carrying the reason from `why`,
  // and no JPEG is tried.
  auto accepted = run_still_ffmpeg(
      cover_args(video, seek.c_str(), {"-c:v", "libwebp", "-quality", "80"}, true), out, &why);
  if (!accepted.ok()) return base::Error("could not launch ffmpeg", accepted.error());
  if (!*accepted) return base::Error(why).wrap("ffmpeg cover-at extract failed");
  return base::ok_status();
}

}  // namespace tv
