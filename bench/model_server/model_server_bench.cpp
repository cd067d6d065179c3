// model_server_bench: what the local backend's forwarding to a named model
// server costs. Each case sends the program's request through the backend
// and the request the backend makes straight to the server with curl, in
// alternating pairs, 20 pairs, on the loopback stand-in of an
// OpenAI-compatible server:
//   - a clip-topics request over a 60,000-character transcript,
//   - a short title request,
//   - a transcription of 10 minutes of audio (the job from its start to its
//     completion, against one multipart POST of the same file).
// Target: the backend ≤ 1.05 × the direct request + 5 ms (chat) and ≤ 1.05 ×
// (speech). Then the backend's peak memory while forwarding eight
// clip-topics requests at once, against its idle peak: target ≤ 64 MiB more.
//
// usage: model_server_bench [pairs]

#include <stdlib.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "../common/local_backend_run.h"
#include "../common/paired_ratio.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"

namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;
constexpr const char* kBench = "model_server_bench";

// The call blocks until curl exits, so the timed cases measure one curl process from its start to
// its end. `--fail-with-body` turns an HTTP status of 400 or above into a failing exit code, so an
// error reply ends the run and is not counted as a quick success. Callers that pass `-o /dev/null`
// get an empty string back.
std::string run_curl(std::vector<std::string> args) {
  base::RunOptions run;
  run.argv = {"curl", "-sS", "--fail-with-body"};
  run.argv.insert(run.argv.end(), args.begin(), args.end());
  auto r = base::run(run);
  // A curl that ran but failed reports its stderr and the server's error body; one that could not
  // be run has neither, so the error chain is printed.
  if (!r || !r->success()) bench::die(kBench, "curl failed: " + (r ? r->err + r->out : r.error().chain()));
  return r->out;
}

void write(const fs::path& p, const std::string& text) {
  if (!base::atomic_write(p, text)) bench::die(kBench, "cannot write " + p.string());
}

// 60,000 characters of plausible speech.
std::string transcript_text(std::size_t chars) {
  const std::string sentence =
      "so we walked along the river and talked about the history of the old market square ";
  std::string out;
  while (out.size() < chars) out += sentence;
  // The loop stops past the mark: 723 copies of the 83-character sentence make 60,009 characters,
  // and this cut drops the last 9. The text is plain ASCII, so bytes and characters agree.
  out.resize(chars);
  return out;
}

// The name in `tool_choice` must match the one in `tools`, since it forces the answer through that
// function. No model is named in the body; the backend is given one with `--llm-model`.
Json topics_request(const std::string& user) {
  const Json schema = Json::parse(R"({"type":"object","additionalProperties":false,"required":["topics"],
    "properties":{"topics":{"type":"array","items":{"type":"object","additionalProperties":false,
    "required":["first_words","last_words"],"properties":{"first_words":{"type":"string"},
    "last_words":{"type":"string"}}}}}})");
  return Json{{"messages", Json::array({{{"role", "system"}, {"content", "Return exactly 8 clips."}},
                                        {{"role", "user"}, {"content", user}}})},
              {"reasoning_effort", "medium"},
              {"tools", Json::array({{{"type", "function"},
                                      {"function", {{"name", "clip_topics"}, {"parameters", schema},
                                                    {"strict", true}}}}})},
              {"tool_choice", {{"type", "function"}, {"function", {{"name", "clip_topics"}}}}}};
}

// With no tools and a tiny body, this case shows the fixed cost per request rather than the cost
// of moving a large one.
Json title_request() {
  return Json{{"messages", Json::array({{{"role", "system"}, {"content", "Give a short title."}},
                                        {{"role", "user"}, {"content", "we walked along the river"}}})},
              {"reasoning_effort", "low"}};
}

// Signs a device in at the backend; its headers go to `headers`, a file
// curl reads, so that the token is never in argv.
void sign_in(const std::string& backend_url, const fs::path& headers) {
  const std::string hw = "hw-bench";
  Json session = base::json::parse(run_curl({"-X", "POST", "-H", "Content-Type: application/json", "--data-binary",
                                             R"({"email":"bench@example.com","hardware_uuid":")" + hw + "\"}",
                                             backend_url + "/_control/sessions"}))
                     .value_or(Json());
  // One header per line, as curl's `-H @file` reads them. The content type is included so that
  // this one file serves the backend's JSON posts.
  write(headers, "Authorization: Bearer " + session.value("device_token", "") + "\nX-Device-UUID: " + hw +
                     "\nContent-Type: application/json\n");
}

struct Case {
  // `capture` leaves this null; the printed label is the string paired with the case in `cases`.
  const char* name;
  fs::path via_backend;  // the program's request
  fs::path direct;       // what the backend sends on
};

