/*
 * Keeps clips on disk as one folder per clip, with clip.json as the record and the cover,
 * parameters and subtitles beside it. Creating a clip saves the record first, then takes the cover
 * with ffmpeg, then writes the two sidecar files, so a late failure still leaves a clip that can
 * be listed. Listings are rebuilt from the folders at each call and pass over entries they cannot
 * read. Deletion checks the ids before it builds a path from them.
 */
#include "clips/clip_record.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <thread>

#include <fmt/format.h>

#include "app/record_file.h"
#include "app/tools.h"
#include "base/clock.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "clips/clip_params.h"
#include "clips/subtitle_lines.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// Clips with the same creation second keep the order they were collected in.
void sort_newest_first(std::vector<Clip>& clips) {
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
    return a.created_at_unix > b.created_at_unix;
  });
}

// The error_code overload does not throw; a missing or unreadable path simply counts as no folder.
bool is_folder(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

bool non_empty_file(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  // On failure file_size returns the largest unsigned value, so testing the size alone would take
  // a missing file for a filled one.
  return !ec && size > 0;
}

base::Error with_cause(std::string message, const std::error_code& ec) {
  return base::Error(std::move(message), base::Error(ec.message()));
}

// One ffmpeg attempt at the cover; nothing when it could not be started.
base::Result<bool> run_cover_attempt(const fs::path& program, const std::string& seek,
                                     const fs::path& video, const std::vector<std::string>& codec,
                                     const fs::path& out) {
  base::RunOptions opts;
  // "-ss" stands before "-i", so ffmpeg seeks in the input instead of decoding everything up to
  // that point. In the scale filter, -2 derives the width from the aspect ratio and keeps it even:
  // 1920x1080 becomes 640x360, and 1080x1920 becomes 202x360.
  opts.argv = {program.string(), "-hide_banner", "-loglevel", "error", "-ss",         seek, "-i",
               video.string(),   "-frames:v",    "1",         "-vf",   "scale=-2:360"};
  opts.argv.insert(opts.argv.end(), codec.begin(), codec.end());
  // Leaves out audio, subtitle and data streams. "-y" lets ffmpeg replace an existing cover, since
  // a clip that is saved again writes to the same name.
  for (const char* a : {"-an", "-sn", "-dn", "-y"}) opts.argv.emplace_back(a);
  opts.argv.push_back(out.string());
  opts.capture_stdout = false;
  auto result = base::run(opts);
  // An error means that ffmpeg did not run; false means that it ran without giving a usable
  // picture. extract_clip_cover tries the other format only after false.
  if (!result) return result.error();
  if (!result->success() && !result->err.empty())
    base::diag("clips", "ffmpeg cover ({}): {}", result->status_text(),
               std::string(base::text::trim(base::text::lossy_utf8(result->err))));
  // The exit status is not enough: ffmpeg can end successfully without having written a frame, for
  // example when the seek lies past the end of the video.
  return result->success() && non_empty_file(out);
}

bool is_record_id(std::string_view id) {
  return base::is_uuid_lower(id);
}

}  // namespace

void write_json(base::json::Writer& w, const Clip& c) {
  w.begin_object();
  w.field("uuid", c.uuid);
  w.field("video_uuid", c.video_uuid);
  w.field("start_word", c.start_word);
  w.field("end_word", c.end_word);
  w.field("start_ms", c.start_ms);
  w.field("end_ms", c.end_ms);
  w.field("text", c.text);
  w.field("created_at_unix", c.created_at_unix);
  if (c.title) w.field("title", *c.title);
  w.end_object();
}

// Everything but the title is required. A clip.json that lacks one of the other keys does not
// parse, and list_clips then leaves the clip out.
void read_json(const base::json::Obj& o, Clip& c) {
  o.req("uuid", c.uuid);
  o.req("video_uuid", c.video_uuid);
  o.req("start_word", c.start_word);
  o.req("end_word", c.end_word);
  o.req("start_ms", c.start_ms);
  o.req("end_ms", c.end_ms);
  o.req("text", c.text);
  o.req("created_at_unix", c.created_at_unix);
  o.opt("title", c.title);
}

