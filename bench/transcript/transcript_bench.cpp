// The transcript view over a two-hour transcript (20,000 words in 400
// paragraphs, two named speakers) in the real page, signed in, under the
// root as the window runs it. The baseline, in the same run, is reading and
// parsing transcript.json once.
//   (a) the first render of the view: program time (render, diff, patch)
//       against the baseline, and the page's time to apply and lay out;
//   (b) a root re-render with the files unchanged, as playback causes 30
//       times a second: program time and the patch's bytes;
//   (c) a search keystroke, from the query's write to the marks in the page,
//       and a re-render with a search active;
//   (d) each export format;
//   (e) peak resident memory.

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/session.h"
#include "../common/root_page.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "desktop/web_view_host.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/transcript_file.h"
#include "reactive/async/glib_loop.h"
#include "reactive/reactive.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/app.h"
#include "ui/root/stylesheet.h"
#include "ui/transcript/transcript_export_menu.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;
using base::json::Json;
using bench::median;
using bench::now_ms;
using bench::thread_cpu_ms;

constexpr int kWords = 20'000;
constexpr int kParagraphs = 400;
constexpr std::int64_t kDurationMs = 2 * 3600 * 1000;

std::string make_transcript() {
  static const char* vocabulary[] = {"the",   "and",     "we",      "were",   "talking", "about",
                                     "video", "editing", "clips,",  "really", "quite",   "simple.",
                                     "so",    "then",    "another", "point",  "worth",   "making"};
  Json words = Json::array(), paragraphs = Json::array();
  const std::int64_t step = kDurationMs / kWords;
  const int per_paragraph = kWords / kParagraphs;
  for (int i = 0; i < kWords; ++i)
    words.push_back({{"w", vocabulary[(i * 7 + i / 13) % 18]},
                     {"s", i * step},
                     {"e", i * step + step - 40},
                     {"sp", (i / per_paragraph) % 2 ? "B" : "A"}});
  for (int p = 0; p < kParagraphs; ++p)
    paragraphs.push_back({{"start", p * per_paragraph * step},
                          {"end", (p + 1) * per_paragraph * step},
                          {"speaker", p % 2 ? "B" : "A"},
                          {"text", "…"}});
  return base::json::to_compact(
      Json{{"text", "…"}, {"words", words}, {"paragraphs", paragraphs}, {"language_code", "en"}});
}

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::optional<std::string> home_dir = bench::start(argc, argv, "transcript");
  if (!home_dir) return 1;
  const char* home = home_dir->c_str();
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  const std::string uuid = base::uuid_v4();
  const fs::path video = original_videos_dir().value() / uuid / (uuid + ".mp4");
  fs::create_directories(video.parent_path());
  std::ofstream(video) << "x";
  VideoInfo info;
  info.uuid = uuid;
  info.original_filename = "two hours.mp4";
  info.title = "A two-hour talk";
  info.imported_at_unix = 1'700'000'000;
  (void)write_video_info(video, info);
  const std::string transcript = make_transcript();
  const fs::path json_path = transcript_json_path(video);
  (void)base::atomic_write_mkdirs(json_path, transcript);
  (void)save_speaker_label(video, "A", "Host");

  // Baseline: the file read and parsed once.
  std::vector<double> base_runs;
  for (int i = 0; i < 7; ++i) {
    const double t0 = thread_cpu_ms();
    auto bytes = base::read_file(json_path);
    auto parsed = base::json::parse(*bytes);
    base_runs.push_back(thread_cpu_ms() - t0);
    if (!parsed) return 1;
  }
  const double baseline = median(base_runs);

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  bench::mount_root(host, 1440, 900);
  bench::Page page(host);
  page.layout();
  RootCells& c = *bench::root_cells;
  c.open_video.set(OpenVideo{video, video_page_url(video)});
  c.current_view.set(view::kToday);
  host.runtime().flush();
  page.layout();

  fmt::print("transcript_bench: {} words, {} paragraphs, transcript.json {} KiB\n", kWords,
             kParagraphs, transcript.size() / 1024);
  fmt::print("  baseline: read and parse transcript.json once      {:8.2f} ms\n", baseline);

  // (a) First render: each run replaces the file (a new inode) so nothing
  // parsed before is reused.
  std::vector<double> first_prog, first_page, whole;
  std::size_t first_bytes = 0;
  for (int i = 0; i < 5; ++i) {
    c.current_view.set(view::kToday);
    host.runtime().flush();
    page.layout();
    (void)base::atomic_write(json_path, transcript);
    const double t0 = thread_cpu_ms(), w0 = now_ms();
    c.current_view.set(view::kTranscript);
    host.runtime().flush();
    first_prog.push_back(thread_cpu_ms() - t0);
    // Read before the page is waited for: the loop turns that wait takes
    // send the later steps, whose patches are not the first one.
    first_bytes = host.runtime().last_patch_bytes();
    const double w1 = now_ms();
    page.layout();
    first_page.push_back(now_ms() - w1);
    // The later steps, until every word is in the page and laid out.
    while (page.eval("document.querySelectorAll('.word').length") != std::to_string(kWords))
      g_main_context_iteration(nullptr, FALSE);
    whole.push_back(now_ms() - w0);
  }
  const std::string spans = page.eval("document.querySelectorAll('.word').length");
  fmt::print("(a) first render of the view, median of 5: program {:8.2f} ms ({:.2f}x baseline), "
             "page apply + layout {:8.2f} ms, patch {} KiB\n",
             median(first_prog), median(first_prog) / baseline, median(first_page),
             first_bytes / 1024);
  fmt::print("    every word in the page and laid out: {:8.2f} ms after the switch ({} word spans)\n",
             median(whole), spans);

  // (b) Unchanged re-renders, as the playback position's writes cause.
  std::vector<double> again;
  std::size_t bytes_sent = 0;
  for (int i = 0; i < 300; ++i) {
    const std::size_t patches = host.runtime().patches_sent();
    const double t0 = thread_cpu_ms();
    c.half_second_tick.set(c.half_second_tick.peek() + 1);
    host.runtime().flush();
    again.push_back(thread_cpu_ms() - t0);
    if (host.runtime().patches_sent() != patches) bytes_sent += host.runtime().last_patch_bytes();
    if (i % 50 == 0) page.layout();
  }
  fmt::print("(b) root re-render with the files unchanged, median of 300: {:8.3f} ms "
             "({:.3f}x baseline), patch bytes over all 300: {}\n",
             median(again), median(again) / baseline, bytes_sent);

  // (c) Keystrokes: the query's write to the marks counted in the page.
  std::vector<double> keys, key_prog;
  const char* queries[] = {"t", "ta", "tal", "talk", "clip", "clips,", "simple", "worth"};
  for (int round = 0; round < 3; ++round)
    for (const char* q : queries) {
      const double t0 = now_ms();
      c.transcript_search_query.set(q);
      c.transcript_search_match.set(0);
      const double p0 = thread_cpu_ms();
      host.runtime().flush();
      key_prog.push_back(thread_cpu_ms() - p0);
      const std::string marks = page.eval("document.querySelectorAll('.search-match').length");
      keys.push_back(now_ms() - t0);
      if (marks == "0") fmt::print(stderr, "no marks for {}\n", q);
    }
  fmt::print("(c) search keystroke to marks shown, median of 24: {:8.2f} ms (max {:.2f} ms); "
             "program {:.2f} ms of it\n",
             median(keys), *std::max_element(keys.begin(), keys.end()), median(key_prog));
  // A search left active while the video plays: every root render sends the
  // same command again, and the page must not pay for it each time.
  std::vector<double> resend;
  c.transcript_search_query.set("t");
  c.transcript_search_match.set(0);
  host.runtime().flush();
  page.layout();
  for (int i = 0; i < 30; ++i) {
    const double t0 = now_ms();
    c.half_second_tick.set(c.half_second_tick.peek() + 1);
    host.runtime().flush();
    page.layout();
    resend.push_back(now_ms() - t0);
  }
  fmt::print("    root re-render with a search for \"t\" active ({} marks), to the page laid out, "
             "median of 30: {:8.2f} ms\n",
             page.eval("document.querySelectorAll('.search-match').length"), median(resend));
  c.transcript_search_query.set("");
  host.runtime().flush();

  // (d) Exports.
  fmt::print("(d) export, median of 5:\n");
  for (const char* format : {"txt", "srt", "vtt", "md", "docx"}) {
    std::vector<double> runs;
    for (int i = 0; i < 5; ++i) {
      const double t0 = now_ms();
      export_video_transcript(video, format, c.transcript_export_status);
      runs.push_back(now_ms() - t0);
    }
    const fs::path out = fs::path(home) / "Downloads" / (std::string("A two-hour talk.") + format);
    std::error_code ec;
    fmt::print("  {:<5} {:8.2f} ms  {:>8} bytes  \"{}\"\n", format, median(runs),
               fs::file_size(out, ec), c.transcript_export_status.peek().value_or(""));
  }

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  fmt::print("(e) peak resident memory {} MiB\n", ru.ru_maxrss / 1024);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