// Times come in as seconds, and index i of both vectors must belong to the same pair. The verdict
// rests on the median of the per-pair excess, not on the printed ratio.
void report(const char* name, const std::vector<double>& program, const std::vector<double>& floor,
            double slack_ms) {
  std::vector<double> excess;
  // With 0.100 s direct and 0.108 s through the backend, the excess is (0.108 - 0.105) * 1000 = 3
  // ms, which a slack of 5 ms allows and a slack of 0 does not.
  for (std::size_t i = 0; i < program.size(); ++i) excess.push_back((program[i] - 1.05 * floor[i]) * 1000);
  auto r = tv::bench::paired_ratio(program, floor, 1.05);
  const double median_excess = tv::bench::quantile(excess, 0.5);
  std::printf("%-28s backend %s ms, direct %s ms, ratio %s, over 1.05x: %.1f ms (target <= %.0f ms): %s\n",
              name, tv::bench::with_quartiles(r.program_median * 1000, r.program_p25 * 1000, r.program_p75 * 1000).c_str(),
              tv::bench::with_quartiles(r.floor_median * 1000, r.floor_p25 * 1000, r.floor_p75 * 1000).c_str(),
              tv::bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.3f}").c_str(), median_excess,
              slack_ms, median_excess <= slack_ms ? "within" : "over");
}

}  // namespace

