#pragma once
// The edges the stage and player tests control: a recording fake of the
// native player's desired state, scripted stage files (local or cloud-only,
// downloads that wait for the test) and scripted trim and crop jobs.

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <future>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "render/trim_crop.h"
#include "ui/player/player_edit.h"
#include "ui/player/stage_wishes.h"

namespace tv::testing {

namespace fs = std::filesystem;

// Every wish as one line: "video /a.mp4", "video none", "range 0 9", "rect 1
// 1.5 2 3 4", "playing 1", "rate 1.25", "gaps 2", "seek 1500", "crop none",
// "arrow 1 0 100000", "epoch". The overlay page and data are
// kept apart.
class RecordingWishes final : public StageWishes {
 public:
  RecordingWishes() { set_stage_wishes(this); }
  ~RecordingWishes() override { set_stage_wishes(nullptr); }

  std::vector<std::string> log;
  std::int64_t published = 0;
  int overlay_html_sets = 0;
  std::string overlay_data;
  std::vector<player::CropCenterSegment> crop_segments;
  int crop_segment_sets = 0;
  float volume = 1.0f;
  // What the player's overlay view hands on while editing.
  std::function<void(const std::string&)> overlay_sink;

  std::size_t count(const std::string& line) const {
    return static_cast<std::size_t>(std::count(log.begin(), log.end(), line));
  }
  // The index of the first `line` at or after `from`; npos when absent.
  std::size_t find(const std::string& line, std::size_t from = 0) const {
    for (std::size_t i = from; i < log.size(); ++i)
      if (log[i] == line) return i;
    return std::string::npos;
  }

  void set_stage_rect(bool visible, StageRect r) override {
    log.push_back(fmt::format("rect {} {} {} {} {}", visible ? 1 : 0, r.x, r.y, r.w, r.h));
  }
  void set_desired_video(const std::optional<std::string>& path) override {
    log.push_back("video " + path.value_or("none"));
  }
  void set_desired_seek(std::int64_t ms) override { log.push_back(fmt::format("seek {}", ms)); }
  void set_desired_range(std::int64_t a, std::int64_t b) override {
    log.push_back(fmt::format("range {} {}", a, b));
  }
  void set_desired_playing(bool playing) override {
    log.push_back(fmt::format("playing {}", playing ? 1 : 0));
  }
  void set_desired_rate(float rate) override { log.push_back(fmt::format("rate {}", rate)); }
  void set_desired_gaps(std::vector<player::Gap> gaps) override {
    log.push_back(fmt::format("gaps {}", gaps.size()));
  }
  void set_desired_crop_aspect(std::optional<float> aspect) override {
    log.push_back(aspect ? fmt::format("crop {}", *aspect) : "crop none");
  }
  void set_desired_crop_segments(std::vector<player::CropCenterSegment> segments) override {
    crop_segments = std::move(segments);
    ++crop_segment_sets;
  }
  void set_output_volume(float v) override { volume = v; }
  void set_overlay_editing(std::function<void(const std::string&)> on_message) override {
    overlay_sink = std::move(on_message);
    log.push_back(overlay_sink ? "editing on" : "editing off");
  }
  void set_stage_backdrop(bool open) override { log.push_back(fmt::format("backdrop {}", open ? 1 : 0)); }
  void set_desired_overlay_html(std::string) override { ++overlay_html_sets; }
  void set_desired_overlay_data(std::string json) override { overlay_data = std::move(json); }
  void arrow_seek(std::int64_t dir, std::int64_t lo, std::int64_t hi) override {
    log.push_back(fmt::format("arrow {} {} {}", dir, lo, hi));
  }
  std::int64_t published_source_ms() override { return published; }
  void bump_overlay_epoch() override { log.push_back("epoch"); }
};

// Local files are a set; a missing file is fetched by `fetch` (the default
// fails as the cloud would for an unknown file). In-use marks and last-use
// touches are logged as "mark p", "unmark p", "touch p".
class ScriptedFiles {
 public:
  ScriptedFiles() {
    files_.exists = [this](const fs::path& p) {
      std::lock_guard lk(mu_);
      return local.count(p) > 0;
    };
    files_.mark_in_use = [this](const fs::path& p) { log.push_back("mark " + p.string()); };
    files_.unmark_in_use = [this](const fs::path& p) { log.push_back("unmark " + p.string()); };
    files_.touch_last_used = [this](const fs::path& p) { log.push_back("touch " + p.string()); };
    files_.ensure_local = [this](const fs::path& p) -> base::Status {
      std::function<base::Status(const fs::path&)> f;
      {
        std::lock_guard lk(mu_);
        ++fetches;
        f = fetch;
      }
      return f ? f(p) : base::Status(base::Error("file not found in cloud: " + p.string()));
    };
    files_.fetch_bytes = [this] {
      std::lock_guard lk(mu_);
      return bytes;
    };
    set_stage_files(&files_);
  }
  ~ScriptedFiles() { set_stage_files(nullptr); }

  void add_local(const fs::path& p) {
    std::lock_guard lk(mu_);
    local.insert(p);
  }
  void set_fetch(std::function<base::Status(const fs::path&)> f) {
    std::lock_guard lk(mu_);
    fetch = std::move(f);
  }
  void set_bytes(FetchBytes b) {
    std::lock_guard lk(mu_);
    bytes = b;
  }
  int fetch_count() {
    std::lock_guard lk(mu_);
    return fetches;
  }

  std::vector<std::string> log;  // loop thread only

 private:
  std::mutex mu_;
  std::set<fs::path> local;
  std::function<base::Status(const fs::path&)> fetch;
  FetchBytes bytes;
  int fetches = 0;
  StageFiles files_;
};

// A one-shot gate a scripted job waits on.
class Gate {
 public:
  void open() { promise_.set_value(); }
  void wait() { future_.wait(); }

 private:
  std::promise<void> promise_;
  std::shared_future<void> future_ = promise_.get_future().share();
};

// Trim and crop jobs run by a script; every run and re-import is recorded.
// (Built apart: the jobs' header and the root's cell types cannot meet.)
class ScriptedEdits {
 public:
  using Script = std::function<base::Status(const ToolEdit&, const render::JobProgressSender&)>;
  ScriptedEdits();
  std::shared_ptr<const render::EditHooks> hooks() const { return hooks_; }
  void set_script(Script s) {
    std::lock_guard lk(mu_);
    script_ = std::move(s);
  }
  std::vector<std::pair<fs::path, ToolEdit>> runs() {
    std::lock_guard lk(mu_);
    return runs_;
  }
  std::vector<fs::path> reimports() {
    std::lock_guard lk(mu_);
    return reimports_;
  }

 private:
  std::mutex mu_;
  std::shared_ptr<const render::EditHooks> hooks_;
  Script script_;
  std::vector<std::pair<fs::path, ToolEdit>> runs_;
  std::vector<fs::path> reimports_;
};

// Settles the loop until `done` holds: a job on the pool posts its end back
// at a moment of its own. Fails the test after ten seconds.
inline bool settle_until(rx::headless::HeadlessHost& host, const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) {
      ADD_FAILURE() << "the awaited state never came";
      return false;
    }
    host.settle();
    std::this_thread::yield();
  }
  return true;
}

// The id of the channel script whose source holds `marker`; 0 when none.
inline int eval_id_with(rx::headless::HeadlessHost& host, const std::string& marker) {
  int found = 0;
  for (int id : host.eval_ids())
    if (host.eval_source(id).find(marker) != std::string::npos) found = id;
  return found;
}

}  // namespace tv::testing
