// The transcript view over a two-hour transcript (20,000 words in 400
// paragraphs, two named speakers) in the real page, signed in, under the
// root as the window runs it. The baseline, in the same run, is reading and
// parsing transcript.json once; opening the view and following the spoken
// word are also measured against a hand-written windowed page doing the
// same (the paragraphs around the view built by DOM calls), pairs
// alternated.
//   (a) opening the view, to the first frame and until the page has settled;
//   (f) seek-follow: the playback position moved far, to the spoken word
//       marked and in view, and moved by one word: wall time and the web
//       process's main-thread time (the page's work) per change;
//   (b) a root re-render with the files unchanged, as playback causes 30
//       times a second: program time and the patch's bytes;
//   (c) a search keystroke, from the query's write to the marks in the page,
//       and a re-render with a search active;
//   (d) each export format;
//   (e) peak resident memory.
// TV_BENCH_ONLY=seek runs (a) and (f) alone; TV_BENCH_PHASES=1 adds far
// seeks whose every patch is split by phase in the page (seek_phases.h), and
// what one of the bench's own checks of the page costs it (part of every
// figure of page work); TV_BENCH_PHASES=count the same seeks unsplit, and
// TV_BENCH_PHASE_SEEKS how many (9). For trying a change of the page before
// making it, TV_BENCH_CSS adds a style sheet and TV_BENCH_JS runs a script
// before (f).

#include <sys/resource.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/session.h"
#include "../common/root_page.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "../common/page_floor.h"
#include "../common/paired_ratio.h"
#include "seek_phases.h"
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
#include "ui/transcript/transcript_content.h"
#include "ui/transcript/transcript_export_menu.h"
#include "ui/transcript/transcript_list.h"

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

// The page's work: the web process's main thread's time on a CPU, in ms.
double page_cpu_ms() {
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string pid = entry.path().filename().string();
    if (pid.find_first_not_of("0123456789") != std::string::npos) continue;
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    std::getline(stat, line);
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    if (line.substr(open + 1, close - open - 1) != "WebKitWebProces") continue;
    int parent = 0;
    char state = 0;
    if (std::sscanf(line.c_str() + close + 2, "%c %d", &state, &parent) != 2 || parent != getpid()) continue;
    std::ifstream sched(entry.path() / "task" / pid / "schedstat");
    double ns = 0;
    sched >> ns;
    return ns / 1e6;
  }
  return 0;
}

