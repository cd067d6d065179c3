/*
 * Runs each render as two halves joined by the job's progress channel: a pool task that renders,
 * and a detached watcher thread that reads the messages, records a finished export and passes
 * statuses on. Registry holds the state they share with the callers, under one mutex. A render is
 * claimed there before either half starts and removed by its watcher as the last step, so whoever
 * waits for the end also waits for the record and the mark. Cancelling only raises a flag; the
 * entry stays until the watcher is through. Cloud downloads and the file manager call do not use
 * the registry.
 */
#include "render/format_render.h"

#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <utility>

#include <glib.h>

#include "base/log.h"
#include "base/process.h"
#include "base/thread_pool.h"
#include "clips/exports.h"
#include "clips/render_marks.h"
#include "clips/subtitles_file.h"
#include "media/covers.h"
#include "render/formats.h"
#include "render/render_driver.h"
#include "render/render_job.h"

namespace tv::render {

namespace fs = std::filesystem;

namespace {

using Key = std::pair<std::string, ExportFormat>;

// One running render, present in the registry from claim to finish. The status is the last one
// published, kept for listeners that attach later.
struct Running {
  CancelFlag cancel;
  FormatRenderStatus status;
  std::map<std::uint64_t, StatusListener> listeners;
  bool keep_mark = false;  // stopped by a quit
};

class Registry {
 public:
  static Registry& get() {
    static Registry* r = new Registry();  // lives as long as detached watchers may
    return *r;
  }

  // Registers a new render; false when one of the key is running. `id` gets
  // the first listener's id (0 without one).
  bool claim(const Key& key, CancelFlag cancel, StatusListener first, std::uint64_t& id) {
    std::lock_guard lk(mu_);
    id = 0;
    if (running_.count(key)) return false;
    Running r{std::move(cancel), FormatRenderStatus::cutting(), {}, false};
    // Ids start at 1 and are shared by all renders, which leaves 0 free for "no listener" and lets
    // detach work from the id alone.
    if (first) r.listeners.emplace(id = ++next_id_, std::move(first));
    running_.emplace(key, std::move(r));
    return true;
  }

  // Listeners are copied under the lock and called after it is released, so they may call back
  // into the registry and a slow one does not hold up other renders. A listener detached in
  // between can still get this one status.
  void publish(const Key& key, const FormatRenderStatus& status) {
    std::vector<StatusListener> targets;
    {
      std::lock_guard lk(mu_);
      auto it = running_.find(key);
      if (it == running_.end()) return;
      it->second.status = status;
      for (auto& [id, l] : it->second.listeners) targets.push_back(l);
    }
    for (auto& l : targets) l(status);
  }

  void finish(const Key& key) {
    {
      std::lock_guard lk(mu_);
      running_.erase(key);
    }
    // All waiters are woken because they wait for different things: wait for one key, cancel_all
    // for an empty map.
    ended_.notify_all();
  }

  std::optional<FormatRenderStatus> status(const Key& key) {
    std::lock_guard lk(mu_);
    auto it = running_.find(key);
    if (it == running_.end()) return std::nullopt;
    return it->second.status;
  }

  // The current status goes out under the lock: a report published meanwhile
  // waits for it, so the newcomer never sees an older status last.
  std::uint64_t attach(const Key& key, StatusListener listener) {
    std::lock_guard lk(mu_);
    auto it = running_.find(key);
    if (it == running_.end()) return 0;
    const std::uint64_t id = ++next_id_;
    it->second.listeners.emplace(id, listener);
    // This call runs with mu_ held, and the mutex is not recursive: the listener must not call a
    // function that uses the registry from here.
    listener(it->second.status);
    return id;
  }

  // An id that is 0 or belongs to an ended render matches nothing and changes nothing.
  void detach(std::uint64_t id) {
    std::lock_guard lk(mu_);
    for (auto& [key, r] : running_) r.listeners.erase(id);
  }

  bool any() {
    std::lock_guard lk(mu_);
    return !running_.empty();
  }

  bool cancel_all(std::chrono::milliseconds bound, bool keep_marks) {
    std::unique_lock lk(mu_);
    for (auto& [key, r] : running_) {
      *r.cancel = true;
      // Once set, the wish to keep the mark stays: a later cancel without it does not take it
      // back.
      r.keep_mark = r.keep_mark || keep_marks;
    }
    // The wait releases mu_, which the watchers need in order to publish their last status and
    // remove their entries.
    return ended_.wait_for(lk, bound, [&] { return running_.empty(); });
  }