base::Result<Clip> parse_clip(std::string_view text) {
  return base::json::read_record<Clip>(text);
}

std::string serialize_clip(const Clip& clip) {
  return base::json::to_pretty(clip);
}

std::vector<Clip> list_clips(std::string_view video_uuid) {
  std::vector<Clip> clips;
  auto folder = video_clips_dir(video_uuid);
  if (!folder) return clips;
  std::error_code ec;
  // Stepping with an error code keeps the loop from throwing. If the folder can't be read further,
  // the clips found so far are returned.
  for (fs::directory_iterator it(*folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!is_folder(it->path())) continue;
    const fs::path file = it->path() / "clip.json";
    auto bytes = base::read_file(file);
    // A folder without a readable, parsable clip.json is skipped, so one bad record hides only its
    // own clip.
    if (!bytes) continue;
    auto clip = parse_clip(*bytes);
    if (!clip) continue;
    const auto mtime = base::mtime_secs(file);
    // An unknown time, or one before 1970, becomes 0; casting a negative value to unsigned would
    // make it enormous.
    clip->modified_at_unix = mtime && *mtime > 0 ? static_cast<std::uint64_t>(*mtime) : 0;
    clips.push_back(std::move(clip).value());
  }
  sort_newest_first(clips);
  return clips;
}

std::vector<Clip> list_ready_clips() {
  std::vector<Clip> clips;
  auto clips_root = clips_dir();
  if (!clips_root) return clips;
  auto videos = original_videos_dir();
  if (!videos) return clips;
  std::error_code ec;
  for (fs::directory_iterator it(*clips_root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // The folder's name serves as the video uuid from here on, so stray files and names that are
    // not valid UTF-8 are passed over.
    if (!is_folder(it->path()) || !base::text::is_valid_utf8(name)) continue;
    const fs::path video_folder = *videos / name;
    std::error_code info_ec;
    // This check and the next come before list_clips, so the clip files of a video that is not
    // ready are not even opened.
    if (!fs::is_regular_file(video_folder / "info.json", info_ec)) continue;
    if (read_import_status(video_folder / "placeholder.mp4").any_pending()) continue;
    auto more = list_clips(name);
    clips.insert(clips.end(), std::make_move_iterator(more.begin()),
                 std::make_move_iterator(more.end()));
  }
  // Each video's clips arrive sorted only among themselves, so the joined list has to be sorted
  // again.
  sort_newest_first(clips);
  return clips;
}

bool all_clips_titled(std::string_view video_uuid) {
  const auto clips = list_clips(video_uuid);
  // all_of is true for an empty range, hence the separate test for a video without clips.
  return !clips.empty() &&
         std::all_of(clips.begin(), clips.end(), [](const Clip& c) { return c.title.has_value(); });
}

std::optional<fs::path> video_path_for_uuid(std::string_view video_uuid) {
  // The uuid and the stored extension come from synced records; neither may
  // name anything outside the video's folder.
  if (!base::is_single_component(video_uuid)) return std::nullopt;
  auto videos = original_videos_dir();
  if (!videos) return std::nullopt;
  const fs::path folder = *videos / std::string(video_uuid);
  if (!is_folder(folder)) return std::nullopt;
  std::error_code ec;
  // Looks for the real file first: any regular file whose name without its extension equals the
  // uuid, whatever that extension is.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code type_ec;
    if (fs::is_regular_file(it->path(), type_ec) && it->path().stem() == video_uuid)
      return it->path();
  }
  // With no such file on disk, the path is put together from the stored video info. It needs both
  // the extension and the byte count there, and the result is not checked for existence.
  auto info = read_video_info(folder / (std::string(video_uuid) + ".mp4"));
  if (!info || !info->ext || !info->video_bytes) return std::nullopt;
  const std::string name = std::string(video_uuid) + "." + *info->ext;
  if (!base::is_single_component(name)) return std::nullopt;
  return folder / name;
}

