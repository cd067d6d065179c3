/*
 * Lays out videos and clips on disk inside a temporary home and renders one library pane over them
 * without a browser. SetUp saves a session before it asks for the workspace folder, and add_video
 * and add_clip write beneath that folder, so a test normally fills it first and mounts afterwards.
 * mount() leaves the pane and the fixture where the static Harness can find them; the first render
 * hands back the cells, and from then on a test drives the pane through cells() and the host.
 * TearDown unmounts, waits for queued writes, and only after it does the temporary home go.
 */
#pragma once
// A signed-in workspace in a temporary home with videos written as the import
// leaves them (file, info.json, scene report, transcript, clips), and a
// headless host rendering one of the library panes over the root's cells.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "app/collections.h"
#include "app/record_writes.h"
#include "app/session.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/process.h"
#include "clips/clip_record.h"
#include "media/jobs.h"
#include "media/library/library.h"
#include "media/library/video_info.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"

namespace tv::testing {

namespace fs = std::filesystem;

// The constructor takes what most tests vary; transcript, clips and local_file are set on the
// object afterwards. The size reaches the disk only together with a duration, because both are
// stored in the scene report.
struct FixtureVideo {
  FixtureVideo(std::string u, std::string t, bool done = true, std::uint64_t imported = 100,
               std::optional<double> secs = std::nullopt, std::pair<std::uint32_t, std::uint32_t> wh = {0, 0})
      : uuid(std::move(u)), title(std::move(t)), finished(done), imported_at(imported), duration(secs), size(wh) {}
  std::string uuid;
  std::string title;
  bool finished = true;
  std::uint64_t imported_at = 100;
  std::optional<double> duration;
  std::pair<std::uint32_t, std::uint32_t> size{0, 0};
  // When unset no transcript file is written at all; an empty string still writes one, with an
  // empty text.
  std::optional<std::string> transcript;
  int clips = 0;
  bool local_file = true;  // false: only in the cloud
};

// A job of the video that runs until its cancel flag is raised, as a real
// one whose child process the flag kills; it unregisters as it ends.
class RunningJob {
 public:
  // If the registry refuses the job, the test gets a failure and flag_ and thread_ stay empty,
  // which the destructor and cancelled() both allow for.
  RunningJob(const fs::path& video, JobKind kind) {
    auto ticket = JobRegistry::global().try_start(video, kind);
    EXPECT_TRUE(ticket);
    if (!ticket) return;
    // Taken before the ticket is moved into the thread, since this function's ticket must not be
    // used after that.
    flag_ = ticket->cancel_flag();
    // The thread's callable owns the ticket, so the job stays registered while the child process
    // runs.
    thread_ = std::thread([ticket = std::move(*ticket)] {
      base::RunOptions opts;
      opts.argv = {"sleep", "600"};
      opts.cancel = ticket.cancel_flag().get();
      (void)base::run(opts);
    });
  }
  // Declaring the copy operations also keeps the compiler from generating moves, so a job stays in
  // the scope that started it.
  RunningJob(const RunningJob&) = delete;
  RunningJob& operator=(const RunningJob&) = delete;
  // Ends the job should the code under test not have (a failing test).
  ~RunningJob() {
    // The flag goes up before the join; the other way round the join would wait out the 600
    // seconds of the sleep.
    if (flag_) flag_->store(true);
    if (thread_.joinable()) thread_.join();
  }
  // Also false when the job never started, as there is no flag then.
  bool cancelled() const { return flag_ && flag_->load(); }

 private:
  CancelFlag flag_;
  std::thread thread_;
};

// The number is written in hex into the first and the last group: uuid_n(10) is
// 0000000a-0000-4000-8000-00000000000a. Different numbers therefore differ in their first group,
// which add_video relies on for its clip ids.
inline std::string uuid_n(int n) {
  return fmt::format("{:08x}-0000-4000-8000-{:012x}", n, n);
}

class LibraryFixture : public ::testing::Test {
 protected:
  using PaneFnPtr = rx::El (*)(const RootCells&);

  void SetUp() override {
    // A deletion's cloud copies go through the network, and a failed request
    // marks the whole process offline: the panes' tests stop at the edge.
    set_cloud_prefix_deleter([](std::string, std::vector<std::string>) {});
    // A failed save ends SetUp here, with ws_ still empty.
    ASSERT_TRUE(save_session(Session{"d", "r", std::nullopt, std::nullopt, std::nullopt}).ok());
    ws_ = workspace_dir().value();
  }
  void TearDown() override {
    // The pane goes before the drain, so saves it queues up to its very end are still waited for.
    host_.runtime().unmount_all();
    // Queued saves land before the home goes.
    (void)drain_record_writes(std::chrono::seconds(30));
    // Takes out the callback set in SetUp, so that it doesn't stay behind for later tests of the
    // same process.
    set_cloud_prefix_deleter(nullptr);
  }