  // Has to be asked before finish: once the entry is gone the answer is false.
  bool keeps_mark(const Key& key) {
    std::lock_guard lk(mu_);
    auto it = running_.find(key);
    return it != running_.end() && it->second.keep_mark;
  }

  void cancel(const Key& key) {
    std::lock_guard lk(mu_);
    if (auto it = running_.find(key); it != running_.end()) *it->second.cancel = true;
  }

  // Returns at once when no render of the key runs.
  void wait(const Key& key) {
    std::unique_lock lk(mu_);
    ended_.wait(lk, [&] { return running_.count(key) == 0; });
  }

 private:
  std::mutex mu_;
  std::condition_variable ended_;
  std::map<Key, Running> running_;
  std::uint64_t next_id_ = 0;
};

// A failure to write the record is only logged: the exported file exists, and the render still
// reports finished.
void record_export(const std::string& video_uuid, const std::string& clip_uuid, ExportFormat format,
                   const std::optional<std::string>& language, const fs::path& path) {
  ExportRecord record;
  record.format = format;
  record.path = export_relpath(path.string());
  record.exported_at = utc_timestamp_now();
  record.language = language;
  if (auto st = append_export_record(video_uuid, clip_uuid, std::move(record)); !st.ok())
    base::diag("share", "record export err: {}", st.error().chain());
}

// The export's first frame as its format's cover beside it ("cover-9x16.webp"),
// which the pictures of a post of this export show: a 9:16 post previews as
// 9:16, not as the clip's landscape cover. A failure is only logged; the
// clip's cover stands in.
void write_format_cover(ExportFormat format, const fs::path& export_path) {
  const fs::path out = export_path.parent_path() / fmt::format("cover-{}.webp", format_key(format));
  if (auto st = extract_cover_at_time(export_path, out, 0.0, false); !st.ok())
    base::diag("share", "format cover err: {}", st.error().chain());
}

}  // namespace

// Done, Failed and Cancelled each end the loop, and so does a recv that yields nothing.
void watch_render_progress(const std::string& video_uuid, const std::string& clip_uuid,
                           ExportFormat format, const std::optional<std::string>& language,
                           ProgressSender receiver, const StatusListener& on_status) {
  auto report = [&](const FormatRenderStatus& s) {
    if (on_status) on_status(s);
  };
  while (auto msg = receiver->recv()) {
    if (std::holds_alternative<progress::Cutting>(*msg)) {
      report(FormatRenderStatus::cutting());
    } else if (auto* o = std::get_if<progress::Overlay>(&*msg)) {
      report(FormatRenderStatus::overlay(o->done, o->total));
    } else if (std::holds_alternative<progress::Merging>(*msg)) {
      report(FormatRenderStatus::merging());
    } else if (auto* d = std::get_if<progress::Done>(&*msg)) {
      // Record and cover are written before the status goes out, so a listener that reads the
      // clip's exports on "finished" does not come too early.
      record_export(video_uuid, clip_uuid, format, language, d->path);
      write_format_cover(format, d->path);
      report(FormatRenderStatus::finished(d->path.string()));
      return;
    } else if (auto* f = std::get_if<progress::Failed>(&*msg)) {
      report(FormatRenderStatus::failed(f->message));
      return;
    } else if (std::holds_alternative<progress::Cancelled>(*msg)) {
      // A cancelled render is reported as idle and not as a failure, so there is no message to
      // show.
      report(FormatRenderStatus::idle());
      return;
    }
  }
}

base::Status start_format_render(RenderRequest request, StatusListener listener,
                                 std::uint64_t* listener_id) {
  const Key key{request.clip.uuid, request.format};
  RenderJob job;
  job.clip = request.clip;
  job.params = request.params;
  job.params.format = request.format;
  // Given subtitles are moved out of the request. When the read yields none, an empty
  // SubtitlesFile takes their place and the render goes on without lines.
  job.subtitles = request.subtitles ? std::move(*request.subtitles)
                                    : read_subtitles_file(request.clip.video_uuid, request.clip.uuid, std::nullopt)
                                          .value_or(SubtitlesFile{});
  job.source_path = request.source_path;
  job.format = request.format;
  job.debug_timing = request.debug_timing;

  std::uint64_t id = 0;
  // The check and the insert happen under one lock, so of two simultaneous starts for a key only
  // one gets through. The other returns here, before any mark, thread or task exists.
  if (!Registry::get().claim(key, job.cancel, listener, id))
    return base::Error(std::string(kAlreadyRendering));
  // The id is stored and Cutting reported before the watcher thread starts, so the caller's
  // listener gets Cutting ahead of whatever the watcher publishes. This first call comes on the
  // caller's own thread.
  if (listener_id) *listener_id = id;
  if (listener) listener(FormatRenderStatus::cutting());

  // Set before the watcher exists, since the watcher clears it: set afterwards, a render that
  // ended quickly could leave its mark behind.
  mark_render_running(request.clip.video_uuid, key.first, key.second);
  ProgressSender channel = job.progress;
  // The thread is detached and outlives this call, so it captures copies. The channel is taken
  // from the job before the job moves to the pool.
  std::thread([key, video_uuid = request.clip.video_uuid, language = request.language, channel] {
    watch_render_progress(video_uuid, key.first, key.second, language, channel,
                          [&key](const FormatRenderStatus& s) { Registry::get().publish(key, s); });
    // A render a quit stopped keeps its mark: the next start says so.
    if (!Registry::get().keeps_mark(key)) clear_render_mark(video_uuid, key.first, key.second);
    // Comes last because it releases those waiting for the render, and because keeps_mark above
    // still needs the entry.
    Registry::get().finish(key);
  }).detach();
  base::blocking_pool().post(
      [job = std::move(job)]() mutable { render_clip_export(std::move(job)); });
  // Success only means the render was started; how it ends reaches the caller through the
  // listener.
  return base::ok_status();
}

bool any_render_running() { return Registry::get().any(); }

bool stop_renders_for_quit(std::chrono::milliseconds bound) {
  return Registry::get().cancel_all(bound, true);
}

std::optional<FormatRenderStatus> running_render_status(const std::string& clip_uuid,
                                                        ExportFormat format) {
  return Registry::get().status({clip_uuid, format});
}

std::uint64_t attach_render_listener(const std::string& clip_uuid, ExportFormat format,
                                     StatusListener listener) {
  return Registry::get().attach({clip_uuid, format}, std::move(listener));
}

void detach_render_listener(std::uint64_t id) {
  Registry::get().detach(id);
}

void cancel_format_render(const std::string& clip_uuid, ExportFormat format) {
  Registry::get().cancel({clip_uuid, format});
}

bool cancel_all_renders(std::chrono::milliseconds bound) {
  return Registry::get().cancel_all(bound, false);
}

void wait_for_render(const std::string& clip_uuid, ExportFormat format) {
  Registry::get().wait({clip_uuid, format});
}

void download_cloud_export(fs::path path, ExportFormat /*format*/, StatusListener on_status) {
  base::blocking_pool().post([path = std::move(path), on_status = std::move(on_status)] {
    FormatRenderStatus result;
    // Exceptions from the fetch become a failed status, so the listener hears of the end in that
    // case too. The listener itself is called outside the try.
    try {
      auto st = fetch_file_local(path);
      if (st.ok()) {
        result = FormatRenderStatus::finished(path.string());
      } else {
        base::diag("share", "cloud-export download failed: {}", st.error().chain());
        result =
            FormatRenderStatus::failed("Couldn't download from cloud: " + st.error().message());
      }
    } catch (const std::exception& e) {
      base::diag("share", "cloud-export join err: {}", e.what());
      result = FormatRenderStatus::failed("Couldn't download from cloud.");
    }
    if (on_status) on_status(result);
  });
}

void reveal_in_finder(const fs::path& path) {
  // g_filename_to_uri accepts absolute paths only and returns null on failure, in which case the
  // folder is opened below.
  char* uri = g_filename_to_uri(fs::absolute(path).c_str(), nullptr, nullptr);
  if (uri) {
    base::RunOptions call;
    // A quote would end the GVariant string early; it is valid in a URI as %27.
    std::string item;
    for (const char* c = uri; *c; ++c) item += *c == '\'' ? std::string("%27") : std::string(1, *c);
    call.argv = {"gdbus",
                 "call",
                 "--session",
                 "--dest",
                 "org.freedesktop.FileManager1",
                 "--object-path",
                 "/org/freedesktop/FileManager1",
                 "--method",
                 "org.freedesktop.FileManager1.ShowItems",
                 "['" + item + "']",
                 ""};
    // The string belongs to GLib and is released with its own function; item already holds the
    // escaped copy.
    g_free(uri);
    call.timeout = std::chrono::seconds(10);
    auto r = base::run(call);
    // Anything but a successful exit, such as a missing gdbus or no file manager answering, falls
    // through to opening the parent folder, where the file is not selected.
    if (r.ok() && r->success()) return;
  }
  base::RunOptions open;
  open.argv = {"xdg-open", path.parent_path().string()};
  open.timeout = std::chrono::seconds(10);
  (void)base::run(open);
}

}  // namespace tv::render