std::optional<fs::path> clip_cover_path(std::string_view video_uuid, std::string_view clip_uuid) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return std::nullopt;
  // The order matters: a WebP left behind hides the JPEG, which is why extract_clip_cover removes
  // a failed one.
  for (const char* name : {"cover.webp", "cover.jpg"}) {
    std::error_code ec;
    if (fs::exists(*folder / name, ec)) return *folder / name;
  }
  return std::nullopt;
}

base::Result<Clip> create_clip(const fs::path& video_path, std::string_view video_uuid,
                               std::uint64_t start_word, std::uint64_t end_word,
                               std::int64_t start_ms, std::int64_t end_ms, std::string_view text) {
  Clip clip;
  clip.text = std::string(text);
  // The caller's text is only the fallback. Words found in the window replace it, joined by single
  // spaces: "so", "we", "go" gives "so we go".
  if (auto words = build_subtitles_from_transcript(video_path, start_ms, end_ms);
      words && !words->empty()) {
    clip.text.clear();
    for (const auto& w : *words) {
      if (!clip.text.empty()) clip.text += ' ';
      clip.text += w.text;
    }
  }
  clip.uuid = base::uuid_v4();
  clip.video_uuid = std::string(video_uuid);
  clip.start_word = start_word;
  clip.end_word = end_word;
  clip.start_ms = start_ms;
  clip.end_ms = end_ms;
  const std::int64_t now = base::clock().now_unix_secs();
  // A clock set before 1970 gives 0 instead of wrapping round to a huge number.
  clip.created_at_unix = now > 0 ? static_cast<std::uint64_t>(now) : 0;

  // Returns here when the record can't be saved, so neither sidecar is attempted for a clip that
  // has no clip.json.
  TV_TRY(save_clip(clip, video_path));

  if (auto st = write_clip_params(clip.video_uuid, clip.uuid, default_clip_params()); !st)
    base::diag("clips", "write default params sidecar err: {}", st.error().chain());

  auto words = build_subtitles_from_transcript(video_path, start_ms, end_ms);
  if (!words) {
    base::diag("clips", "write subtitles sidecar err: {}", words.error().chain());
  } else {
    // Also reached with an empty word list: a window without speech still gets a subtitles file.
    SubtitlesFile subtitles;
    subtitles.version = 1;
    subtitles.lines = group_words_into_lines(*words);
    if (auto st = write_subtitles_file(clip.video_uuid, clip.uuid, std::nullopt, subtitles); !st)
      base::diag("clips", "write subtitles sidecar err: {}", st.error().chain());
  }
  return clip;
}

base::Status save_clip(const Clip& clip, const fs::path& video_path) {
  auto folder = clip_dir(clip.video_uuid, clip.uuid);
  if (!folder) return folder.error();
  // An interrupted in-place write would leave a partial clip.json, and the
  // clip would vanish from every listing.
  TV_TRY(save_record_file(*folder / "clip.json", serialize_clip(clip),
                          [](std::string_view text) { return parse_clip(text).ok(); }));
  // The cover is taken again at every save because the start may have moved. The record is already
  // written by now, so a failure here does not fail the save.
  if (auto st = extract_clip_cover(video_path, clip.start_ms, clip.video_uuid, clip.uuid); !st)
    base::diag("clips", "cover extract err: {}", st.error().chain());
  return base::ok_status();
}

