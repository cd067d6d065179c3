// A writer killed at any moment leaves every record whole: a child rewrites
// the records through the application's writers in a loop and is sent
// SIGKILL at random moments (fixed seed). After each kill every record reads
// and holds the last value the child reported written, or the one it had
// started after it; meanwhile a reader in this process never meets a
// half-written file; and a damaged record is kept aside, never replaced by
// defaults.

#include <signal.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include "app/workspaces.h"
#include "base/fs.h"
#include "base/process.h"
#include "record_kinds.h"
#include "support/testsupport.h"

namespace tv::reliability {
namespace {

namespace fs = std::filesystem;

constexpr int kKills = 200;
constexpr std::uint32_t kSeed = 20240611;
// Longest wait before a kill, from the child's first line: long enough to
// land anywhere in several rounds of writes.
constexpr int kMaxDelayMicros = 4000;
const std::string kGarbage = "{\"videos\": [\"half";

std::string join(const std::vector<std::string>& rows) {
  std::string out;
  for (const auto& r : rows) out += (out.empty() ? "" : ",") + r;
  return out;
}

// What the child said about one record.
struct Progress {
  std::string done;                      // value of the last finished write
  std::optional<std::string> started;    // value of a write started after it
  std::vector<std::string> export_rows;  // every finished exports row, in order
};

// The values a record may hold now.
std::vector<std::string> accepted(Kind kind, const Progress& p) {
  std::vector<std::string> ok;
  if (kind == Kind::Exports) {
    ok.push_back(join(p.export_rows));
    if (p.started) {
      auto rows = p.export_rows;
      rows.push_back(*p.started);
      ok.push_back(join(rows));
    }
  } else {
    ok.push_back(p.done);
    if (p.started) ok.push_back(*p.started);
  }
  return ok;
}

// Reads every record over and over while the child writes; anything that
// exists but does not read is a reader meeting a half-written file (apart
// from the damage the test itself plants). It reads only while a child is
// writing: the child writes nothing before its first line, and it spends
// most of each run loading its libraries, during which a reader spinning on
// a core of its own took as much processor time as the rest of the test
// and slowed the child it waited for.
class ConcurrentReader {
 public:
  ConcurrentReader() : thread_([this] { run(); }) {}
  ~ConcurrentReader() {
    {
      std::lock_guard g(mu_);
      stop_ = true;
    }
    wake_.notify_all();
    thread_.join();
  }
  // From the child's first line until its output has ended.
  void set_child_writing(bool writing) {
    {
      std::lock_guard g(mu_);
      writing_ = writing;
    }
    wake_.notify_all();
  }
  std::vector<std::string> faults() const {
    std::lock_guard g(mu_);
    return faults_;
  }
  long reads() const { return reads_; }

 private:
  void run() {
    for (;;) {
      {
        std::unique_lock g(mu_);
        wake_.wait(g, [this] { return stop_ || writing_; });
        if (stop_) return;
      }
      for (Kind kind : kKinds) {
        auto bytes = base::read_file(record_path(kind));
        ++reads_;
        if (!bytes) continue;  // not written yet
        if (kind == Kind::Favorites && kGarbage.starts_with(*bytes)) continue;
        if (auto value = value_of(kind, *bytes); !value) {
          std::lock_guard g(mu_);
          faults_.push_back(std::string(kind_name(kind)) + ": " + value.error().chain());
        }
      }
    }
  }

