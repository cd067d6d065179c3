// sync_bench: workspace sync on the local backend, each step against curl
// doing the same work in the same run, alternated, median of three each.
//
// (a) The upload sweep of 12 videos of 25 MB against the same presign call,
//     12 curl PUTs at once at the sweep's rate limit, and the same upsert.
// (b) ensure_file_local of each video against the same rows and presign-get
//     calls and a curl GET to a temporary, flushed and renamed into place.
// (c) A small record written in home A until it is on disk in home B (a
//     second process running the realtime loop), 50 changes: median and
//     95th percentile, with the 500 ms quiet period before A's sweep.
// (d) The bench process's peak memory during (a).
// (e) With TESSARVOLDE_S3_ENDPOINT set, the objects live on that S3 engine
//     (a bucket of the run's own) and (a) and (b)'s curl baselines go to it
//     with the same presigned addresses; then the bookkeeping calls against
//     the engine asked directly (s3_bookkeeping.h).
//
//   build/bench/sync/sync_bench [videos] [megabytes]

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/backend/device_identity.h"
#include "app/backend/token_refresh.h"
#include "app/session.h"
#include "app/sync/cloud_api.h"
#include "app/sync/file_fetch.h"
#include "app/sync/sync_state.h"
#include "app/sync/threads.h"
#include "app/sync/upload_sweep.h"
#include "app/workspaces.h"
#include "../common/local_backend_run.h"
#include "s3_bookkeeping.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"

namespace fs = std::filesystem;
using Json = base::json::Json;

namespace {

constexpr const char* kWs = "5b0c2a8e-7d41-4f3a-9e62-1c8d3f7a2b90";
constexpr const char* kUploadRate = "1627K";  // the sweep's own limit
constexpr int kRounds = 3;
constexpr int kChanges = 50;

using bench::median;
using bench::now_secs;
using bench::timed;

[[noreturn]] void die(const std::string& what) { bench::die("sync_bench", what); }

double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<std::size_t>(p * static_cast<double>(v.size())))];
}

void curl_or_die(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  if (!r || !r->success()) die(o.argv[0] + " failed: " + (r ? r->err : r.error().chain()));
}

// A home signed in at the backend with kWs as its current workspace.
void sign_in_home(const bench::Backend& backend, const fs::path& home) {
  setenv("HOME", home.c_str(), 1);
  base::RunOptions o;
  o.argv = {"curl", "-sS", "-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
            Json{{"email", "bench@example.com"}, {"hardware_uuid", *tv::read_hardware_uuid()}}.dump(),
            backend.url + "/_control/sessions"};
  auto r = base::run(o);
  auto reply = r ? base::json::parse(r->out) : base::Result<Json>(base::Error("no reply"));
  if (!reply) die("session reply");
  if (!tv::save_session({(*reply)["device_token"], (*reply)["refresh_token"], {}, {}, {}}))
    die("save session");
  if (!tv::set_current_workspace(kWs)) die("set workspace");
}

void write_random_file(const fs::path& path, std::size_t bytes, std::mt19937_64& rng) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary);
  std::vector<std::uint64_t> chunk(1 << 14);
  for (std::size_t done = 0; done < bytes;) {
    for (auto& w : chunk) w = rng();
    const std::size_t n = std::min(bytes - done, chunk.size() * sizeof(std::uint64_t));
    out.write(reinterpret_cast<const char*>(chunk.data()), static_cast<std::streamsize>(n));
    done += n;
  }
}

std::string relpath_of(int i) {
  const std::string id = fmt::format("0000000{0}-0000-4000-8000-00000000000{0}", i % 10);
  return "original-videos/" + id + "-" + std::to_string(i) + "/v" + std::to_string(i) + ".mp4";
}