// The hand-written windowed page: the paragraphs around a word built by DOM
// calls in a list of the view's classes laid over the program's (which is
// left as it is, so its scripts have nothing to answer), the rest of the
// transcript standing as padding by the paragraphs' mean height.
constexpr const char* kHandWindow = R"JS(
window.hand = (function () {
  let list = null, inner = null, active = null, mean = 0;
  let words = new Map();
  const make = (tag, cls, text) => {
    const e = document.createElement(tag);
    e.className = cls;
    if (text !== undefined) e.textContent = text;
    return e;
  };
  const para = (p) => {
    const d = __hw;
    const name = make('span', 'transcript-speaker', d.names[p]);
    name.title = 'Click to rename';
    const box = make('input', 'transcript-para-checkbox');
    box.type = 'checkbox';
    const play = make('button', 'transcript-para-play', '\u25b6');
    play.title = 'Play from here';
    play.setAttribute('data-s', String(d.s[d.ranges[p][0]]));
    const aside = make('div', 'transcript-para-aside');
    aside.append(name, make('div', 'transcript-para-controls'));
    aside.lastChild.append(box, play);
    const text = make('div', 'transcript-text');
    for (let i = d.ranges[p][0]; i < d.ranges[p][1]; i++) {
      const w = make('span', 'word', d.w[i] + ' ');
      w.id = 'w-' + i;
      w.setAttribute('data-s', String(d.s[i]));
      words.set(i, w);
      text.append(w);
    }
    const row = make('div', 'transcript-para');
    row.append(aside, text);
    return row;
  };
  const paraOf = (word) => {
    const r = __hw.ranges;
    let lo = 0, hi = r.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (r[mid][0] <= word) lo = mid; else hi = mid - 1;
    }
    return lo;
  };
  const fill = (first, end) => {
    inner.textContent = '';
    words = new Map();
    const rows = document.createDocumentFragment();
    for (let p = first; p < end; p++) rows.append(para(p));
    inner.append(rows);
    inner.style.paddingTop = (first * mean) + 'px';
    inner.style.paddingBottom = ((__hw.ranges.length - end) * mean) + 'px';
  };
  return {
    // The first `n` paragraphs, laid out.
    open(n) {
      const original = document.querySelector('.transcript-list');
      const at = original.getBoundingClientRect();
      list = document.createElement('div');
      list.className = 'transcript-list';
      list.id = 'hand-list';
      list.style.cssText = `position: fixed; left: ${at.left}px; top: ${at.top}px; width: ${at.width}px;` +
          `height: ${at.height}px; background: var(--bg, #fff); z-index: 5;`;
      inner = document.createElement('div');
      list.append(inner);
      mean = 0;
      fill(0, n);
      document.body.append(list);
      mean = inner.offsetHeight / n;
      inner.style.paddingBottom = ((__hw.ranges.length - n) * mean) + 'px';
      return list.scrollHeight;
    },
    // The spoken word marked and centred; its paragraphs built around it
    // when it is not in the page.
    seek(word, around) {
      let el = words.get(word);
      if (!el) {
        const p = paraOf(word);
        fill(Math.max(0, p - around), Math.min(__hw.ranges.length, p + around));
        el = words.get(word);
      }
      if (active) active.classList.remove('active');
      active = el;
      el.classList.add('active');
      const l = list.getBoundingClientRect(), b = el.getBoundingClientRect();
      list.scrollTop += b.top - l.top - (l.height - b.height) / 2;
      return list.scrollTop;
    },
    close() {
      list.remove();
      list = inner = active = null;
    },
  };
})();
true
)JS";

