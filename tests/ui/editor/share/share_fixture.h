/*
 * Lets a test drive the share step from both sides: through the page, by clicking in rows found by
 * position, and through the render services underneath. ShareTest::mount() joins a clip, its
 * signals and the services from services_over() into one StepShare component. Those services start
 * as a copy of the real ones, with exports, renders and downloads redirected to a FakeRegistry
 * that they hold by reference, so the registry must outlive the mounted step. A test usually
 * writes exports.json, mounts, clicks, and then reads what registry_ or platform_ recorded.
 * Statuses travel the other way, from report() to the listeners the step registered.
 */
#pragma once
// The Download & Share step mounted alone on the headless host, in a
// temporary workspace, with a stand-in render registry the test drives: it
// records starts, cancels, downloads and listeners, and reports statuses as
// the real registry's watcher would (from its own thread).

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "clips/exports.h"
#include "desktop/platform.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "ui/editor/share/share_services.h"
#include "support/zone_guard.h"
#include "ui/editor/share/step_share.h"
#include "../editor_fixture.h"
#include "../subtitle_fixture.h"

namespace tv::share_test {

using render::FormatRenderStatus;
using render::StatusListener;
namespace fs = std::filesystem;

using testing::poll_until;

// Holds at most one run per format: `running` has the latest status of each format under way.
// Listeners are kept apart from runs, so an ending status removes the run but leaves its listeners
// until they are detached.
struct FakeRegistry {
  std::mutex mu;
  std::map<std::uint64_t, std::pair<ExportFormat, StatusListener>> listeners;
  std::map<ExportFormat, FormatRenderStatus> running;
  std::vector<render::RenderRequest> started;
  std::vector<ExportFormat> cancelled;
  std::vector<std::uint64_t> detached;
  std::vector<fs::path> downloads;
  StatusListener download_listener;
  // Makes start_render answer "already rendering" even when nothing runs.
  bool refuse = false;
  // Counts how often the exports file was read through the services, so that a test can notice
  // extra loading.
  int reads = 0;
  // Incremented before use, so the first id is 1 and 0 stays free for attach to mean that nothing
  // is running.
  std::uint64_t next = 0;

  // A status as the watcher thread reports it; an ending status ends the run.
  void report(ExportFormat f, const FormatRenderStatus& s) {
    // The listeners are copied under the lock and called after it is released. A listener that
    // detaches itself would otherwise block on `mu`, which is not recursive.
    std::vector<StatusListener> out;
    {
      std::lock_guard lk(mu);
      if (s.rendering())
        running[f] = s;
      else
        running.erase(f);
      for (auto& [id, l] : listeners)
        if (l.first == f) out.push_back(l.second);
    }
    // Runs the listeners off the caller's thread, as a watcher would, and joins, so every listener
    // has returned by the time report() does.
    std::thread([out, s] {
      for (auto& l : out) l(s);
    }).join();
  }
  std::size_t listening(ExportFormat f) {
    std::lock_guard lk(mu);
    std::size_t n = 0;
    for (auto& [id, l] : listeners) n += l.first == f;
    return n;
  }
};

// Without a chat argument the copied service keeps its real chat call, so tests that generate text
// pass their own.
inline std::shared_ptr<const share::ShareServices> services_over(FakeRegistry& r, share::ChatCall chat = {}) {
  auto s = std::make_shared<share::ShareServices>(*share::real_share_services());
  s->read_exports = [&r](const std::string& v, const std::string& c) {
    ++r.reads;
    return read_exports_file(v, c);
  };
  // The id is stored before the first status goes out. That status is sent on the caller's thread
  // with the lock held, so a listener must not call back into the registry from it. A refused
  // start leaves no listener, no request and an untouched id.
  s->start_render = [&r](render::RenderRequest req, StatusListener l, std::uint64_t* id) -> base::Status {
    std::lock_guard lk(r.mu);
    if (r.refuse || r.running.count(req.format)) return base::Error(std::string(render::kAlreadyRendering));
    r.running[req.format] = FormatRenderStatus::cutting();
    r.listeners[*id = ++r.next] = {req.format, l};
    r.started.push_back(std::move(req));
    l(FormatRenderStatus::cutting());
    return base::ok_status();
  };
  s->running_status = [&r](const std::string&, ExportFormat f) -> std::optional<FormatRenderStatus> {
    std::lock_guard lk(r.mu);
    auto it = r.running.find(f);
    if (it == r.running.end()) return std::nullopt;
    return it->second;
  };
  // Joins a run already under way, as when the step is mounted again during a render. The current
  // status is reported at once, so the row need not wait for the next one.
  s->attach = [&r](const std::string&, ExportFormat f, StatusListener l) -> std::uint64_t {
    std::lock_guard lk(r.mu);
    auto it = r.running.find(f);
    if (it == r.running.end()) return 0;
    r.listeners[++r.next] = {f, l};
    l(it->second);
    return r.next;
  };
  s->detach = [&r](std::uint64_t id) {
    std::lock_guard lk(r.mu);
    r.detached.push_back(id);
    r.listeners.erase(id);
  };
  // Only notes the request. The run stays in `running` until the test reports an ending status,
  // which allows checks on the time in between.
  s->cancel = [&r](const std::string&, ExportFormat f) { r.cancelled.push_back(f); };
  // Nothing is fetched: the listener is kept, and the test decides the outcome by calling it.
  s->download = [&r](fs::path p, ExportFormat, StatusListener l) {
    r.downloads.push_back(std::move(p));
    r.download_listener = std::move(l);
  };
  if (chat) s->chat = std::move(chat);
  return s;
}

class ShareTest : public subtitle_test::EditorTest {
 protected:
  // Export times show in the local zone; UTC here, so that they read as stored.
  testsupport::ZoneGuard zone_{"UTC"};
  ShareTest() { desktop::set_platform(&platform_); }
  // Unmounting comes first, while the registry, the signals and the platform still exist for any
  // cleanup the step does. The platform pointer is then cleared because platform_ is about to be
  // destroyed.
  ~ShareTest() override {
    host_.mount(rx::nothing());
    desktop::set_platform(nullptr);
  }

