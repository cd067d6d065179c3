#pragma once
// What the metadata card tests share: a signed-in home with one video and
// its record, and jobs the test holds at a gate, counts and scripts.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/workspaces.h"
#include "media/library/video_info.h"
#include "media/video_metadata/metadata_file.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/metadata/metadata_pane.h"
#include "ui/metadata/metadata_services.h"
#include "ui/root/root_cells.h"

namespace tv::metadata_test {

// A door the blocking jobs wait at until the test opens it. Waits are
// bounded so that a broken card fails the test instead of hanging it.
class Gate {
 public:
  void close() {
    std::lock_guard lk(mu_);
    open_ = false;
  }
  void open() {
    std::lock_guard lk(mu_);
    open_ = true;
    cv_.notify_all();
  }
  void wait() {
    std::unique_lock lk(mu_);
    cv_.wait_for(lk, std::chrono::seconds(20), [this] { return open_; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  bool open_ = true;
};

// Jobs that record their calls and answer as scripted. Every job waits at
// the gate first.
struct FakeJobs {
  Gate gate;
  std::atomic<int> generations{0};
  std::atomic<bool> saw_cancel{false};
  std::string generated_text = "generated";  // stored unless cancelled
  std::atomic<int> fills{0};
  std::function<base::Status(const fs::path&)> fill_result;  // default: ok
  std::atomic<int> cover_jobs{0};
  double cover_secs = -1;
  bool cover_reset = false;
  std::vector<std::int64_t> seeks;

  MetadataServicesPtr services() {
    auto s = std::make_shared<MetadataServices>();
    s->generate_field = [this](const fs::path& video, MetadataField f, const std::atomic<bool>& c) {
      ++generations;
      gate.wait();
      saw_cancel = c.load();
      if (!c.load()) (void)save_metadata_entry(video, f, generated_text);
    };
    s->ai_fill = [this](const fs::path& video, std::string_view) -> base::Status {
      ++fills;
      gate.wait();
      return fill_result ? fill_result(video) : base::ok_status();
    };
    s->import_cover = [this](const fs::path&, const fs::path&) -> base::Status {
      ++cover_jobs;
      gate.wait();
      return base::ok_status();
    };
    s->cover_at = [this](const fs::path&, const fs::path&, double secs, bool reset) -> base::Status {
      ++cover_jobs;
      cover_secs = secs;
      cover_reset = reset;
      gate.wait();
      return base::ok_status();
    };
    s->seek = [this](std::int64_t ms) { seeks.push_back(ms); };
    return s;
  }
};

// A card shown while `mounted` holds, so a test can take it away (the user
// leaves the view) and bring it back without settling the loop.
template <class P, rx::El (*Card)(rx::Cx&, const P&)>
struct Shown {
  P props;
  rx::Signal<bool> mounted;
  bool operator==(const Shown&) const = default;
};

template <class P, rx::El (*Card)(rx::Cx&, const P&)>
rx::El ShownCard(rx::Cx&, const Shown<P, Card>& s) {
  if (!s.mounted.read()) return rx::el("div").cls("left");
  return rx::component(Card, s.props, "Card");
}

template <class P, rx::El (*Card)(rx::Cx&, const P&)>
rx::El shown_card(P props, rx::Signal<bool> mounted) {
  return rx::component(ShownCard<P, Card>, Shown<P, Card>{std::move(props), std::move(mounted)},
                       "ShownCard");
}

// The pane as the root shows it, from the root's cells.
struct PaneProps {
  const RootCells* cells;
  MetadataServicesPtr services;
  bool operator==(const PaneProps&) const = default;
};

inline rx::El Pane(rx::Cx&, const PaneProps& p) {
  return rx::el("div").cls("side-area").child(metadata_pane(*p.cells, p.services));
}

// $HOME of its own, a current workspace, and "<dir>/v1/v1.mp4" with an
// info.json (no video bytes: the cards never read them).
class MetadataFixture : public ::testing::Test {
 protected:
  MetadataFixture() {
    EXPECT_TRUE(set_current_workspace("aaaaaaaa-1111-4111-8111-111111111111").ok());
    fs::create_directories(video_.parent_path());
    VideoInfo info;
    info.uuid = "v1";
    info.original_filename = "talk.mp4";
    info.title = "A talk";
    info.imported_at_unix = 1709942400;  // 2024-03-09
    EXPECT_TRUE(write_video_info(video_, info).ok());
  }
  ~MetadataFixture() override {
    jobs_.gate.open();
    host_.settle();
    host_.runtime().unmount_all();
  }
  // A click as the page sends it, running only what is ready: the host's own
  // click settles the loop, which waits for jobs the gate holds.
  void click_while_held(rx::headless::DomNode* target) {
    const base::json::Json msg = {{"kind", "__ev"},
                                  {"id", target->id},
                                  {"type", "click"},
                                  {"data", {{"x", 0}, {"y", 0}, {"button", 0}}}};
    host_.runtime().deliver(msg.dump());
    host_.loop().run_ready();
  }
  VideoInfo info() const { return *read_video_info(video_); }
  std::string text_of(std::string_view selector) { return rx::headless::text_content(host_.get(selector)); }

  testsupport::TempHome home_;
  testsupport::TempDir dir_;
  fs::path video_ = dir_.path() / "v1" / "v1.mp4";
  FakeJobs jobs_;
  MetadataServicesPtr services_ = jobs_.services();
  rx::headless::HeadlessHost host_;
};

}  // namespace tv::metadata_test