// The baseline of (a): the presign call, the PUTs at once, the upsert.
void curl_uploads(const fs::path& folder, const std::vector<std::string>& relpaths) {
  std::vector<tv::PresignFile> files;
  for (const auto& r : relpaths)
    files.push_back({r, static_cast<std::uint64_t>(fs::file_size(folder / r)), "video/mp4"});
  auto uploads = tv::presign_uploads(kWs, files);
  if (!uploads) die("presign: " + uploads.error().chain());
  std::vector<std::thread> puts;
  for (const auto& u : *uploads) {
    puts.emplace_back([&folder, u] {
      std::vector<std::string> argv = {"curl", "-sS", "--fail", "-T", (folder / u.relpath).string(),
                                       "--limit-rate", kUploadRate, "-o", "/dev/null"};
      for (const auto& [k, v] : u.headers) argv.insert(argv.end(), {"-H", k + ": " + v});
      argv.push_back(u.url);
      curl_or_die(std::move(argv));
    });
  }
  for (auto& t : puts) t.join();
  Json rows = Json::array();
  for (const auto& f : files) rows.push_back({{"relpath", f.relpath}, {"size", f.size}});
  auto done = tv::api_request_with_refresh("POST", std::string(std::getenv("TESSARVOLDE_BACKEND_URL")) + "/api/sync/upsert",
                                           *tv::load_session(),
                                           Json{{"files", rows}, {"workspace_uuid", kWs}}.dump());
  if (!done || done->status != 200) die("upsert");
}

// The baseline of (b) for one file.
void curl_fetch(const fs::path& folder, const std::string& relpath) {
  if (!tv::fetch_sync_rows(kWs)) die("rows");
  auto got = tv::presign_downloads(kWs, {relpath});
  if (!got || got->empty()) die("presign-get");
  const fs::path dest = folder / relpath;
  const fs::path tmp = dest.parent_path() / ("." + dest.filename().string() + ".bench.tessarvolde-tmp");
  curl_or_die({"curl", "-sS", "--fail", "-o", tmp.string(), (*got)[0].url});
  // Flushed like the program's own download, so both pay for a copy that
  // survives a power cut.
  if (auto moved = base::replace_durably(tmp, dest); !moved) die("rename: " + moved.error().chain());
}

void touch_all(const fs::path& folder, const std::vector<std::string>& relpaths, int round) {
  const auto when = fs::file_time_type::clock::now() + std::chrono::seconds(round + 1);
  for (const auto& r : relpaths) fs::last_write_time(folder / r, when);
}

void print_ratio(const char* name, double ours, double base, double limit) {
  std::printf("| %s | %.2f s | %.2f s | %.3f | %s %.2f |\n", name, ours, base, ours / base,
              ours / base <= limit ? "within" : "OVER", limit);
}