  // Each call makes new clip, step and flag signals but reuses params_, so parameters set before
  // mounting are seen by the step and survive a second mount.
  void mount(std::shared_ptr<const share::ShareServices> services = nullptr) {
    if (!services) services = services_over(registry_);
    EditorClip open;
    open.video = video_path();
    open.clip.video_uuid = subtitle_test::kVideo;
    open.clip.uuid = subtitle_test::kClip;
    open.clip.text = clip_text_;
    open.clip.start_word = 0;
    open.clip.end_word = 3;
    editor_ = EditorState{rx::Signal<EditorClip>(open), params_, rx::Signal<EditorStep>(EditorStep::Share),
                          rx::Signal<std::uint64_t>(0), rx::Signal<bool>(false), nullptr};
    host_.mount(rx::component(share::StepShare, share::StepShareProps{editor_, {target_.subtitles, target_.active_language}, services}, "StepShare"));
  }
  void unmount() { host_.mount(rx::nothing()); }

  fs::path video_path() const { return *workspace_dir() / "original-videos" / subtitle_test::kVideo / "v.mp4"; }
  // A record, with a file on disk unless `on_disk` is false.
  ExportRecord record(ExportFormat f, const std::string& name, const std::string& at, bool on_disk = true) {
    const fs::path file = clip_folder() / name;
    if (on_disk) {
      fs::create_directories(file.parent_path());
      testsupport::write_text(file, "mp4");
    }
    // The path is stored in the form export_relpath gives, and the language is left unset. Tests
    // about languages fill it in afterwards.
    return {f, export_relpath(file.string()), at, std::nullopt};
  }
  // Replaces the whole file and keeps the order of the records, which matters where two have the
  // same time.
  void write_exports(const std::vector<ExportRecord>& records) {
    fs::create_directories(clip_folder());
    testsupport::write_text(clip_folder() / "exports.json", serialize_exports_file({1, records}));
  }
  std::string abs(const std::string& name) const { return (clip_folder() / name).string(); }

  // The row of a format, by its position.
  rx::headless::DomNode* row(int i) { return host_.find_all(".share-row").at(static_cast<std::size_t>(i)); }
  std::string row_text(int i) { return rx::headless::text_content(row(i)); }
  rx::headless::DomNode* in_row(int i, std::string_view selector) { return rx::headless::query(row(i), selector); }
  // The label must match the button's whole text. A missing button gives null, which lets a test
  // assert its absence.
  rx::headless::DomNode* button_in_row(int i, std::string_view label) {
    for (auto* n : rx::headless::query_all(row(i), "button"))
      if (rx::headless::text_content(n) == label) return n;
    return nullptr;
  }
  // Returns the bar's inline style, or an empty string when the row shows no bar.
  std::string bar_of(int i) {
    auto* bar = in_row(i, ".share-row-progress-bar");
    return bar ? *bar->attr("style") : "";
  }
  std::vector<std::string> buttons_of(int i) {
    std::vector<std::string> out;
    for (auto* n : rx::headless::query_all(row(i), "button")) out.push_back(rx::headless::text_content(n));
    return out;
  }

  FakeRegistry registry_;
  desktop::RecordingPlatform platform_;
  rx::Signal<ClipParameters> params_{default_clip_params()};
  EditorState editor_;
  std::string clip_text_ = "hello there world";
};

}  // namespace tv::share_test
