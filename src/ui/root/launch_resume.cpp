#include "ui/root/launch_resume.h"

#include <thread>
#include <utility>

#include "base/thread_pool.h"
#include "base/unicode.h"
#include "clips/autogen/import_jobs.h"
#include "media/import/import_ended.h"
#include "media/import_status.h"
#include "media/import/library_repair.h"
#include "reactive/async/channel_sender.h"
#include "reactive/async/first_paint.h"
#include "reactive/reactive.h"
#include "ui/root/open_video_effect.h"
#include "ui/root/progress_forwarders.h"

namespace tv {

namespace fs = std::filesystem;

namespace {

struct RestartedDownload {
  PendingDownload download;
  std::optional<std::string> section_label;
};

// A channel whose forwarding task starts on the loop; the job's sender is
// handed back at once, and what it sends waits in the channel meanwhile.
template <class T, class Forward>
base::Sender<T> forwarded(const rx::Handle& root, Forward forward) {
  rx::Channel<T> channel;
  rx::post([root, channel, forward] { root.spawn(forward(channel)); });
  return rx::job_sender(channel);
}


// A detached thread that a test's virtual loop waits for.
template <class F>
void start_outside_loop(F body) {
  auto loop = rx::current_loop();
  loop->begin_outside_work();
  std::thread([body = std::move(body), loop]() mutable {
    body();
    loop->end_outside_work();
  }).detach();
}

// On the loop: each restarted download's row, then its job and the task
// that fills the row.
rx::Task<void> start_restarted_downloads(rx::Channel<RestartedDownload> restarts, RootCells c,
                                         ResumeJobs jobs) {
  while (auto r = co_await restarts.recv()) {
    const std::string path_text = base::text::lossy_utf8(r->download.path.string());
    PendingImport row;
    row.path = path_text;
    row.source_url = r->download.source_url;
    row.title = r->download.name;
    row.range = r->section_label;
    c.pending_imports.update([&](std::vector<PendingImport>& rows) { rows.push_back(row); });
    rx::Channel<DownloadProgress> progress;
    c.root_tasks.spawn(forward_download_progress(path_text, progress, c));
    start_outside_loop([download = r->download, sender = rx::job_sender(progress),
                        sinks = resume_sinks_for(r->download.path, c.root_tasks, c, jobs)]() mutable {
      resume_pending_download_task(download, std::move(sender), sinks);
    });
  }
}

// The walk reads every video's records and may start media tools: the first
// screen is drawn before it begins.
rx::Task<void> walk_after_first_paint(RootCells c, ResumeJobs jobs,
                                      rx::Channel<RestartedDownload> restarts) {
  co_await rx::first_paint();
  start_outside_loop([c, jobs, restarts = rx::job_sender(restarts)]() mutable {
    ResumeWalkHooks hooks;
    hooks.restart_download = [&](const PendingDownload& d, std::optional<std::string> label) {
      restarts.send(RestartedDownload{d, std::move(label)});
    };
    hooks.resume_video = [&](const fs::path& video) {
      start_outside_loop([video, sinks = resume_sinks_for(video, c.root_tasks, c, jobs)] {
        resume_one(video, sinks);
      });
    };
    resume_pending_imports(hooks);
    restarts = {};
  });
}

rx::Task<void> forward_clipgen_then_announce(fs::path video, rx::Channel<ClipGenEvent> events,
                                             RootCells c) {
  co_await forward_clipgen_events(video, events, c);
  announce_if_import_finished(c, video);
}

rx::Task<void> forward_titles_then_announce(
    fs::path video, rx::Channel<std::pair<std::uint64_t, std::uint64_t>> counts, RootCells c) {
  co_await forward_clip_title_progress(video, counts, c);
  announce_if_import_finished(c, video);
}

}  // namespace

ResumeSinks resume_sinks_for(const fs::path& video, const rx::Handle& root, const RootCells& c,
                             const ResumeJobs& jobs) {
  ResumeSinks s;
  s.jobs = jobs;
  s.transcribe = [=] {
    return forwarded<double>(
        root, [=](rx::Channel<double> ch) { return forward_transcribe_progress(video, ch, c); });
  };
  s.clipgen = [=] {
    return forwarded<ClipGenEvent>(
        root, [=](rx::Channel<ClipGenEvent> ch) { return forward_clipgen_events(video, ch, c); });
  };
  s.clip_titles = [=] {
    using Counts = std::pair<std::uint64_t, std::uint64_t>;
    return forwarded<Counts>(root, [=](rx::Channel<Counts> ch) {
      return forward_clip_title_progress(video, ch, c);
    });
  };
  s.analysis = [=] {
    return forwarded<AnalysisProgress>(root, [=](rx::Channel<AnalysisProgress> ch) {
      return forward_analysis_progress(video, ch, c);
    });
  };
  return s;
}

void retry_import(const RootCells& c, const fs::path& video) {
  // The row stops saying why at once; the run says anew how it went.
  const bool title_failed = ended_steps(video).video_title.has_value();
  forget_import_ended(video);
  c.library_revision.set(c.library_revision.peek() + 1);
  ResumeSinks sinks = resume_sinks_for(video, c.root_tasks, c);
  // The end of the clip or naming step says whether the import is finished
  // now, as the end of a new import's does.
  const rx::Handle root = c.root_tasks;
  sinks.clipgen = [=] {
    return forwarded<ClipGenEvent>(
        root, [=](rx::Channel<ClipGenEvent> ch) { return forward_clipgen_then_announce(video, ch, c); });
  };
  sinks.clip_titles = [=] {
    using Counts = std::pair<std::uint64_t, std::uint64_t>;
    return forwarded<Counts>(
        root, [=](rx::Channel<Counts> ch) { return forward_titles_then_announce(video, ch, c); });
  };
  start_outside_loop([video, sinks, title_failed, c] {
    // The transcription asks for the title itself when it is done.
    if (title_failed && !read_import_status(video).transcribing.is_pending()) title_video(video);
    const ResumePlan plan = resume_one(video, sinks);
    if (!plan.transcription && !plan.clips && !plan.clip_titles)
      rx::post([c, video] {
        c.library_revision.set(c.library_revision.peek() + 1);
        announce_if_import_finished(c, video);
      });
  });
}

void use_launch_resume(rx::Cx& cx, const RootCells& cells, ResumeJobs jobs) {
  cx.once([&] {
    const RootCells c = cells;
    rx::Channel<RestartedDownload> restarts;
    cx.spawn(start_restarted_downloads(restarts, c, jobs));
    cx.spawn(walk_after_first_paint(c, jobs, restarts));
    return true;
  });
}

}  // namespace tv