int follower(const fs::path& home) {
  setenv("HOME", home.c_str(), 1);
  tv::run_realtime_loop();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--follower") return follower(argv[2]);
  const int videos = argc > 1 ? std::atoi(argv[1]) : 12;
  const std::size_t megabytes = argc > 2 ? static_cast<std::size_t>(std::atoi(argv[2])) : 25;
  char tmpl[] = "/tmp/sync_bench.XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  const fs::path dir = tmpl;
  const bool on_s3 = std::getenv("TESSARVOLDE_S3_ENDPOINT") != nullptr;
  const std::string bucket = "sync-bench-" + std::to_string(::getpid());
  bench::Backend backend = bench::start_backend(
      "sync_bench", dir / "state", on_s3 ? std::vector<std::string>{"--objects", "s3://" + bucket}
                                         : std::vector<std::string>{});
  std::printf("objects on %s\n\n", on_s3 ? std::getenv("TESSARVOLDE_S3_ENDPOINT") : "the backend's folder");
  setenv("TESSARVOLDE_BACKEND_URL", backend.url.c_str(), 1);
  sign_in_home(backend, dir / "b");
  sign_in_home(backend, dir / "a");
  const fs::path folder = *tv::app_support_dir() / "workspaces" / kWs;
  const fs::path folder_b = dir / "b" / "Library/Application Support/Tessarvolde/workspaces" / kWs;

  std::mt19937_64 rng(7);
  std::vector<std::string> relpaths;
  for (int i = 0; i < videos; ++i) {
    relpaths.push_back(relpath_of(i));
    write_random_file(folder / relpaths.back(), megabytes << 20, rng);
  }
  std::printf("| step | sync | curl | ratio | limit |\n|---|---|---|---|---|\n");

  // (a)
  std::vector<double> ours, base;
  for (int round = 0; round < kRounds; ++round) {
    touch_all(folder, relpaths, round);
    ours.push_back(timed([&] {
      auto swept = tv::upload_sweep(kWs, folder);
      if (!swept || !swept->complete) die("sweep incomplete");
    }));
    base.push_back(timed([&] { curl_uploads(folder, relpaths); }));
  }
  const long peak_kb = bench::peak_rss_kb();
  print_ratio("(a) upload sweep", median(ours), median(base), 1.15);

  // (b)
  ours.clear();
  base.clear();
  for (int round = 0; round < kRounds; ++round) {
    for (const auto& r : relpaths) fs::remove(folder / r);
    ours.push_back(timed([&] {
      for (const auto& r : relpaths)
        if (auto s = tv::ensure_file_local(folder / r); !s) die("fetch: " + s.error().chain());
    }));
    for (const auto& r : relpaths) fs::remove(folder / r);
    base.push_back(timed([&] {
      for (const auto& r : relpaths) curl_fetch(folder, r);
    }));
  }
  print_ratio("(b) ensure_file_local", median(ours), median(base), 1.15);

  // (c), from a settled folder: the baseline's downloads of (b) are not in
  // the sync state, so the sweep would send them all again first.
  if (auto settled = tv::upload_sweep(kWs, folder); !settled || !settled->complete) die("settling sweep");
  base::Subprocess::Options p;
  p.argv = {"/proc/self/exe", "--follower", (dir / "b").string()};
  p.pipe_stdin = false;
  p.pipe_stdout = false;
  p.on_stderr_line = [](std::string_view) {};
  auto follower_proc = base::Subprocess::start(std::move(p));
  if (!follower_proc) die("follower: " + follower_proc.error().chain());
  std::vector<double> delays;
  fs::create_directories(folder / "records");
  for (int i = 0; i < kChanges; ++i) {
    const std::string relpath = "records/r" + std::to_string(i % 5) + ".json";
    const std::string text = "{\"change\":" + std::to_string(i) + "}";
    const double start = now_secs();
    std::ofstream(folder / relpath) << text;
    // The worker's quiet period before its sweep.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    if (auto swept = tv::upload_sweep(kWs, folder); !swept) die("sweep: " + swept.error().chain());
    const double deadline = start + 30;
    for (;;) {
      std::ifstream in(folder_b / relpath);
      std::string got((std::istreambuf_iterator<char>(in)), {});
      if (got == text) break;
      if (now_secs() > deadline) die("change " + std::to_string(i) + " never reached home B");
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    delays.push_back(now_secs() - start);
  }
  follower_proc->kill();
  if (on_s3) bench::s3_bookkeeping(backend.url, bucket, "bench@example.com", kWs);
  std::printf("| (c) A to B, median | %.2f s | | | within 1.5 s: %s |\n", median(delays),
              median(delays) <= 1.5 ? "yes" : "NO");
  std::printf("| (c) A to B, 95th percentile | %.2f s | | | within 3 s: %s |\n",
              percentile(delays, 0.95), percentile(delays, 0.95) <= 3 ? "yes" : "NO");
  std::printf("| (d) bench peak memory during (a) | %.1f MiB | | | within 150 MiB: %s |\n",
              peak_kb / 1024.0, peak_kb <= 150 * 1024 ? "yes" : "NO");
  backend.proc.reset();
  fs::remove_all(dir);
  return 0;
}
