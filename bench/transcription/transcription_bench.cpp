// transcription_bench: a ten-minute video of synthetic speech, transcribed
// the way an import does it, against the tools underneath in the same run.
//
// (a) The audio extraction step against a plain `ffmpeg -i V -vn -c:a copy`
//     of the same file, alternated, median of three each.
// (b) The whole job (extract, upload, recognise, poll, paragraphs, write) on
//     the local backend as a real-time factor against the audio's length,
//     and the recogniser's own command-line tool on the same 16 kHz audio,
//     alternated, median of three each; plus the backend's peak memory.
//
//   build/bench/transcription/transcription_bench [minutes]

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "app/backend/device_identity.h"
#include "../common/local_backend_run.h"
#include "app/session.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/process.h"
#include "base/unicode.h"
#include "media/library/video_info.h"
#include "media/transcribe/audio_extract.h"
#include "media/transcribe/transcribe_job.h"
#include "media/transcript_file.h"

namespace fs = std::filesystem;

namespace {

using bench::median;
using bench::now_secs;
using bench::timed;

void die(const std::string& what) { bench::die("transcription_bench", what); }

base::RunResult must_run(std::vector<std::string> argv) {
  base::RunOptions o;
  o.argv = std::move(argv);
  auto r = base::run(o);
  if (!r || !r->success())
    die(o.argv[0] + " failed: " + (r ? r->err : r.error().chain()));
  return *r;
}

// Common words in plain sentences, enough for `minutes` of speech.
std::string script_text(int minutes) {
  const char* sentences[] = {
      "Today we talk about the garden and what grows there in the spring.",
      "We plant green beans and water them every morning before work.",
      "Later in the summer we pick the beans and cook a simple dinner.",
      "The children help with the weeds and count the new leaves each day.",
      "When the rain comes we stay inside and read about other plants.",
  };
  std::string text;
  // flite speaks about 190 words a minute, twelve or so a sentence; more than
  // enough is made and the video cut to length.
  for (int i = 0; i < minutes * 20; ++i) text += std::string(sentences[i % 5]) + " ";
  return text;
}

double media_seconds(const fs::path& file) {
  auto r = must_run({"ffprobe", "-v", "error", "-show_entries", "format=duration", "-of",
                     "csv=p=0", file.string()});
  return std::strtod(r.out.c_str(), nullptr);
}

fs::path make_video(const fs::path& dir, int minutes) {
  const fs::path text = dir / "script.txt";
  std::ofstream(text) << script_text(minutes);
  const fs::path wav = dir / "speech.wav";
  must_run({"flite", "-voice", "rms", "-f", text.string(), "-o", wav.string()});
  const fs::path video = dir / "talk.mp4";
  must_run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
            "color=c=0x224466:size=160x120:rate=5", "-i", wav.string(), "-t",
            std::to_string(minutes * 60), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
            "yuv420p", "-c:a", "aac", "-b:a", "96k", "-shortest", video.string()});
  return video;
}

}  // namespace

int main(int argc, char** argv) {
  const int minutes = argc > 1 ? std::max(1, std::atoi(argv[1])) : 10;
  char tmpl[] = "/tmp/tv-transcription-bench-XXXXXX";
  if (!mkdtemp(tmpl)) die("mkdtemp");
  const fs::path dir = tmpl;
  setenv("HOME", (dir / "home").c_str(), 1);
  fs::create_directories(dir / "home");

  std::fprintf(stderr, "making a %d-minute video...\n", minutes);
  const fs::path source = make_video(dir, minutes);
  const double audio_secs = media_seconds(source);

  // (a) Extraction, alternated with the plain copy.
  std::vector<double> ours, plain;
  for (int i = 0; i < 3; ++i) {
    const fs::path a = dir / ("ours-" + std::to_string(i) + ".m4a");
    const fs::path b = dir / ("plain-" + std::to_string(i) + ".m4a");
    ours.push_back(timed([&] {
      if (auto s = tv::extract_transcription_audio(source, a); !s) die(s.error().chain());
    }));
    plain.push_back(timed([&] {
      must_run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source.string(), "-vn",
                "-c:a", "copy", b.string()});
    }));
  }

  // (b) The whole job on the local backend, signed in.
  bench::Backend backend = bench::start_backend("transcription_bench", dir / "backend");
  setenv("TESSARVOLDE_BACKEND_URL", backend.url.c_str(), 1);
  const std::string hw = tv::read_hardware_uuid().value_or("");
  auto session = must_run({"curl", "-sS", "-X", "POST", "-H", "Content-Type: application/json",
                           "--data-binary",
                           base::json::to_compact(base::json::Json{{"email", "bench@example.com"},
                                                                   {"hardware_uuid", hw}}),
                           backend.url + "/_control/sessions"});
  auto reply = base::json::parse(session.out);
  if (!reply) die("session reply: " + session.out);
  if (auto s = tv::save_session({(*reply)["device_token"], (*reply)["refresh_token"], {}, {}, {}}); !s)
    die(s.error().chain());
  // The recogniser's input for its own tool: the same sound at 16 kHz mono.
  const fs::path wav16 = dir / "speech16k.wav";
  must_run({"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-i", source.string(), "-vn", "-ac",
            "1", "-ar", "16000", "-c:a", "pcm_s16le", wav16.string()});
  std::vector<double> jobs, tools;
  std::size_t words = 0;
  for (int i = 0; i < 3; ++i) {
    // A fresh video each time: a transcribed one is never transcribed again.
    const std::string uuid = "v" + std::to_string(i);
    const fs::path video = dir / "library" / uuid / (uuid + ".mp4");
    fs::create_directories(video.parent_path());
    fs::copy_file(source, video);
    tv::VideoInfo info;
    info.uuid = uuid;
    if (auto s = tv::write_video_info(video, info); !s) die(s.error().chain());
    jobs.push_back(timed([&] {
      if (auto s = tv::run_transcription_steps(video, {}); !s) die(s.error().chain());
    }));
    if (auto bytes = base::read_file(tv::transcript_json_path(video)))
      if (auto doc = base::json::parse(*bytes); doc && doc->is_object() && doc->contains("words"))
        words = (*doc)["words"].size();
    tools.push_back(timed([&] {
      must_run({"pocketsphinx_continuous", "-infile", wav16.string(), "-logfn", "/dev/null"});
    }));
  }
  const long backend_peak = bench::peak_rss_kb(std::to_string(backend.proc->pid()));
  const double job = median(jobs), tool = median(tools);

  std::printf("audio: %.1f s of speech, %zu words recognised\n\n", audio_secs, words);
  std::printf("| measure | ours | baseline | ratio | target |\n|---|---|---|---|---|\n");
  std::printf("| extraction, median of 3 (s) | %.3f | %.3f | %.2fx | <= 1.1x |\n", median(ours),
              median(plain), median(ours) / median(plain));
  std::printf("| whole job vs recogniser tool, median of 3 (s) | %.1f | %.1f | %.2fx | <= 1.2x + 3 s |\n",
              job, tool, job / tool);
  std::printf("| real-time factor | %.3f | %.3f | | |\n", job / audio_secs, tool / audio_secs);
  std::printf("| within target | %s | | | |\n", job <= 1.2 * tool + 3.0 ? "yes" : "no");
  std::printf("| backend peak memory (MiB) | %.1f | | | |\n", backend_peak / 1024.0);

  backend.proc.reset();
  fs::remove_all(dir);
  return 0;
}
