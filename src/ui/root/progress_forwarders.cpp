/*
 * Coroutines that loop on a channel until recv() yields nothing and carry each message into the
 * root's cells. The two receive tasks are not tied to one video: they take a plain copy of the
 * cells, let a pipeline rule change it and write the difference back. The forward tasks are bound
 * to one video or path, update its cell directly and tidy up after the loop. Several tasks write
 * the same cell, so clearing first checks which video it names.
 */
#include "ui/root/progress_forwarders.h"

#include <utility>

#include "clips/import/pipeline_cells.h"
#include "reactive/async/sleep.h"
#include "ui/root/open_video_effect.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

// The pipeline rules work on plain values; these carry the root's cells
// there and back, writing only what changed.
PipelineCells pipeline_values(const RootCells& c) {
  PipelineCells p;
  // peek() reads without subscribing: the values are a snapshot for one message.
  p.current_view = c.current_view.peek();
  if (const auto& t = c.transcription_progress.peek())
    p.transcription_progress = std::make_pair(t->video, t->fraction);
  if (const auto& g = c.clip_generation_event.peek())
    p.clip_generation_event = std::make_pair(g->video, g->event);
  if (const auto& a = c.analysis_progress.peek())
    p.analysis_progress = AnalysisCell{a->video, a->faces_phase, a->fraction};
  p.import_finished_banner = c.import_finished_banner.peek();
  return p;
}

// Only three cells go back; a change a rule made to `current_view` or `analysis_progress` would be
// dropped here.
void write_back(const RootCells& c, PipelineCells p) {
  std::optional<TranscriptionProgress> t;
  if (p.transcription_progress)
    t = TranscriptionProgress{p.transcription_progress->first, p.transcription_progress->second};
  if (t != c.transcription_progress.peek()) c.transcription_progress.set(std::move(t));
  std::optional<ClipGenerationEvent> g;
  if (p.clip_generation_event)
    g = ClipGenerationEvent{p.clip_generation_event->first, p.clip_generation_event->second};
  if (g != c.clip_generation_event.peek()) c.clip_generation_event.set(std::move(g));
  if (p.import_finished_banner != c.import_finished_banner.peek())
    c.import_finished_banner.set(std::move(p.import_finished_banner));
}

template <class T>
void clear_if_named(const Cell<std::optional<T>>& cell, const fs::path& video) {
  // If a.mp4's job ends after b.mp4 has taken the cell, b.mp4's progress stays.
  if (names_video(cell.peek(), video)) cell.set(std::nullopt);
}

}  // namespace

rx::Task<void> receive_transcription_progress(rx::Channel<TranscribeProgress> messages,
                                              RootCells c) {
  while (auto message = co_await messages.recv()) {
    // Copy, rule and write-back run with no co_await between them, so no other task on the loop
    // can change a cell meanwhile and have it overwritten from an older copy.
    PipelineCells p = pipeline_values(c);
    on_transcription_progress(p, *message);
    write_back(c, std::move(p));
  }
}

rx::Task<void> receive_clip_generation_events(rx::Channel<VideoClipGenEvent> events, RootCells c) {
  while (auto message = co_await events.recv()) {
    PipelineCells p = pipeline_values(c);
    // Only the event is moved out; `video_path` is needed again after the sleep.
    const bool final = on_clip_generation_event(p, message->video_path, std::move(message->event));
    write_back(c, std::move(p));
    if (!final) continue;
    co_await rx::sleep_ms(kClipEventShownMs);
    clear_if_named(c.clip_generation_event, message->video_path);
  }
}

// The arguments are taken by value because the coroutine keeps them across its suspensions, when a
// reference into the caller could already dangle.
rx::Task<void> forward_transcribe_progress(fs::path video, rx::Channel<double> fractions,
                                           RootCells c) {
  while (auto f = co_await fractions.recv())
    c.transcription_progress.set(TranscriptionProgress{video, *f});
  clear_if_named(c.transcription_progress, video);
}

rx::Task<void> forward_clipgen_events(fs::path video, rx::Channel<ClipGenEvent> events,
                                      RootCells c) {
  while (auto e = co_await events.recv())
    c.clip_generation_event.set(ClipGenerationEvent{video, std::move(*e)});
  clear_if_named(c.clip_generation_event, video);
}

rx::Task<void> forward_analysis_progress(fs::path video, rx::Channel<AnalysisProgress> progress,
                                         RootCells c) {
  while (auto p = co_await progress.recv()) {
    c.analysis_progress.set(
        VideoAnalysisProgress{video, p->phase == AnalysisPhase::Faces, p->fraction});
  }
  clear_if_named(c.analysis_progress, video);
  // Runs even when the job sent no progress: the end of the channel does not tell how the job
  // went.
  show_stored_scenes(c, video);
}

rx::Task<void> forward_clip_title_progress(
    fs::path video, rx::Channel<std::pair<std::uint64_t, std::uint64_t>> counts, RootCells c) {
  while (auto n = co_await counts.recv()) {
    // Title counts share the cell of clip generation, so a report of 3 and 8 replaces whatever
    // event was shown there.
    c.clip_generation_event.set(
        ClipGenerationEvent{video, clip_gen::TitlesProgress{n->first, n->second}});
  }
  clear_if_named(c.clip_generation_event, video);
}

rx::Task<void> forward_download_progress(std::string path_text,
                                         rx::Channel<DownloadProgress> progress, RootCells c) {
  while (auto p = co_await progress.recv()) {
    c.pending_imports.update([&](std::vector<PendingImport>& rows) {
      for (PendingImport& row : rows) {
        // A report whose row is gone changes nothing. If two rows share the path, the break leaves
        // the second as it was, while the erase after the loop takes both.
        if (row.path != path_text) continue;
        row.progress = p->fraction;
        row.downloaded = p->downloaded;
        row.total = p->total;
        break;
      }
    });
  }
  c.pending_imports.update([&](std::vector<PendingImport>& rows) {
    std::erase_if(rows, [&](const PendingImport& row) { return row.path == path_text; });
  });
}

}  // namespace tv
