/*
 * Renders the Imports view from a library listing and the root's cells, and carries out what its
 * buttons ask. Each render splits the listing into the whole library, where the banner looks up a
 * title, and the videos still importing. Those videos, the downloads and one progress snapshot go
 * into a shared ImportRows, from which the windowed list makes cards by index. The click handlers
 * work the other way: they set cells, which brings the next render, and pass removals on to
 * helpers.
 */
#include "ui/library/imports_pane.h"

#include <algorithm>
#include <memory>
#include <utility>

#include "base/log.h"
#include "media/import/import_ended.h"
#include "media/import/stage_failures.h"
#include "media/import_status.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/common/empty_note.h"
#include "ui/library/import_progress.h"
#include "ui/library/imports_rows.h"
#include "ui/library/library_listing.h"
#include "ui/library/video_actions.h"
#include "ui/library/video_card_grid.h"
#include "ui/library/video_list.h"
#include "ui/library/videos_pane.h"
#include "ui/root/launch_resume.h"
#include "ui/root/layout.h"

namespace tv {

namespace fs = std::filesystem;
using rx::El;
using rx::el;

namespace {

// What the cards are made of, shared by the cards made as they come into view.
struct ImportRows {
  std::vector<ActiveDownload> downloads;
  std::vector<LibraryVideo> videos;
  // Taken once per render of the pane, so cards that scroll into view later show the same snapshot
  // as the first ones.
  PipelineProgress progress;
};

El progress_rows(const std::vector<ImportStep>& steps) {
  El rows = el("div").cls("card-progress import-task-steps");
  for (const ImportStep& s : steps) rows.child(card_progress_row(s));
  return rows;
}

El cancel_button(const char* title, std::function<void()> act) {
  return el("button")
      .cls("import-task-cancel")
      .attr("title", title)
      .text("\u00d7")
      .on("click", [act = std::move(act)](rx::Event& e) {
        // Keeps the click from also reaching handlers on the elements around the button.
        e.stop_propagation();
        act();
      });
}

El download_card(const RootCells& c, const ActiveDownload& d) {
  El title = el("div").cls("import-task-title").text(d.title);
  if (d.range) title.child(el("span").cls("import-task-range muted").text(" (" + *d.range + ")"));
  // The click comes after this function has returned, so the handler keeps the address of the
  // cells, which must outlive the page, and its own copy of the path.
  const RootCells* cp = &c;
  const std::string path = d.path;
  return el("div").cls("import-task").children(
      el("div").cls("import-task-thumb").style("aspect-ratio: 16 / 9;").children(
          el("div").cls("thumb-empty").text("Downloading\u2026")),
      el("div").cls("import-task-body").children(
          std::move(title),
          d.source_url.empty() ? El() : el("div").cls("import-task-url muted").text(d.source_url),
          progress_rows(download_card_steps(d.progress, d.downloaded, d.total))),
      cancel_button("Cancel download", [cp, path] { cancel_download(*cp, path); }));
}

// The lines of an import that ended on a failure, one for each step that
// failed, naming it.
std::vector<std::string> ended_lines(const fs::path& video) {
  const EndedSteps ended = ended_steps(video);
  std::vector<std::string> lines;
  if (ended.analysis) {
    // One analysis failure covers two steps, so the import status tells them apart: with scenes
    // still pending it was scene detection that failed, otherwise the faces step after it.
    const char* step = read_import_status(video).scenes.is_pending() ? "Detecting scenes" : "Detecting faces";
    lines.push_back(std::string(step) + " failed: " + *ended.analysis);
  }
  if (ended.transcribing) lines.push_back("Transcribing failed: " + *ended.transcribing);
  if (ended.video_title) lines.push_back("Video title failed: " + *ended.video_title);
  if (ended.clips) {
    // Clips are told apart the same way: pending means none were settled yet, otherwise the
    // failure came while naming them.
    const char* step = read_import_status(video).clips.is_pending() ? "Creating clips" : "Naming clips";
    lines.push_back(std::string(step) + " failed: " + *ended.clips);
  }
  return lines;
}

// A fragment adds no wrapper element, so the error lines sit directly in the card's body, between
// the title and the Retry button.
El ended_errors(const fs::path& video) {
  std::vector<El> errors;
  for (std::string& line : ended_lines(video)) errors.push_back(el("div").cls("import-task-error").text(std::move(line)));
  return rx::fragment(std::move(errors));
}

El import_card(const RootCells& c, const LibraryVideo& v, const PipelineProgress& progress) {
  const auto& open = c.open_video.read();
  const bool is_open = open && open->path == v.path;
  El thumb = el("div")
                 .cls("import-task-thumb")
                 .style("aspect-ratio: " + video_aspect_text(v.source_size) + ";")
                 .children(video_cover(v));
  const RootCells* cp = &c;
  const fs::path path = v.path;
  // A stage that keeps failing for this file is not run again at launch:
  // the row says so, and its button removes the video.
  const auto failure = stage_failure(v.path);
  // The failure is dereferenced below only when this is true, so gave_up has to answer false for
  // an empty one.
  const bool stuck = gave_up(failure);
  // Looked up only when the video is not stuck, so a card offers either the removal button or
  // Retry, never both.
  const auto ended = stuck ? std::nullopt : import_ended_reason(v.path);
  return el("div").cls("import-task").children(
      std::move(thumb),
      el("div").cls("import-task-body").children(
          el("div").cls("import-task-title").text(v.title),
          stuck ? el("div").cls("import-task-error").text(gave_up_text(*failure)) : El(),
          stuck ? el("button")
                      .cls("ghost import-task-remove")
                      .text("Remove video\u2026")
                      .on("click", [cp, path](rx::Event&) { request_one_video_delete(*cp, path); })
                : El(),
          ended ? ended_errors(v.path) : El(),
          ended ? el("button")
                      .cls("ghost import-task-retry")
                      .text("Retry")
                      .on("click", [cp, path](rx::Event&) { retry_import(*cp, path); })
                : El(),
          progress_rows(video_import_steps(c, v, is_open, progress))),
      cancel_button(stuck ? "Remove video (deletes all associated files)"
                          : "Cancel import (deletes all associated files)",
                    [cp, path] { cancel_import(*cp, path); }));
}

// An import that made no clips says why in its banner, as its step row did.
std::string no_clips_note(const fs::path& video) {
  const StepStatus clips = read_import_status(video).clips;
  // Both conditions are needed: clips that were made, failed or are pending get no note, and
  // neither does a skip without a reason. The empty string then adds nothing to the banner's
  // sentence.
  if (clips.state != StepStatus::State::Skipped || clips.reason.empty()) return {};
  // A view into the local status above, which stays alive until the text is copied out. Trailing
  // full stops are cut because one is added below: "No speech.." becomes "0 clips: No speech. ".
  std::string_view why = clips.reason;
  while (why.ends_with('.')) why.remove_suffix(1);
  return "0 clips: " + std::string(why) + ". ";
}

El banner(const RootCells& c, const std::vector<LibraryVideo>& library) {
  const auto& finished = c.import_finished_banner.read();
  if (!finished) return {};
  const RootCells* cp = &c;
  // A copy, because the reference points into the cell that the click itself empties.
  const fs::path path = *finished;
  // The sentence is one flex item: as items of their own its pieces lost
  // their spaces and the banner's gap put one before the full stop.
  return el("div").cls("import-done-banner").children(
      el("span").cls("import-done-text").children("Import finished: ",
                                                  el("strong").text(finished_banner_name(path, library)),
                                                  ". " + no_clips_note(path)),
      el("button").cls("import-done-link").text("See video").on("click", [cp, path](rx::Event&) {
        open_finished_video(*cp, path);
      }));
}

}  // namespace

std::vector<ActiveDownload> running_downloads(const RootCells& c) { return c.pending_imports.read(); }

El imports_pane(const RootCells& c) {
  // The value is not used; reading it subscribes the pane, so a new revision renders it again with
  // a new listing.
  c.library_revision.read();
  const std::vector<ActiveDownload> downloads = running_downloads(c);
  const LibraryListing listing = list_library();
  std::vector<LibraryVideo> library;
  std::vector<LibraryVideo> importing;
  const auto& removing = videos_being_removed().read();
  for (const ListedVideo& v : *listing) {
    // Finished videos are kept here too, since the banner names a video that has usually left the
    // importing list.
    library.push_back(*v.video);
    // A video whose title failed stays until the Retry: its stages may all be done.
    const bool unfinished = !v.finished || ended_steps(v.video->path).video_title;
    // A video under removal can still be listed while its jobs stop, so it is filtered out here.
    if (unfinished && !removing.contains(v.video->path.string())) importing.push_back(*v.video);
  }
  // Built before the check for an empty list, because both must also show when nothing is
  // importing, as after the last import finishes.
  El top = rx::frag(banner(c, library), video_delete_confirmation(c));
  if (downloads.empty() && importing.empty())
    return el("div").cls("scenes-pane import-tasks-pane").children(
        std::move(top), empty_note("No imports in progress."));
  // The downloads, then the videos; only those in view and a screen on each
  // side are in the page.
  auto rows = std::make_shared<const ImportRows>(ImportRows{downloads, std::move(importing), pipeline_progress(c)});
  const std::size_t count = rows->downloads.size() + rows->videos.size();
  // The list calls this after the pane has returned, so the rows are held by shared pointer, while
  // the cells are held by reference and must outlive the list. Indexes run through the downloads
  // first: with 2 downloads and 3 videos the count is 5, and index 3 is videos[1].
  auto card = [&c, rows](std::size_t i) {
    if (i < rows->downloads.size()) {
      const ActiveDownload& d = rows->downloads[i];
      // The index keeps two downloads with one path apart, and the prefix keeps a download apart
      // from a video with the same path.
      return download_card(c, d).key("download:" + std::to_string(i) + d.path);
    }
    const LibraryVideo& v = rows->videos[i - rows->downloads.size()];
    return import_card(c, v, rows->progress).key("video:" + v.path.string());
  };
  return el("div").cls("scenes-pane import-tasks-pane").children(
      std::move(top), rx::window_list(el("div").cls("import-tasks"), count, std::move(card)));
}

void cancel_download(const RootCells& c, const std::string& video_path) {
  // Peeked, as an action should not subscribe, and edited as a copy, so that the change reaches
  // subscribers through set.
  auto downloads = c.pending_imports.peek();
  std::erase_if(downloads, [&](const PendingImport& p) { return p.path == video_path; });
  c.pending_imports.set(std::move(downloads));
  // The download stops before its folder goes, so it cannot recreate it.
  remove_after_jobs_stop(c, video_path, [video_path](const LibraryRemovals& removals) {
    // The row has already left the view by now, so a failed removal is only logged.
    if (auto done = removals.discard_import_folder(video_path); !done)
      base::diag("imports", "cancel rm err for {}: {}", video_path, done.error().chain());
  });
}

void cancel_import(const RootCells& c, const fs::path& video) {
  const auto& open = c.open_video.peek();
  // An open video is closed before its files go, so that the root no longer points at a path being
  // deleted. Cancelling any other video leaves the open one and the current view alone.
  if (open && open->path == video) {
    c.open_video.set(std::nullopt);
    c.current_view.set(view::kImports);
  }
  remove_video_and_clips(c, video, {"imports", "cancel clip-dir err", "cancel delete err"});
}

void open_finished_video(const RootCells& c, const fs::path& video) {
  // The video is set before the view changes, so the transcript view already finds it when it is
  // shown.
  c.open_video.set(OpenVideo{video, video_page_url(video)});
  c.import_finished_banner.set(std::nullopt);
  c.current_view.set(view::kTranscript);
}

}  // namespace tv
