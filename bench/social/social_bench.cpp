// social_bench: what a user waits for while a post's media gets ready.
//
// 1. prepare_x_upload_image of a 24-megapixel JPEG (about 12 MB) and of a
//    HEIC of the same picture, against one convert of the same file to
//    2048 px at quality 85: the least any preparation must do when the first
//    size fits.
// 2. upload_x_media of a 50 MB video to the local backend's store, against
//    the same two requests made with curl by hand (the upload-address POST
//    and a plain PUT).
//
// Each pair runs alternated, five times; the table shows the medians and
// their ratio.
//
//   build/bench/social/social_bench [folder] [preparation|upload]
// The folder (default: a new one under the current folder) holds the
// pictures, the video and the backend's state; it is removed at the end.

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/backend/curl_command.h"
#include "app/backend/device_identity.h"
#include "app/backend/rest.h"
#include "app/session.h"
#include "app/social/upload_image.h"
#include "app/social/x_client.h"
#include "app/workspaces.h"
#include "base/json.h"
#include "base/log.h"
#include "base/process.h"

namespace fs = std::filesystem;

namespace {

constexpr int kRounds = 5;

double now_secs() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

[[noreturn]] void fail(const std::string& what) {
  std::fprintf(stderr, "social_bench: %s\n", what.c_str());
  std::exit(1);
}

void run_or_fail(const std::vector<std::string>& argv) {
  base::RunOptions run;
  run.argv = argv;
  auto done = base::run(run);
  if (!done || !done->success())
    fail(argv[0] + " failed: " + (done ? done->err : done.error().chain()));
}

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

// Medians of `baseline` and `measured`, run alternated.
std::pair<double, double> alternated(const std::function<void()>& baseline,
                                     const std::function<void()>& measured) {
  std::vector<double> base_times, times;
  for (int i = 0; i < kRounds; ++i) {
    double start = now_secs();
    baseline();
    base_times.push_back(now_secs() - start);
    start = now_secs();
    measured();
    times.push_back(now_secs() - start);
  }
  return {median(base_times), median(times)};
}

void print_row(const char* what, std::pair<double, double> medians) {
  std::printf("  %-44s %8.0f ms  %8.0f ms  %5.2fx\n", what, medians.first * 1e3,
              medians.second * 1e3, medians.second / medians.first);
}

fs::path backend_executable() {
  fs::path dir = fs::read_symlink("/proc/self/exe").parent_path();
  for (; !dir.empty() && dir != dir.root_path(); dir = dir.parent_path()) {
    fs::path candidate = dir / "local-backend" / "tessarvolde-local-backend";
    if (fs::exists(candidate)) return candidate;
  }
  fail("tessarvolde-local-backend not found beside the build");
}

// The local backend on a free port, signed in as one device.
struct Backend {
  std::optional<base::Subprocess> process;
  std::string url;
  tv::Session session;
};

Backend start_backend(const fs::path& state) {
  Backend b;
  base::Subprocess::Options opts;
  opts.argv = {backend_executable().string(), "--port", "0", "--state", state.string()};
  opts.pipe_stdin = false;
  opts.on_stderr_line = [](std::string_view) {};
  auto started = base::Subprocess::start(std::move(opts));
  if (!started) fail("backend: " + started.error().chain());
  b.process.emplace(std::move(*started));
  auto line = b.process->read_line();
  if (!line || line->empty()) fail("backend printed no address");
  b.url = *line;
  setenv("TESSARVOLDE_BACKEND_URL", b.url.c_str(), 1);

  auto hw = tv::read_hardware_uuid();
  if (!hw) fail("hardware uuid: " + hw.error().chain());
  const base::json::Json ask = {{"email", "bench@example.com"}, {"hardware_uuid", *hw}};
  auto reply = tv::curl_post_json(b.url + "/_control/sessions", base::json::to_compact(ask));
  if (!reply || reply->status != 200) fail("sign-in failed");
  auto tokens = base::json::parse(reply->body);
  b.session.device_token = (*tokens)["device_token"];
  b.session.refresh_token = (*tokens)["refresh_token"];
  if (!tv::save_session(b.session).ok()) fail("cannot save the session");
  return b;
}

void bench_preparation(const fs::path& dir) {
  const fs::path jpeg = dir / "picture.jpg";
  const fs::path heic = dir / "picture.heic";
  std::printf("making a 24-megapixel picture and its HEIC (the HEIC takes a minute)...\n");
  run_or_fail({"ffmpeg", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
               "testsrc2=s=6000x4000,noise=alls=25:allf=t", "-frames:v", "1", "-q:v", "3",
               jpeg.string()});
  run_or_fail({"heif-enc", "-q", "50", jpeg.string(), "-o", heic.string()});
  std::printf("picture: JPEG %.1f MB, HEIC %.1f MB\n", fs::file_size(jpeg) / 1e6,
              fs::file_size(heic) / 1e6);

  std::printf("preparation (baseline: one convert to 2048 px at quality 85):\n");
  std::printf("  %-44s %11s  %11s  %6s\n", "", "baseline", "measured", "ratio");
  for (const auto& [label, source, coder] :
       {std::tuple{"prepare_x_upload_image, 24 MP JPEG", jpeg, "jpeg"},
        std::tuple{"prepare_x_upload_image, HEIC of it", heic, "heic"}}) {
    const fs::path out = dir / "baseline.jpg";
    auto one_convert = [&, coder = std::string(coder), source = source] {
      run_or_fail({"convert", coder + ":" + source.string() + "[0]", "-auto-orient", "-resize",
                   "2048x2048>", "-quality", "85", "jpeg:" + out.string()});
    };
    auto prepare = [source = source] {
      if (tv::prepare_x_upload_image(source) == source) fail("the picture was not prepared");
    };
    print_row(label, alternated(one_convert, prepare));
  }
}

void bench_upload(const fs::path& dir) {
  const fs::path video = dir / "video.mp4";
  {
    std::string chunk(1 << 20, '\0');
    for (std::size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<char>(i * 131 + 7);
    FILE* f = std::fopen(video.c_str(), "wb");
    for (int i = 0; i < 50; ++i) std::fwrite(chunk.data(), 1, chunk.size(), f);
    std::fclose(f);
  }
  Backend backend = start_backend(dir / "backend");
  if (!tv::set_current_workspace("0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01").ok())
    fail("cannot set the workspace");
  auto hw = tv::read_hardware_uuid();

  // The two requests as a script would make them with curl.
  auto by_hand = [&] {
    tv::CurlRequest ask;
    ask.options = {"-sS", "-X", "POST"};
    ask.headers = {"Authorization: Bearer " + backend.session.device_token,
                   "X-Device-UUID: " + *hw, "Content-Type: application/json"};
    ask.body = R"({"content_type":"video/mp4","ext":"mp4"})";
    ask.url = backend.url + "/api/x/upload-url";
    auto command = tv::build_curl_command(ask);
    base::RunOptions post;
    post.argv = command->argv;
    post.stdin_data = command->config;
    auto reply = base::run(post);
    if (!reply || !reply->success()) fail("upload-url by hand failed");
    const std::string url = (*base::json::parse(reply->out))["url"];
    run_or_fail({"curl", "-sS", "-o", "/dev/null", "-H", "Content-Type: video/mp4",
                 "--upload-file", video.string(), url});
  };
  auto client = [&] {
    auto key = tv::upload_x_media(backend.session, video);
    if (!key) fail("upload_x_media: " + key.error().chain());
  };
  std::printf("upload of a 50 MB video to the local store (baseline: the same requests by hand):\n");
  print_row("upload_x_media", alternated(by_hand, client));
}

}  // namespace

int main(int argc, char** argv) {
  base::set_diag_sink([](std::string_view) {});
  std::string templ = (argc > 1 ? fs::path(argv[1]) : fs::current_path()) / "social-bench-XXXXXX";
  if (!::mkdtemp(templ.data())) fail("mkdtemp");
  const fs::path dir = templ;
  fs::create_directories(dir / "home");
  setenv("HOME", (dir / "home").c_str(), 1);
  setenv("TMPDIR", dir.c_str(), 1);

  const std::string only = argc > 2 ? argv[2] : "";
  if (only.empty() || only == "preparation") bench_preparation(dir);
  if (only.empty() || only == "upload") bench_upload(dir);

  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
