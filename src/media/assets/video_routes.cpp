// "/videos/" and "/videos-fmp4/": a video file, or its fragmented-MP4 remux
// kept in memory for the life of the process, with partial replies for Range
// requests.

#include <chrono>
#include <map>
#include <memory>
#include <mutex>

#include <fmt/format.h>

#include "app/tools.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/assets/media_routes.h"
#include "media/assets/route_common.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;

// Counts in microseconds and prints tenths of a millisecond: 1234 us becomes "1.2ms".
std::string elapsed_since(Clock::time_point start) {
  const auto us = std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start);
  return fmt::format("{:.1f}ms", static_cast<double>(us.count()) / 1000.0);
}

// The empty result doubles as "not a video": requested_video relies on it to refuse a path, so an
// extension added here is also one more that gets served.
std::string video_content_type(const fs::path& file) {
  const std::string ext = lower_extension(file);
  if (ext == "mp4" || ext == "m4v") return "video/mp4";
  if (ext == "mov") return "video/quicktime";
  if (ext == "mkv") return "video/x-matroska";
  if (ext == "webm") return "video/webm";
  return {};
}

// The decoded path of a request to a video route, when it names something
// that may be a video: pages may ask for any path, and only video files are
// ever served.
std::optional<fs::path> requested_video(const MediaRequest& request, std::string_view route,
                                        bool log) {
  auto decoded = decode_route_path(route_rest(request.path, route));
  if (!decoded) {
    if (log) base::diag("videos", "decode err: not a UTF-8 path without NUL bytes");
    return std::nullopt;
  }
  fs::path path(*decoded);
  // Only the name is judged here. Whether the path exists and is a regular file is left to
  // OpenFile::open in both handlers.
  if (video_content_type(path).empty()) return std::nullopt;
  return path;
}

// The remuxes made so far, by path (compared component by component).
class Fmp4Cache {
 public:
  // Hands out a shared pointer, so the bytes stay valid after the lock is released, even if put
  // replaces the entry. Null means the path has not been remuxed yet.
  std::shared_ptr<const std::string> find(const fs::path& path) {
    std::lock_guard lk(mu_);
    auto it = entries_.find(path);
    return it == entries_.end() ? nullptr : it->second;
  }
  // Entries are not removed or compared with the file again, so a stored remux goes on being
  // served after the file on disk changes.
  void put(const fs::path& path, std::shared_ptr<const std::string> bytes) {
    std::lock_guard lk(mu_);
    entries_[path] = std::move(bytes);
  }

 private:
  std::mutex mu_;
  std::map<fs::path, std::shared_ptr<const std::string>> entries_;
};

Fmp4Cache& fmp4_cache() {
  // Created on first use and never deleted, so a request still running while the process exits
  // does not meet a destroyed map.
  static Fmp4Cache* cache = new Fmp4Cache();
  return *cache;
}

std::shared_ptr<const std::string> remux_to_fmp4(const fs::path& path) {
  const auto start = Clock::now();
  base::RunOptions run;
  // "-c copy" repacks the streams without encoding them again. The output goes to a pipe, which
  // cannot be rewound to fill in an index afterwards; the movflags therefore put an empty moov
  // first and let each fragment describe itself.
  run.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(),
              "-hide_banner", "-loglevel", "error", "-i", path.string(), "-c", "copy", "-movflags",
              "+frag_keyframe+empty_moov+default_base_moof", "-f", "mp4", "pipe:1"};
  auto result = base::run(run);
  // Two failures are told apart: here the run itself gave no result, below ffmpeg ran but reported
  // failure, and its error output is logged. Both give null.
  if (!result.ok()) return nullptr;
  if (!result->success()) {
    base::diag("fmp4", "ffmpeg failed for {}: {}", path.string(),
               base::text::lossy_utf8(base::text::trim(result->err)));
    return nullptr;
  }
  auto bytes = std::make_shared<const std::string>(std::move(result->out));
  base::diag("fmp4", "remuxed {} \u2192 {} bytes in {}", path.string(), bytes->size(),
             elapsed_since(start));
  return bytes;
}

}  // namespace

MediaResponse serve_video_file(const MediaRequest& request) {
  const auto start = Clock::now();
  auto path = requested_video(request, "videos", true);
  if (!path) return not_found();
  std::string error;
  auto file = OpenFile::open(*path, &error);
  if (!file) {
    base::diag("videos", "open {} err: {}", path->string(), error);
    return not_found();
  }
  const std::uint64_t size = file->size();
  // An empty file has no last byte to clamp a range to, so it must be turned away before
  // usable_range.
  if (size == 0) return not_found();

  const auto range = usable_range(request, size);
  MediaResponse r = ranged_response(video_content_type(*path), size, range);
  const std::uint64_t first = range ? range->first : 0;
  // The body is read after this function has returned, so the callback holds copies of the start
  // and the count.
  r.body = file->body(first, r.length, [first, count = r.length](const std::string& why) {
    base::diag("videos", "read_exact({}) at {} err: {}", count, first, why);
  });
  // request.range is certainly set here, since a usable range can only come from it. The time
  // covers opening the file and preparing the reply, not sending the body.
  if (range)
    base::diag("videos", "{} len={} in {}", *request.range, r.length, elapsed_since(start));
  else
    base::diag("videos", "full total={} in {}", size, elapsed_since(start));
  return r;
}

MediaResponse serve_video_fmp4(const MediaRequest& request) {
  auto path = requested_video(request, "videos-fmp4", false);
  if (!path) return not_found();
  // find and put each take the lock only briefly, so a slow remux in between does not hold up
  // requests for other paths.
  auto bytes = fmp4_cache().find(*path);
  if (!bytes) {
    // Only files are remuxed: a fifo or a folder given to ffmpeg could hang it.
    if (!OpenFile::open(*path)) return not_found();
    bytes = remux_to_fmp4(*path);
    // A failed remux is not stored, so the next request for the path tries again.
    if (!bytes) return not_found();
    fmp4_cache().put(*path, bytes);
  }
  const std::uint64_t size = bytes->size();
  // ffmpeg may succeed with no output; that empty result is stored too, and is answered with a 404
  // here because a range needs at least one byte.
  if (size == 0) return not_found();
  const auto range = usable_range(request, size);
  MediaResponse r = ranged_response("video/mp4", size, range);
  r.body = buffer_body(bytes, range ? range->first : 0, r.length);
  return r;
}

}  // namespace tv
