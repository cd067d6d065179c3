/*
 * Tries the extraction service for a whole YouTube video and otherwise, or when that fails, hands
 * the job to yt-dlp. Both routes get the same target folder and stem, and report through the same
 * reporter. A resumed download enters by the same function, with its section read back from the
 * stored video info.
 */
#include "media/import/download.h"

#include "base/log.h"
#include "media/import/extraction.h"

namespace tv {

namespace fs = std::filesystem;

base::Status download_video_with_fallback(const fs::path& video, std::string_view link,
                                          const std::optional<DownloadSection>& section,
                                          DownloadReporter& reporter, const DownloadTiming& timing,
                                          const std::atomic<bool>* cancel) {
  if (!video.has_parent_path()) return base::Error("video path has no parent directory");
  // The stem names the working files beside the video, so a path that ends in a separator or a dot
  // entry is refused before anything is fetched.
  if (!video.has_filename() || video.filename() == ".." || video.filename() == ".") {
    return base::Error("video path has no stem");
  }
  const fs::path folder = video.parent_path();
  const std::string stem = video.stem().string();

  // The extraction call takes no section, so a cut goes straight to yt-dlp.
  if (is_youtube_link(link) && !section) {
    auto extracted =
        download_via_extraction(video, folder, stem, link, reporter, timing.extraction_poll, cancel);
    if (extracted.ok()) {
      complete_download(video);
      const auto total = extract_total_bytes(*extracted);
      // The total is known only if the service gave both stream sizes; otherwise 0 is reported as
      // the finished size.
      reporter.report_finished_size(total.value_or(0), total);
      return base::ok_status();
    }
    // A cancelled extraction also arrives here as a failure, and without this check it would start
    // yt-dlp.
    if (cancel && cancel->load()) return extracted.error();
    base::diag("library", "RapidAPI path failed: {}; falling back to yt-dlp",
               extracted.error().chain());
  }
  return download_via_ytdlp(link, section, video, folder, stem, reporter, timing, cancel);
}

base::Status resume_pending_download(const fs::path& video, std::string_view link,
                                     base::Sender<DownloadProgress> progress,
                                     const DownloadTiming& timing,
                                     const std::atomic<bool>* cancel) {
  std::optional<DownloadSection> section;
  if (auto info = read_video_info(video)) section = info->download_section;
  ResumeReporter reporter(std::move(progress));
  return download_video_with_fallback(video, link, section, reporter, timing, cancel);
}

}  // namespace tv
