#include "media/import/link_import.h"

#include <atomic>
#include <chrono>
#include <memory>
#include <system_error>

#include <fmt/format.h>

#include "app/sync/tombstones.h"
#include "base/encoding.h"
#include "base/log.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/import/download.h"
#include "app/tools.h"
#include "media/library/folders.h"
#include "media/jobs.h"
#include "media/library/library.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

std::string probe_title(std::string_view link, const std::atomic<bool>* cancel) {
  auto tool = ensure_yt_dlp();
  if (!tool.ok()) return std::string(kDownloadingTitle);
  base::RunOptions opts;
  opts.argv = {tool->string(), "--no-playlist", "--skip-download", "--print", "%(title)s", "--",
               std::string(link)};
  // The title is a nicety; a tool that hangs must not hold the import.
  opts.timeout = std::chrono::minutes(2);
  opts.cancel = cancel;
  auto run = base::run(opts);
  if (!run.ok() || !run->success()) return std::string(kDownloadingTitle);
  const std::string out = base::text::lossy_utf8(run->out);
  std::string title(base::text::trim(out));
  return title.empty() ? std::string(kDownloadingTitle) : title;
}

std::uint64_t now_unix() {
  const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
  return secs < 0 ? 0 : static_cast<std::uint64_t>(secs);
}

VideoInfo new_link_info(const std::string& uuid, const std::string& title, std::string_view link,
                        const std::optional<DownloadSection>& section) {
  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = title;
  info.imported_at_unix = now_unix();
  info.source_url = std::string(link);
  info.download_section = section;
  if (section) info.private_notes = "Partial download: " + format_download_section(*section);
  info.import_status.downloading = StepStatus::pending();
  return info;
}

bool same_folder(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  return fs::equivalent(a, b, ec) && !ec;
}

}  // namespace

base::Status discard_import_folder(const fs::path& video) {
  if (!video.has_parent_path()) return base::Error("video path has no parent");
  const fs::path folder = video.parent_path();
  const std::string name = folder.filename().string();
  auto library = original_videos_dir();
  if (!base::is_uuid(name) || !library.ok() || !folder.has_parent_path() ||
      !same_folder(folder.parent_path(), *library)) {
    return base::make_error("refusing to remove {}: not a video folder of the library",
                            folder.string());
  }
  std::error_code ec;
  fs::remove_all(folder, ec);
  if (ec) return base::Error(ec.message()).wrap("rm -rf " + folder.string());
  if (base::text::is_valid_utf8(name)) add_tombstone(name);
  return base::ok_status();
}

void run_link_import(std::string_view link, const std::optional<DownloadSection>& section,
                     base::Sender<ImportEvent> events, const DownloadTiming& timing) {
  using Kind = ImportEvent::Kind;
  auto& jobs = JobRegistry::global();
  // The Imports row is known by the link until the folder exists, then by the
  // video: the download answers a cancel under either name. A second import
  // of a link still downloading keeps a flag of its own, known by its video
  // only, so cancelling either video never stops the other.
  std::optional<JobTicket> by_link = jobs.try_start(std::string(link), JobKind::Download);
  CancelFlag cancel =
      by_link ? by_link->cancel_flag() : std::make_shared<std::atomic<bool>>(false);

  const std::string title = probe_title(link, cancel.get());
  events.send(ImportEvent::with_text(Kind::Title, title));
  // Cancelled before any folder: nothing to undo, and no failure to show.
  if (cancel->load()) return;

  auto fail = [&](const base::Error& e) { events.send(ImportEvent::with_text(Kind::Failed, e.chain())); };
  auto library = original_videos_dir();
  if (!library.ok()) return fail(library.error());
  const std::string uuid = base::uuid_v4();
  const fs::path folder = *library / uuid;
  const fs::path video = folder / (uuid + ".mp4");
  // Registered before the folder exists, so a cancel that removes it finds
  // the job first; released last, after this worker's own cleanup.
  std::optional<JobTicket> by_video = jobs.try_start(video, JobKind::Download, cancel);
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return fail(base::Error(ec.message()).wrap("mkdir " + folder.string()));
  if (auto written = write_video_info(video, new_link_info(uuid, title, link, section)); !written) {
    // Nothing was downloaded into it yet; an empty folder would only show
    // up later as a broken video.
    fs::remove_all(folder, ec);
    return fail(written.error());
  }
  const std::string video_text = base::text::lossy_utf8(video.string());
  events.send(ImportEvent::with_text(Kind::Created, video_text));

  ImportReporter reporter(events, cancel.get());
  auto downloaded = download_video_with_fallback(video, link, section, reporter, timing, cancel.get());
  if (downloaded && !cancel->load()) {
    events.send(ImportEvent::with_text(Kind::Finished, video_text));
    return;
  }
  if (auto discarded = discard_import_folder(video); !discarded) {
    base::diag("run_link_import", "cleanup err: {}", discarded.error().chain());
  }
  // The user asked for it: the row is already gone and nothing failed.
  if (cancel->load()) return;
  fail(downloaded.error());
}

}  // namespace tv