  mutable std::mutex mu_;
  std::condition_variable wake_;
  bool stop_ = false;
  bool writing_ = false;
  std::atomic<long> reads_ = 0;
  std::vector<std::string> faults_;
  std::thread thread_;
};

bool has_kept_copy(const fs::path& file, const std::string& content) {
  const std::string prefix = "." + file.filename().string() + ".damaged-";
  for (const auto& e : fs::directory_iterator(file.parent_path()))
    if (e.path().filename().string().starts_with(prefix) &&
        testsupport::read_text(e.path()) == content)
      return true;
  return false;
}

TEST(KilledWriter, EveryRecordStaysWholeAndHoldsTheLastOrTheNextWrite) {
  testsupport::TempHome home;
  create_default_workspace();
  std::map<Kind, Progress> progress;
  for (Kind kind : kKinds) {
    ASSERT_TRUE(write_record(kind, 0).ok()) << kind_name(kind);
    progress[kind].done = "0";
  }
  progress[Kind::Exports].export_rows = {"0"};

  std::mt19937 rng(kSeed);
  std::uniform_int_distribution<int> delay(0, kMaxDelayMicros);
  bool favorites_damaged = false;
  long next = 1;
  int kills_mid_write = 0;
  ConcurrentReader reader;

  for (int run = 0; run < kKills; ++run) {
    // Now and then a record is damaged behind the writer's back.
    if (run % 25 == 5 && !favorites_damaged) {
      favorites_damaged = true;
      testsupport::write_text(record_path(Kind::Favorites), kGarbage);
    }
    base::Subprocess::Options options;
    options.argv = {TV_RECORD_WRITER_CHILD, "loop", std::to_string(next)};
    auto child = base::Subprocess::start(std::move(options));
    ASSERT_TRUE(child.ok()) << child.error().chain();
    auto first = child->read_line();
    ASSERT_TRUE(first.has_value()) << "the child said nothing";
    reader.set_child_writing(true);
    std::this_thread::sleep_for(std::chrono::microseconds(delay(rng)));
    ::kill(child->pid(), SIGKILL);

    std::vector<std::string> lines = {*first};
    while (auto line = child->read_line()) lines.push_back(*line);
    reader.set_child_writing(false);
    for (Kind kind : kKinds) progress[kind].started.reset();
    for (const auto& line : lines) {
      std::istringstream in(line);
      std::string what, name, value;
      in >> what >> name >> value;
      auto kind = kind_named(name);
      ASSERT_TRUE(kind.has_value()) << line;
      Progress& p = progress[*kind];
      next = std::max(next, std::stol(value) + 1);
      if (what == "start") {
        p.started = value;
      } else {
        ASSERT_EQ(what, "done") << line;
        p.done = value;
        p.started.reset();
        if (*kind == Kind::Exports) p.export_rows.push_back(value);
      }
    }
    if (lines.size() % 2 == 1) ++kills_mid_write;

    for (Kind kind : kKinds) {
      auto stored = stored_value(kind);
      if (kind == Kind::Favorites && favorites_damaged) {
        // Untouched until a write of it finished; then kept aside whole.
        if (!stored.ok()) continue;
        ASSERT_TRUE(has_kept_copy(record_path(kind), kGarbage)) << "run " << run;
        favorites_damaged = false;
      }
      ASSERT_TRUE(stored.ok()) << kind_name(kind) << " after run " << run << ": "
                               << stored.error().chain();
      ASSERT_TRUE(stored->has_value()) << kind_name(kind) << " vanished after run " << run;
      Progress& p = progress[kind];
      const auto ok = accepted(kind, p);
      ASSERT_NE(std::find(ok.begin(), ok.end(), **stored), ok.end())
          << kind_name(kind) << " holds " << **stored << " after run " << run << ", not "
          << testing::PrintToString(ok);
      // A write can finish with its report cut off by the kill: what the
      // record holds now is where the next run starts from.
      if (kind == Kind::Exports && **stored != join(p.export_rows))
        p.export_rows.push_back(*p.started);
      p.done = **stored;
    }
  }
  EXPECT_EQ(reader.faults(), std::vector<std::string>{});
  EXPECT_GT(reader.reads(), 0);
  // The kills must have met writes in flight, or the test showed nothing.
  EXPECT_GT(kills_mid_write, kKills / 4);
}

}  // namespace
}  // namespace tv::reliability