base::Status extract_clip_cover(const fs::path& video_path, std::int64_t start_ms,
                                std::string_view video_uuid, std::string_view clip_uuid) {
  // ffmpeg takes seconds: 12345 ms becomes "12.345", and a negative start is raised to "0.000".
  const double seek_secs = start_ms > 0 ? static_cast<double>(start_ms) / 1000.0 : 0.0;
  const std::string seek = fmt::format("{:.3f}", seek_secs);
  const fs::path program = resolve_tool(kFfmpegEnv, "ffmpeg");
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return folder.error();

  const fs::path webp = *folder / "cover.webp";
  auto webp_ok =
      run_cover_attempt(program, seek, video_path, {"-c:v", "libwebp", "-quality", "75"}, webp);
  // Both attempts run the same program, so when it can't be launched the JPEG attempt is not made.
  if (!webp_ok) return webp_ok.error().wrap("could not launch ffmpeg for clip cover (webp)");
  // An older cover.jpg may remain, but clip_cover_path looks for the WebP first.
  if (*webp_ok) return base::ok_status();
  // A stale or partial WebP would be preferred over the fresh JPEG.
  std::error_code ec;
  fs::remove(webp, ec);

  const fs::path jpg = *folder / "cover.jpg";
  auto jpg_ok = run_cover_attempt(program, seek, video_path, {"-c:v", "mjpeg", "-q:v", "3"}, jpg);
  if (!jpg_ok) return jpg_ok.error().wrap("could not launch ffmpeg for clip cover (jpg fallback)");
  if (*jpg_ok) return base::ok_status();
  return base::Error("ffmpeg clip cover extract failed (tried libwebp + mjpeg)");
}

void touch_clip(std::string_view video_uuid, std::string_view clip_uuid) {
  auto folder = clip_dir(video_uuid, clip_uuid);
  if (!folder) return;
  const fs::path file = *folder / "clip.json";
  const int fd = ::open(file.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) return;
  // The first entry is the access time, left as it is; the second is the modification time, which
  // list_clips reports as modified_at_unix.
  const struct timespec times[2] = {{0, UTIME_OMIT}, {0, UTIME_NOW}};
  (void)::futimens(fd, times);
  ::close(fd);
}

// Takes the ids by value and moves them into the thread, which is detached and may outlive the
// caller's strings.
void touch_clip_in_background(std::string video_uuid, std::string clip_uuid) {
  std::thread([video = std::move(video_uuid), clip = std::move(clip_uuid)] {
    touch_clip(video, clip);
  }).detach();
}

base::Status delete_clip(std::string_view video_uuid, std::string_view clip_uuid) {
  // An empty or odd id would turn the folder below into the whole clips tree.
  if (!is_record_id(video_uuid)) return base::make_error("invalid video id: {}", video_uuid);
  if (!is_record_id(clip_uuid)) return base::make_error("invalid clip id: {}", clip_uuid);
  auto root = clips_dir();
  if (!root) return root.error();
  const fs::path folder = *root / std::string(video_uuid) / std::string(clip_uuid);
  std::error_code ec;
  // A clip that is already gone counts as deleted, so deleting twice is no error.
  if (!fs::exists(folder, ec)) return base::ok_status();
  fs::remove_all(folder, ec);
  if (ec) return with_cause("rm -rf " + folder.string(), ec);
  return base::ok_status();
}

base::Status delete_video_clips(std::string_view video_uuid) {
  if (!is_record_id(video_uuid)) return base::make_error("invalid video id: {}", video_uuid);
  auto root = clips_dir();
  if (!root) return root.error();
  const fs::path folder = *root / std::string(video_uuid);
  std::error_code ec;
  if (!fs::exists(folder, ec)) return base::ok_status();
  fs::remove_all(folder, ec);
  if (ec) return with_cause("rm -rf " + folder.string(), ec);
  return base::ok_status();
}

// Hidden words are left out without renumbering the rest. With a first line of three words, the
// second one hidden, and a second line of one word, the result is (0,0), (0,2), (1,0).
std::vector<std::pair<std::size_t, std::size_t>> visible_word_positions(
    const std::vector<SubtitleLine>& lines) {
  std::vector<std::pair<std::size_t, std::size_t>> out;
  for (std::size_t l = 0; l < lines.size(); ++l)
    for (std::size_t w = 0; w < lines[l].words.size(); ++w)
      if (!lines[l].words[w].hidden) out.emplace_back(l, w);
  return out;
}

}  // namespace tv