// Whether word `i` is the page's spoken word and inside its list's view.
std::string spoken_in_view(const std::string& list_selector, int i) {
  return fmt::format(
      "(() => {{ const l = document.querySelector({}); const w = l && l.querySelector('#w-{}');"
      " if (!w || !w.classList.contains('active')) return false;"
      " const a = l.getBoundingClientRect(), b = w.getBoundingClientRect();"
      " return b.top >= a.top && b.bottom <= a.bottom; }})()",
      base::json::quote(list_selector), i);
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

  // The transcript in the page for the hand-written side, once.
  {
    auto content = base::json::parse(transcript);
    Json hw = {{"w", Json::array()}, {"s", Json::array()}, {"ranges", Json::array()}, {"names", Json::array()}};
    for (const Json& w : (*content)["words"]) {
      hw["w"].push_back(w["w"]);
      hw["s"].push_back(w["s"]);
    }
    const int per = kWords / kParagraphs;
    for (int p = 0; p < kParagraphs; ++p) {
      hw["ranges"].push_back(Json::array({p * per, (p + 1) * per}));
      hw["names"].push_back(p % 2 ? "Speaker 2" : "Host");
    }
    page.eval("window.__hw = " + base::json::to_compact(hw) + "; true");
    page.eval(kHandWindow);
  }
  bench::PageDriver drive(host, page);
  const std::string count_paras = "document.querySelectorAll('.transcript-list .transcript-para').length";
  // Until the page has stopped changing what it holds (the window's report
  // and the render it brings).
  const auto settled = [&] {
    std::string last;
    for (int still = 0; still < 3;) {
      page.run_for(15);
      const std::string now = page.eval(count_paras + " + ',' + document.querySelectorAll('.word').length");
      still = now == last ? still + 1 : 0;
      last = now;
    }
    return last;
  };

  // (a) Opening the view: each program run replaces the file (a new inode),
  // so the parse is part of it as it is of a first look.
  const std::size_t first_paragraphs = paragraphs_step_end(*load_transcript_content(video), 0, kFirstStepWords);
  std::vector<double> open_prog, open_floor, open_settled, first_prog;
  std::size_t first_bytes = 0;
  std::string held;
  for (int i = 0; i < 9; ++i) {
    bench::alternate_pair(
        i,
        [&] {
          // The hand-written page opens as many paragraphs as the program's first frame.
          c.current_view.set(view::kTranscript);
          drive.quiet(50);
          const double w0 = now_ms();
          page.eval(fmt::format("hand.open({})", first_paragraphs));
          open_floor.push_back(now_ms() - w0);
          page.eval("hand.close(); true");
        },
        [&] {
          c.current_view.set(view::kToday);
          drive.quiet(50);
          (void)base::atomic_write(json_path, transcript);
          const double w0 = now_ms(), t0 = thread_cpu_ms();
          c.current_view.set(view::kTranscript);
          host.runtime().flush();
          first_prog.push_back(thread_cpu_ms() - t0);
          first_bytes = host.runtime().last_patch_bytes();
          page.layout();
          open_prog.push_back(now_ms() - w0);
          held = settled();
          open_settled.push_back(now_ms() - w0);
        });
  }
  const bench::PairedRatio open = bench::paired_ratio(open_prog, open_floor);
  fmt::print("(a) opening the view, median of 9 pairs: to the first frame {} ms, hand-written windowed "
             "page {} ms ({} paragraphs), ratio {} ({}); program {:.2f} ms of it, patch {} KiB\n",
             bench::with_quartiles(open.program_median, open.program_p25, open.program_p75),
             bench::with_quartiles(open.floor_median, open.floor_p25, open.floor_p75), first_paragraphs,
             bench::with_quartiles(open.ratio_median, open.ratio_p25, open.ratio_p75, "{:.2f}"), open.verdict,
             median(first_prog), first_bytes / 1024);
  fmt::print("    until the page has settled {:8.2f} ms (paragraphs, word spans in the page: {})\n",
             median(open_settled), held);

  // TV_BENCH_ONLY=seek leaves out (b) to (d): the view opened by (a) is
  // the seek's setup.
  if (bench::chosen("re-render search export")) {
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
  }

  // (f) Seek-follow: the position moved to a word far from the last one,
  // then on by one word, until that word is marked and in the list's view.
  c.current_view.set(view::kTranscript);
  if (const char* css = std::getenv("TV_BENCH_CSS"))
    page.eval("{ const s = document.createElement('style'); s.textContent = " + base::json::quote(css) +
              "; document.head.append(s); } true");
  if (const char* js = std::getenv("TV_BENCH_JS")) page.eval(std::string(js) + "; true");
  drive.quiet(100);
  const std::int64_t step = kDurationMs / kWords;
  const int targets[] = {15'013, 3'021, 18'407, 7'770, 11'234, 505, 19'880, 9'001, 13'333};
  std::vector<double> far_prog, far_floor, far_prog_cpu, far_floor_cpu;
  std::vector<double> next_prog, next_floor, next_prog_cpu, next_floor_cpu;
  const auto timed = [&](const std::function<void()>& change, const std::string& done,
                         std::vector<double>& wall, std::vector<double>& cpu) {
    const double c0 = page_cpu_ms(), w0 = now_ms();
    change();
    if (!drive.until(done, "true", 5000)) fmt::print(stderr, "not followed: {}\n", done);
    wall.push_back(now_ms() - w0);
    cpu.push_back(page_cpu_ms() - c0);
    page.run_for(400);  // the smooth scroll's end, outside the count
  };
  const auto program_seek = [&](int word) {
    c.player_position_secs.set(static_cast<double>(word * step + step / 2) / 1000.0);
    host.runtime().flush();
  };
  for (int i = 0; i < 9; ++i) {
    const int word = targets[i];
    bench::alternate_pair(
        i,
        [&] {
          page.eval(fmt::format("hand.open({}); true", first_paragraphs));
          const std::string in_view = spoken_in_view("#hand-list", word);
          timed([&] { page.eval(fmt::format("hand.seek({}, 8); true", word)); }, in_view, far_floor,
                far_floor_cpu);
          timed([&] { page.eval(fmt::format("hand.seek({}, 8); true", word + 1)); },
                spoken_in_view("#hand-list", word + 1), next_floor, next_floor_cpu);
          page.eval("hand.close(); true");
        },
        [&] {
          timed([&] { program_seek(word); }, spoken_in_view(".transcript-list", word), far_prog, far_prog_cpu);
          timed([&] { program_seek(word + 1); }, spoken_in_view(".transcript-list", word + 1), next_prog,
                next_prog_cpu);
        });
  }
  const auto follow_line = [&](const char* what, const std::vector<double>& prog, const std::vector<double>& floor,
                               const std::vector<double>& prog_cpu, const std::vector<double>& floor_cpu) {
    const bench::PairedRatio wall = bench::paired_ratio(prog, floor);
    const bench::PairedRatio cpu = bench::paired_ratio(prog_cpu, floor_cpu);
    fmt::print("    {:<22} to the word in view {} ms (hand-written {} ms); page work {} ms "
               "(hand-written {} ms), ratio {}\n",
               what, bench::with_quartiles(wall.program_median, wall.program_p25, wall.program_p75),
               bench::with_quartiles(wall.floor_median, wall.floor_p25, wall.floor_p75),
               bench::with_quartiles(cpu.program_median, cpu.program_p25, cpu.program_p75),
               bench::with_quartiles(cpu.floor_median, cpu.floor_p25, cpu.floor_p75),
               bench::with_quartiles(cpu.ratio_median, cpu.ratio_p25, cpu.ratio_p75, "{:.2f}"));
  };
  fmt::print("(f) seek-follow of the spoken word, median of 9 pairs:\n");
  follow_line("a seek far away:", far_prog, far_floor, far_prog_cpu, far_floor_cpu);
  follow_line("the next word:", next_prog, next_floor, next_prog_cpu, next_floor_cpu);

  if (std::getenv("TV_BENCH_PHASES")) {
    // Far seeks again, each patch the page applies split by phase.
    const bool split = std::string_view(std::getenv("TV_BENCH_PHASES")) != "count";
    page.eval(split ? bench::kSeekPhases : bench::kSeekUnsplit);
    {
      const double c0 = page_cpu_ms();
      for (int i = 0; i < 100; ++i) page.eval(spoken_in_view(".transcript-list", targets[8] + 1));
      fmt::print("  the bench's check of the word in view costs the page {:.2f} ms\n", (page_cpu_ms() - c0) / 100);
    }
    const char* seeks = std::getenv("TV_BENCH_PHASE_SEEKS");
    const int rounds = seeks ? std::clamp(std::atoi(seeks), 1, 1000) : 9;
    for (int i = 0; i < rounds; ++i) {
      // Past the first nine, a few words on, so no seek lands where one ended.
      const int word = targets[(i + 4) % 9] + i / 9 * 17;
      page.eval("__phases.start()");
      const double c0 = page_cpu_ms();
      program_seek(word);
      if (!drive.until(spoken_in_view(".transcript-list", word), "true", 5000)) fmt::print(stderr, "not followed\n");
      const double in_view = page_cpu_ms() - c0;
      page.eval("__phases.seen()");
      page.run_for(400);
      fmt::print("  phases of a far seek to word {}: page work to in view {:.1f} ms, to rest {:.1f} ms, patches {}\n",
                 word, in_view, page_cpu_ms() - c0, page.eval("__phases.stop()"));
    }
  }

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  fmt::print("(e) peak resident memory {} MiB\n", ru.ru_maxrss / 1024);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
