/*
 * Runs ffmpeg to put a video's sound into an .m4a file. extract_transcription_audio drives the
 * work: it makes the target folder, sweeps old temporaries, then runs ffmpeg up to twice on one
 * hidden temporary path and renames the result to the final name. The sweep recognises files by
 * the name pattern that temporary_sibling builds, so the two must change together.
 */
#include "media/transcribe/audio_extract.h"

#include "app/tools.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"

namespace tv {
namespace {

namespace fs = std::filesystem;

// ffmpeg picks the muxer from the extension, so the hidden temporary keeps
// ".m4a" at its end: ".<stem>-audio.<random>.m4a".
fs::path temporary_sibling(const fs::path& audio) {
  const std::string stem = base::text::lossy_utf8(audio.stem().string());
  return audio.parent_path() / ("." + stem + "." + base::uuid_v4().substr(0, 8) + ".m4a");
}

// What a run killed with the whole program left behind: ".<stem>.<8>.m4a".
// Only one transcription of a video runs at a time, so none is in use.
void remove_leftover_temporaries(const fs::path& audio) {
  const std::string prefix = "." + base::text::lossy_utf8(audio.stem().string()) + ".";
  // Eight random characters plus the four of ".m4a": for "talk-audio.m4a" the prefix
  // ".talk-audio." has 12, so a leftover's name has 24.
  const std::size_t length = prefix.size() + 8 + 4;
  std::error_code ec;
  for (fs::directory_iterator it(audio.parent_path().empty() ? "." : audio.parent_path(), ec), end;
       !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name.size() == length && name.starts_with(prefix) && name.ends_with(".m4a")) {
      // Its own error code, since ec steers the loop and one file that cannot be removed would
      // otherwise end the sweep.
      std::error_code gone;
      fs::remove(it->path(), gone);
    }
  }
}

base::Result<base::RunResult> run_ffmpeg(const fs::path& video, const fs::path& out,
                                         const std::vector<std::string>& codec,
                                         const CancelFlag& cancel) {
  base::RunOptions opts;
  opts.argv = {resolve_tool(kFfmpegEnv, "ffmpeg").string(), "-hide_banner", "-loglevel", "error",
               "-nostdin", "-i", video.string(), "-vn"};
  opts.argv.insert(opts.argv.end(), codec.begin(), codec.end());
  // The second attempt writes to the path a failed copy may already have created; without -y
  // ffmpeg, which has no stdin to ask on, would refuse to overwrite it.
  opts.argv.insert(opts.argv.end(), {"-y", out.string()});
  opts.cancel = cancel.get();
  opts.capture_stdout = false;
  opts.priority = base::WorkPriority::background;
  return base::run(opts);
}

void log_ffmpeg_errors(const base::RunResult& run) {
  // Kept whole: trim() returns a view into the decoded text.
  const std::string decoded = base::text::lossy_utf8(run.err);
  const std::string_view text = base::text::trim(decoded);
  if (!text.empty()) base::diag("transcribe", "ffmpeg ({}): {}", run.status_text(), text);
}

}  // namespace

fs::path transcription_audio_path(const fs::path& video) {
  const std::string stem = base::text::lossy_utf8(video.stem().string());
  return video.parent_path() / (stem + "-audio.m4a");
}

base::Status extract_transcription_audio(const fs::path& video, const fs::path& audio,
                                         const CancelFlag& cancel) {
  std::error_code ec;
  const fs::path folder = audio.parent_path();
  if (!folder.empty()) {
    fs::create_directories(folder, ec);
    if (ec) return base::Error::from_errno("mkdir " + folder.string(), ec.value());
  }
  remove_leftover_temporaries(audio);
  const fs::path tmp = temporary_sibling(audio);
  // Whatever happens below, no partial output is left behind.
  struct RemoveTmp {
    const fs::path& path;
    // After a successful rename nothing is left at this path, and the removal does nothing.
    ~RemoveTmp() {
      std::error_code e;
      fs::remove(path, e);
    }
  } remove_tmp{tmp};

  auto copied = run_ffmpeg(video, tmp, {"-c:a", "copy"}, cancel);
  // Checked before the fallback, or a copy killed by a cancel would count as failed and start the
  // encode.
  if (copied && copied->cancelled) return base::Error("audio extraction cancelled");
  if (!copied || !copied->success()) {
    if (copied) log_ffmpeg_errors(*copied);
    auto encoded = run_ffmpeg(video, tmp, {"-c:a", "aac", "-b:a", "128k"}, cancel);
    if (!encoded) return encoded.error().wrap("ffmpeg audio extract");
    if (encoded->cancelled) return base::Error("audio extraction cancelled");
    if (!encoded->success()) {
      log_ffmpeg_errors(*encoded);
      return base::Error("ffmpeg audio extract failed");
    }
  }
  // The temporary lies in the target's folder, so the rename stays within one file system and
  // replaces an older file in one step.
  fs::rename(tmp, audio, ec);
  if (ec)
    return base::Error::from_errno(fmt::format("rename {} -> {}", tmp.string(), audio.string()),
                                   ec.value());
  return base::ok_status();
}

}  // namespace tv
