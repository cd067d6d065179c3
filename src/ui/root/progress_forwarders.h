#pragma once
// Tasks that carry background jobs' progress into the root's cells. Each
// receives one channel until every sender of it is gone (its job ended),
// draining what is queued. Shared by the open video's pipeline and the work
// resumed at launch, so both show progress by the same rules.

#include <cstdint>
#include <filesystem>

#include "clips/autogen/clip_gen_event.h"
#include "media/analysis/scene_detection.h"
#include "media/import/import_events.h"
#include "media/transcribe/transcribe_job.h"
#include "reactive/async/channel.h"
#include "reactive/async/task.h"
#include "ui/root/root_cells.h"

namespace tv {

// A final clip event (done or failed) stays shown this long.
inline constexpr std::int64_t kClipEventShownMs = 2'500;

// Progress sets `transcription_progress`; the closing message clears it
// only while it still names that video.
rx::Task<void> receive_transcription_progress(rx::Channel<TranscribeProgress> messages,
                                              RootCells cells);

// Each event is shown in `clip_generation_event`; a finished generation on
// the Imports view raises the "import finished" banner once nothing else of
// the video runs or is pending. A final event is cleared 2.5 s later unless a
// newer event of another video replaced it; events wait meanwhile.
rx::Task<void> receive_clip_generation_events(rx::Channel<VideoClipGenEvent> events,
                                              RootCells cells);

// A resumed job's progress of one video; the cell is cleared at the end when
// it still names the video.
rx::Task<void> forward_transcribe_progress(std::filesystem::path video,
                                           rx::Channel<double> fractions, RootCells cells);
rx::Task<void> forward_clipgen_events(std::filesystem::path video,
                                      rx::Channel<ClipGenEvent> events, RootCells cells);
rx::Task<void> forward_analysis_progress(std::filesystem::path video,
                                         rx::Channel<AnalysisProgress> progress, RootCells cells);
rx::Task<void> forward_clip_title_progress(
    std::filesystem::path video,
    rx::Channel<std::pair<std::uint64_t, std::uint64_t>> counts, RootCells cells);

// A restarted download's reports fill the first row of its path text; the
// rows of that path go when the download ends, whatever its outcome.
rx::Task<void> forward_download_progress(std::string path_text,
                                         rx::Channel<DownloadProgress> progress,
                                         RootCells cells);

// Whether an optional progress cell's value names `video`, compared
// component by component.
template <class T>
bool names_video(const std::optional<T>& cell, const std::filesystem::path& video) {
  return cell && cell->video.compare(video) == 0;
}

}  // namespace tv