  // Returns the path of the mp4 even when local_file is false and no such file was written. Adding
  // the same uuid again overwrites its record.
  fs::path add_video(const FixtureVideo& v) {
    const fs::path folder = ws_ / "original-videos" / v.uuid;
    const fs::path video = folder / (v.uuid + ".mp4");
    fs::create_directories(folder);
    if (v.local_file) testsupport::write_text(video, "x");
    VideoInfo info;
    info.uuid = v.uuid;
    info.original_filename = v.uuid + ".mp4";
    info.title = v.title;
    info.imported_at_unix = v.imported_at;
    info.ext = "mp4";
    // For an unfinished video the statuses keep their defaults.
    if (v.finished)
      info.import_status.scenes = info.import_status.faces = info.import_status.transcribing =
          info.import_status.clips = info.import_status.clip_titles = StepStatus::done();
    EXPECT_TRUE(write_video_info(video, info).ok());
    // Without a duration there is no scene report, and v.size is left unused.
    if (v.duration) {
      SceneReport r;
      r.schema_version = kSceneSchemaVersion;
      r.duration = *v.duration;
      r.source_width = v.size.first;
      r.source_height = v.size.second;
      fs::create_directories(scene_report_path(video).parent_path());
      testsupport::write_text(scene_report_path(video), serialize_scene_report(r));
    }
    if (v.transcript) {
      fs::create_directories(transcript_json_path(video).parent_path());
      base::json::Json doc = {{"text", *v.transcript}, {"words", base::json::Json::array()}};
      testsupport::write_text(transcript_json_path(video), doc.dump());
    }
    // The first nine characters are the first group and its dash, so clip 2 of uuid_n(1) is
    // 00000001-1111-4111-8111-000000000002, and videos with different first groups never share a
    // clip id.
    for (int k = 0; k < v.clips; ++k) add_clip(v.uuid, v.uuid.substr(0, 9) + fmt::format("1111-4111-8111-{:012x}", k), k);
    return video;
  }

  // k sets the length, the creation time and the text, so clips made with rising k also rise by
  // date: k = 2 ends at 7000 ms and is created at 1002. The video itself need not exist, since
  // only the clip's own folder is written.
  Clip add_clip(const std::string& video_uuid, const std::string& uuid, int k,
                std::optional<std::string> title = std::nullopt) {
    Clip c;
    c.uuid = uuid;
    c.video_uuid = video_uuid;
    c.start_ms = 0;
    c.end_ms = 5000 + k * 1000;
    c.created_at_unix = 1000 + static_cast<std::uint64_t>(k);
    c.text = "clip text " + std::to_string(k);
    c.title = std::move(title);
    const fs::path folder = ws_ / "clips" / video_uuid / uuid;
    fs::create_directories(folder);
    testsupport::write_text(folder / "clip.json", serialize_clip(c));
    return c;
  }

  // The pane, the callback and current() have to be set before host_.mount, because Harness reads
  // them while rendering. Clearing cells_ makes the next render pick up the new cells and run
  // `prepare` again, so a test may mount several panes in turn.
  void mount(PaneFnPtr pane, std::function<void(RootCells&)> prepare = {}) {
    pane_ = pane;
    prepare_ = std::move(prepare);
    cells_ = nullptr;
    current() = this;
    host_.mount(rx::component(Harness, "Harness"));
    host_.settle();
  }
  // Valid only after mount(); before it the pointer is null.
  RootCells& cells() { return *cells_; }
  std::string text(std::string_view sel) { return rx::headless::text_content(host_.get(sel)); }
  std::vector<std::string> texts(std::string_view sel) {
    std::vector<std::string> out;
    for (auto* n : host_.find_all(sel)) out.push_back(rx::headless::text_content(n));
    return out;
  }
  // Opens the n-th dropdown under `scope` (a search field's scope picker
  // counts) and picks the option labelled `label`.
  void choose(std::string_view scope, std::size_t n, std::string_view label) {
    // n counts from zero in the order the host finds the triggers.
    auto triggers = host_.find_all(std::string(scope) + " .dd-trigger");
    ASSERT_LT(n, triggers.size());
    host_.click(triggers[n]);
    host_.settle();
    // The items are looked for in the whole page, not under `scope`, and the first one with
    // exactly this label is taken.
    for (auto* item : host_.find_all(".dd-menu .dd-item-label"))
      if (rx::headless::text_content(item) == label) {
        // The click goes to the option around the label. The function returns straight after
        // settling, as the nodes found before may be gone by then.
        host_.click(item->parent);
        host_.settle();
        return;
      }
    FAIL() << "no option " << label << " in " << host_.html();
  }
  // Only dispatches the event; the caller has to settle the host before looking at the result.
  bool click_shift(rx::headless::DomNode* n) {
    return host_.dispatch(n, "click", base::json::Json{{"shift", true}});
  }

  // Declared first, so it exists before the other members and is destroyed after the host, which
  // may still refer to files in it.
  testsupport::TempHome home_;
  testsupport::DiagCapture diag_;
  fs::path ws_;
  rx::headless::HeadlessHost host_;

 private:
  // Harness is a static function and can't capture the fixture, so it finds it through this
  // pointer. It holds one fixture at a time, the last to call mount().
  static LibraryFixture*& current() {
    static LibraryFixture* f = nullptr;
    return f;
  }
  static rx::El Harness(rx::Cx& cx) {
    LibraryFixture* f = current();
    RootCellSources s;
    // Favorites and video collections are read from the temporary home, so a test can save them
    // there; the session, the sidebar width, the image collections and the drafts are always empty
    // here.
    s.session = [] { return std::optional<Session>{}; };
    s.saved_sidebar_width = [] { return std::optional<std::uint32_t>{}; };
    s.favorites = [] { return load_favorites(); };
    s.video_collections = [] { return load_collections(CollectionKind::Videos); };
    s.image_collections = [] { return std::vector<Collection>{}; };
    s.x_drafts = [] { return std::vector<Draft>{}; };
    RootCells& c = use_root_cells(cx, s);
    // True only in the first render after mount(). `prepare` therefore sets its cells before the
    // pane first reads them, and later renders don't undo what the test has changed since.
    if (!f->cells_) {
      f->cells_ = &c;
      if (f->prepare_) f->prepare_(c);
    }
    return f->pane_(c);
  }

  PaneFnPtr pane_ = nullptr;
  std::function<void(RootCells&)> prepare_;
  // Borrowed from the mounted component, not owned.
  RootCells* cells_ = nullptr;
};

}  // namespace tv::testing