int main(int argc, char** argv) {
  // An argument that is not a number reads as 0 and is raised to 2 pairs.
  const int pairs = argc > 1 ? std::max(2, std::atoi(argv[1])) : 20;
  std::string dir_template = (fs::temp_directory_path() / "tv-model-server-bench-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so `dir` may only be taken from it afterwards.
  if (!mkdtemp(dir_template.data())) bench::die(kBench, "no temporary folder");
  const fs::path dir = dir_template;

  base::Subprocess::Options s;
  s.argv = {"python3", TV_MODEL_SERVER_STAND_IN};
  s.pipe_stdin = false;
  auto stand_in = base::Subprocess::start(std::move(s));
  if (!stand_in) bench::die(kBench, "stand-in: " + stand_in.error().chain());
  // The first line of output is the server's base URL. It has to be read before the backend
  // starts, because the backend gets it as an argument.
  const std::string server = stand_in->read_line().value_or("");
  if (server.empty()) bench::die(kBench, "the stand-in printed no URL");

  auto backend = bench::start_backend(kBench, dir / "state",
                                      {"--llm-url", server, "--llm-model", "bench", "--speech-url", server});
  sign_in(backend.url, dir / "auth.txt");
  write(dir / "json.txt", "Content-Type: application/json\n");

  // The request the backend sends on: captured from the stand-in.
  auto capture = [&](const std::string& name, const Json& request) {
    Case c{nullptr, dir / (name + "-program.json"), dir / (name + "-direct.json")};
    write(c.via_backend, base::json::to_compact(request));
    // Emptying the server's record first makes entry 0 below the request of this capture and not
    // of an earlier one. The control routes lie outside the API's base path, so the last three
    // characters of the URL are cut off; the URL must therefore end in a three-character suffix
    // such as /v1.
    run_curl({"-X", "POST", "-H", "@" + (dir / "json.txt").string(), "--data-binary", "{}",
              server.substr(0, server.size() - 3) + "/_stand_in/reset"});
    run_curl({"-X", "POST", "-H", "@" + (dir / "auth.txt").string(), "--data-binary", "@" + c.via_backend.string(),
              "-o", "/dev/null", backend.url + "/api/llm/chat"});
    Json seen = base::json::parse(run_curl({server.substr(0, server.size() - 3) + "/_stand_in/requests"})).value_or(Json());
    // Replaying the body the backend produced gives the server the same JSON on both sides, so the
    // difference in time is the forwarding.
    write(c.direct, base::json::to_compact(seen.at(0).at("json")));
    return c;
  };
  const std::string user = transcript_text(60000);
  // Braced initializers are evaluated left to right, so the first capture is finished before the
  // second resets the record. The clip-topics case must stay first: the memory test takes it as
  // `cases[0]`.
  std::vector<std::pair<std::string, Case>> cases = {{"clip topics (60,000 chars)", capture("topics", topics_request(user))},
                                                     {"title (short)", capture("title", title_request())}};
  for (auto& [name, c] : cases) {
    std::vector<double> program, floor;
    for (int i = 0; i < pairs; ++i) {
      tv::bench::alternate_pair(
          i,
          [&] {
            // Both sides start one curl, so that cost is in both times: it largely cancels in the
            // difference but pulls the ratio towards 1.
            floor.push_back(bench::timed([&] {
              run_curl({"-X", "POST", "-H", "@" + (dir / "json.txt").string(), "--data-binary",
                        "@" + c.direct.string(), "-o", "/dev/null", server + "/chat/completions"});
            }));
          },
          [&] {
            program.push_back(bench::timed([&] {
              run_curl({"-X", "POST", "-H", "@" + (dir / "auth.txt").string(), "--data-binary",
                        "@" + c.via_backend.string(), "-o", "/dev/null", backend.url + "/api/llm/chat"});
            }));
          });
    }
    report(name.c_str(), program, floor, 5);
  }

  // Speech: 10 minutes of audio, uploaded once.
  const fs::path audio = dir / "talk.m4a";
  base::RunOptions make;
  // 600 seconds of a generated tone at 64 kbit/s come to about 4.8 MB, so no recording has to be
  // supplied.
  make.argv = {"ffmpeg", "-v", "error", "-f", "lavfi", "-i", "sine=frequency=300:duration=600", "-c:a", "aac",
               "-b:a", "64k", audio.string()};
  auto made = base::run(make);
  if (!made || !made->success()) bench::die(kBench, "ffmpeg could not make the audio");
  Json signed_upload = base::json::parse(run_curl({"-X", "POST", "-H", "@" + (dir / "auth.txt").string(),
                                                   "--data-binary", R"({"ext":"m4a"})",
                                                   backend.url + "/api/transcribe/sign-upload"}))
                           .value_or(Json());
  // The empty `Expect:` stops curl from sending that header and waiting for a go-ahead before the
  // body. This upload lies outside the timed part.
  run_curl({"-H", "Expect:", "--upload-file", audio.string(), "-o", "/dev/null", signed_upload.value("put_url", "")});
  // Each pair starts a new job from this same file, all pointing at the one uploaded recording.
  write(dir / "start.json", base::json::to_compact(Json{{"audio_url", signed_upload.value("get_url", "")},
                                                         {"language_code", "en"}}));
  std::vector<double> program, floor;
  for (int i = 0; i < pairs; ++i) {
    tv::bench::alternate_pair(
        i,
        [&] {
          floor.push_back(bench::timed([&] {
            // Unlike the backend's side, which posts only a small JSON body, this call sends the
            // whole audio file every time.
            run_curl({"-X", "POST", "-F", "file=@" + audio.string(), "-F", "response_format=verbose_json",
                      "-F", "timestamp_granularities[]=word", "-F", "timestamp_granularities[]=segment",
                      "-F", "language=en", "-o", "/dev/null", server + "/audio/transcriptions"});
          }));
        },
        [&] {
          program.push_back(bench::timed([&] {
            Json job = base::json::parse(run_curl({"-X", "POST", "-H", "@" + (dir / "auth.txt").string(),
                                                   "--data-binary", "@" + (dir / "start.json").string(),
                                                   backend.url + "/api/transcribe/start"}))
                           .value_or(Json());
            const std::string id = job.value("id", "");
            // There is no sleep between polls, and each one starts a curl. Completion is seen only
            // when a poll returns, so the measured time includes that last poll.
            for (;;) {
              Json status = base::json::parse(run_curl({"-H", "@" + (dir / "auth.txt").string(),
                                                        backend.url + "/api/transcribe/status/" + id}))
                                .value_or(Json());
              const std::string state = status.value("status", "");
              if (state == "completed") break;
              // A reply without a status reads as an empty string and also ends the run here, so
              // the loop cannot spin on it.
              if (state != "queued" && state != "processing") bench::die(kBench, "job failed: " + status.dump());
            }
          }));
        });
  }
  report("transcription (10 min)", program, floor, 0);

  // Memory: eight clip-topics forwards at once, on a backend that has done
  // nothing else yet.
  auto fresh = bench::start_backend(kBench, dir / "state-memory", {"--llm-url", server});
  // This overwrites the first backend's headers, so every call to that backend has to come before
  // this line.
  sign_in(fresh.url, dir / "auth.txt");
  const std::string pid = std::to_string(fresh.proc->pid());
  // A peak never falls again, so the idle figure must be read before the eight calls. It is read
  // after the sign-in, which therefore counts as idle.
  const long idle_kb = bench::peak_rss_kb(pid);
  std::vector<base::Subprocess> calls;
  for (int i = 0; i < 8; ++i) {
    base::Subprocess::Options o;
    // `run_curl` would wait for each reply in turn; starting the processes directly lets all of
    // them overlap.
    o.argv = {"curl", "-sS", "-o", "/dev/null", "-X", "POST", "-H", "@" + (dir / "auth.txt").string(),
              "--data-binary", "@" + cases[0].second.via_backend.string(), fresh.url + "/api/llm/chat"};
    o.pipe_stdin = false;
    auto started = base::Subprocess::start(std::move(o));
    if (started) calls.push_back(std::move(*started));
  }
  // All calls must have ended before the peak is read again, or part of the forwarding would be
  // missed.
  for (auto& c : calls) (void)c.wait();
  const long busy_kb = bench::peak_rss_kb(pid);
  // The readings are in KiB, so the limit is 64 * 1024 = 65,536. An idle peak of 20,480 and a busy
  // one of 61,440 give 40.0 MiB above idle, which is within it.
  std::printf("peak RSS: idle %.1f MiB, eight forwards at once %.1f MiB, %.1f MiB above idle (target <= 64): %s\n",
              idle_kb / 1024.0, busy_kb / 1024.0, (busy_kb - idle_kb) / 1024.0,
              busy_kb - idle_kb <= 64 * 1024 ? "within" : "over");

  // With an error code passed in, a failed removal does not throw. The exit status stays 0 even
  // when a target was missed; the verdicts are only printed.
  std::error_code ec;
  fs::remove_all(dir, ec);
  return 0;
}
