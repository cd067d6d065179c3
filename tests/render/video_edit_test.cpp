// A trim or crop as the video's own job: its outcome texts, the re-import
// its success starts whether or not anyone still listens, and one job per
// video at a time. The jobs are scripted; the real ones are tested apart.

#include <gtest/gtest.h>

#include <future>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <vector>

#include "media/jobs.h"
#include "render/video_edit.h"
#include "support/testsupport.h"

namespace tv::render {
namespace {

namespace fs = std::filesystem;

struct Recorder {
  std::mutex mu;
  std::vector<std::string> events;
  void add(std::string e) {
    std::lock_guard lk(mu);
    events.push_back(std::move(e));
  }
};

TEST(VideoEdit, OutcomesAndReimport) {
  using Run = std::function<base::Status()>;
  struct Case {
    const char* name;
    EditRequest request;
    Run run;
    bool listening;  // false: the screen that asked has unmounted
    EditOutcome want;
    std::vector<std::string> want_events;
  };
  const Run ok = [] { return base::ok_status(); };
  const Run wrapped = [] {
    return base::Status(base::Error("ffmpeg trim failed (exit 1): boom").wrap("trim \u2192 tmp"));
  };
  const Run crash = []() -> base::Status { throw std::runtime_error("lost"); };
  const Case cases[] = {
      {"trim done", TrimRequest{1, 2}, ok, true, {EditEnd::Done, "Re-importing\u2026"},
       {"end Re-importing\u2026", "reimport trim"}},
      {"crop done", CropRequest{0, 0, 1, 1}, ok, true, {EditEnd::Done, "Re-detecting faces\u2026"},
       {"end Re-detecting faces\u2026", "reimport crop"}},
      {"done after the screen went", TrimRequest{1, 2}, ok, false,
       {EditEnd::Done, "Re-importing\u2026"}, {"reimport trim"}},
      {"failure shows the outermost message only", TrimRequest{1, 2}, wrapped, true,
       {EditEnd::Failed, "Trim failed: trim \u2192 tmp"}, {"end Trim failed: trim \u2192 tmp"}},
      {"crash", CropRequest{0, 0, 1, 1}, crash, true, {EditEnd::Crashed, "Crop task crashed"},
       {"end Crop task crashed"}},
  };
  testsupport::TempDir dir;
  testsupport::DiagCapture quiet;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path video = dir.path() / "v.mp4";
    Recorder rec;
    std::optional<EditOutcome> got;
    auto progress = std::make_shared<base::Channel<JobProgress>>();
    EditHooks hooks;
    hooks.run = [&](const fs::path&, const EditRequest&, const JobProgressSender&,
                    const std::atomic<bool>*) { return c.run(); };
    hooks.reimport = [&](const fs::path& v, const EditRequest& r) {
      EXPECT_EQ(v, video);
      rec.add(std::holds_alternative<TrimRequest>(r) ? "reimport trim" : "reimport crop");
    };
    std::function<void(const EditOutcome&)> on_end;
    if (c.listening)
      on_end = [&](const EditOutcome& o) {
        got = o;
        rec.add("end " + o.status);
        // The job no longer counts as running once its outcome is known,
        // and its progress reader has been let go.
        EXPECT_FALSE(JobRegistry::global().running(video, JobKind::Edit));
        EXPECT_TRUE(progress->closed());
      };
    auto ticket = JobRegistry::global().try_start(video, JobKind::Edit);
    ASSERT_TRUE(ticket.has_value());
    run_video_edit(std::move(*ticket), video, c.request, progress, on_end, hooks);
    if (c.listening) {
      EXPECT_EQ(got, c.want);
    }
    EXPECT_EQ(rec.events, c.want_events);
  }
}

// A job held open by the test: a remounted screen asking again is refused,
// another video is not, deleting the video raises the job's flag, and once
// it ends the video can be edited again.
TEST(VideoEdit, OneJobPerVideo) {
  testsupport::TempDir dir;
  const fs::path video = dir.path() / "v.mp4";
  const fs::path other = dir.path() / "w.mp4";
  testsupport::write_text(video, "v");

  std::promise<void> started, release;
  std::shared_future<void> gate = release.get_future().share();
  std::promise<bool> saw_cancel;
  std::promise<void> reimported;
  EditHooks held;
  held.run = [&](const fs::path&, const EditRequest&, const JobProgressSender&,
                 const std::atomic<bool>* cancel) {
    started.set_value();
    gate.wait();
    saw_cancel.set_value(cancel && cancel->load());
    return base::Status(base::Error("trim cancelled"));
  };
  std::promise<EditOutcome> first_end;
  ASSERT_TRUE(start_video_edit(video, TrimRequest{1, 2}, nullptr,
                               [&](const EditOutcome& o) { first_end.set_value(o); }, held));
  started.get_future().wait();

  EditHooks never;
  never.run = [](const fs::path&, const EditRequest&, const JobProgressSender&,
                 const std::atomic<bool>*) -> base::Status {
    ADD_FAILURE() << "a second job ran";
    return base::ok_status();
  };
  EXPECT_FALSE(start_video_edit(video, CropRequest{0, 0, 1, 1}, nullptr, {}, never));
  EXPECT_FALSE(start_video_edit(dir.path() / "." / "v.mp4", TrimRequest{0, 1}, nullptr, {}, never))
      << "the same file by another spelling";

  auto other_ticket = JobRegistry::global().try_start(other, JobKind::Edit);
  EXPECT_TRUE(other_ticket.has_value()) << "another video is free";

  JobRegistry::global().cancel_video(video);
  release.set_value();
  EXPECT_TRUE(saw_cancel.get_future().get());
  EXPECT_EQ(first_end.get_future().get().status, "Trim failed: trim cancelled");

  EditHooks ok;
  ok.run = [](const fs::path&, const EditRequest&, const JobProgressSender&,
              const std::atomic<bool>*) { return base::ok_status(); };
  ok.reimport = [&](const fs::path&, const EditRequest&) { reimported.set_value(); };
  EXPECT_TRUE(start_video_edit(video, TrimRequest{1, 2}, nullptr, {}, ok));
  reimported.get_future().wait();
}

}  // namespace
}  // namespace tv::render
