// The Upcoming, Today and Analytics pages in the real page, the local backend
// answering on loopback, 15 runs of each operation against its floor
// measured alternately in the same run (medians, and the ratio of each
// program run to the floor run beside it):
//   - Upcoming: the switch to it with 300 queued posts, or as many as
//     TV_BENCH_QUEUED says (a third with only a video key, looked up in the
//     exports of 200 clips; a third naming their clip; a third text only);
//     and a scroll of its list by one screen, against the same scroll of the
//     copy of the page the switch's floor builds (the list renders only the
//     cards in view and a screen on each side, so the program's side adds
//     the window's report and the cards that enter it);
//   - Today: the switch to it with 3,000 ready clips and 50 of those posts
//     due today;
//   - Analytics over 5,000 posts spread over a year (365 daily buckets): the
//     switch to it, a metric tab, a sort by likes, the next page of posts;
//   - the trip a click makes, alone: a page message answered by a patch that
//     changes nothing shown.
// Each run starts with the page's processes idle. A switch starts from a
// light page and ends when the new page shows all it loaded, laid out. Its floor is reading the same records (the replies, the
// clips' exports.json files, the ready clips) plus a hand-written script
// building the same page from data made beforehand. A click's floor is the
// same click answered by a hand-written listener making the same edits
// (texts, attributes, rebuilt nodes) on a copy of the page made, with its
// targets found, before the clock starts: both sides pay for finding the
// button and dispatching the click.

#include <sys/resource.h>
#include <unistd.h>
#include <time.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include <fmt/format.h>

#include "../common/local_backend_run.h"
#include "../common/paired_ratio.h"
#include "../common/root_page.h"
#include "app/backend/device_identity.h"
#include "app/backend/rest.h"
#include "app/session.h"
#include "app/social/analytics.h"
#include "app/social/scheduled_posts.h"
#include "app/social/x_client.h"
#include "app/workspaces.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/json.h"
#include "base/log.h"
#include "base/process.h"
#include "clips/clip_record.h"
#include "clips/exports.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "reactive/async/glib_loop.h"
#include "reactive/js.h"
#include "ui/media_routes.h"

namespace {

namespace fs = std::filesystem;
using Json = base::json::Json;
using tv::bench::now_ms;

constexpr const char* kName = "schedule bench";
constexpr const char* kEmail = "bench@example.com";
constexpr const char* kWorkspace = "3f0c2b9e-7a41-4d2e-9b6c-1e8f5a7d2c40";
constexpr int kVideos = 30;
constexpr int kClipsPerVideo = 100;  // 3,000 ready clips
constexpr int kExportedClips = 200;
constexpr int kDefaultQueued = 300;
constexpr int kDueToday = 50;
constexpr int kAnalyticsPosts = 5000;
constexpr int kRuns = 15;

[[noreturn]] void die(const std::string& what) { ::bench::die(kName, what); }

int queued_posts() {
  const char* text = std::getenv("TV_BENCH_QUEUED");
  return text ? std::max(1, std::atoi(text)) : kDefaultQueued;
}
const int kQueued = queued_posts();

std::string utc_text(std::time_t t) {
  std::tm tm{};
  gmtime_r(&t, &tm);
  char out[32];
  std::strftime(out, sizeof out, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return out;
}

// Today at `minute` past 08:00 local time, as the backend writes instants.
std::string today_at(int minute) {
  const std::time_t now = std::time(nullptr);
  std::tm tm{};
  localtime_r(&now, &tm);
  tm.tm_hour = 8;
  tm.tm_min = minute;
  tm.tm_sec = 0;
  tm.tm_isdst = -1;
  return utc_text(std::mktime(&tm));
}

void control(const ::bench::Backend& backend, const std::string& path, const Json& body) {
  auto reply = tv::curl_post_json(backend.url + path, base::json::to_compact(body));
  if (!reply || reply->status != 200) die("control call " + path + " failed");
}

tv::Session sign_in(const ::bench::Backend& backend) {
  auto hw = tv::read_hardware_uuid();
  if (!hw) die("hardware uuid: " + hw.error().chain());
  auto reply = tv::curl_post_json(backend.url + "/_control/sessions",
                                  base::json::to_compact(Json{{"email", kEmail}, {"hardware_uuid", *hw}}));
  if (!reply || reply->status != 200) die("sign-in failed");
  auto tokens = base::json::parse(reply->body);
  if (!tokens) die("sign-in reply");
  tv::Session s{(*tokens)["device_token"].get<std::string>(), (*tokens)["refresh_token"].get<std::string>(), kEmail,
                std::nullopt, std::nullopt};
  if (!tv::save_session(s).ok()) die("cannot save the session");
  if (!tv::set_current_workspace(kWorkspace).ok()) die("cannot set the workspace");
  return s;
}

struct ExportedClip {
  std::string video;
  std::string clip;
  std::string key;  // the storage key its export was uploaded under
};

// A short vertical video every present export links to.
fs::path make_export_video(const fs::path& dir) {
  const fs::path file = dir / "export.mp4";
  base::RunOptions ffmpeg;
  ffmpeg.argv = {"ffmpeg", "-v", "error", "-y", "-f", "lavfi", "-i", "testsrc=size=360x640:rate=30", "-t", "2",
                 "-pix_fmt", "yuv420p", file.string()};
  if (!base::run(ffmpeg).ok() || !fs::exists(file)) die("ffmpeg could not make the export video");
  return file;
}

// By default the exports were uploaded from another machine: their records
// name files that are not here, so the cards ask for the stored videos.
// TV_BENCH_EXPORT_FILES=1 puts each export's file in its clip folder, as on
// the machine that rendered them: the cards then play local files.
std::vector<ExportedClip> make_library() {
  const char* files_flag = std::getenv("TV_BENCH_EXPORT_FILES");
  const bool files_present = files_flag && std::string_view(files_flag) == "1";
  const fs::path export_video = files_present ? make_export_video(tv::workspace_dir().value()) : fs::path();
  const fs::path lib = tv::original_videos_dir().value();
  const fs::path clips = tv::clips_dir().value();
  std::vector<ExportedClip> exported;
  for (int v = 0; v < kVideos; ++v) {
    const std::string id = base::uuid_v4();
    const fs::path video = lib / id / (id + ".mp4");
    (void)base::atomic_write_mkdirs(video, "v");
    tv::VideoInfo info;
    info.uuid = id;
    info.original_filename = fmt::format("video {}.mp4", v);
    info.title = fmt::format("Video {:02}", v);
    info.ext = "mp4";
    for (auto s : {tv::ImportStage::Scenes, tv::ImportStage::Faces, tv::ImportStage::Transcribing,
                   tv::ImportStage::Clips, tv::ImportStage::ClipTitles})
      tv::stage_status(info.import_status, s) = tv::StepStatus::done();
    (void)tv::write_video_info(video, info);
    for (int k = 0; k < kClipsPerVideo; ++k) {
      const int n = v * kClipsPerVideo + k;
      tv::Clip c;
      c.uuid = base::uuid_v4();
      c.video_uuid = id;
      c.start_ms = k * 10'000;
      c.end_ms = c.start_ms + 20'000;
      c.text = fmt::format("what was said in clip {} of video {}", k, v);
      c.title = fmt::format("Clip {}", n);
      c.created_at_unix = 1'700'000'000 + static_cast<std::uint64_t>(n);
      (void)base::atomic_write_mkdirs(clips / id / c.uuid / "clip.json", tv::serialize_clip(c));
      if (n % (kVideos * kClipsPerVideo / kExportedClips) != 0) continue;
      const std::string rel = fmt::format("clips/{}/{}/export.mp4", id, c.uuid);
      if (files_present) fs::create_hard_link(export_video, tv::workspace_dir().value() / rel);
      const std::string key = fmt::format("x-media/bench/{}.mp4", c.uuid);
      (void)tv::append_export_record(
          id, c.uuid, tv::ExportRecord{tv::ExportFormat::Vertical, rel, "2026-01-01T00:00:00Z", key});
      exported.push_back({id, c.uuid, key});
    }
  }
  return exported;
}

void seed_backend(const ::bench::Backend& backend, const std::vector<ExportedClip>& exported) {
  const Json accounts = Json::array({Json{{"id", "x-ann"}, {"x_username", "ann"}, {"x_name", "Ann Example"}},
                                     Json{{"id", "x-bo"}, {"x_username", "bo"}, {"x_name", "Bo Example"}}});
  control(backend, "/_control/social", {{"email", kEmail}, {"workspace_uuid", kWorkspace}, {"x_accounts", accounts}});

  Json posts = Json::array();
  const std::time_t now = std::time(nullptr);
  for (int i = 0; i < kQueued; ++i) {
    // Every tenth later post failed; the ones due today are all pending.
    const bool failed = i >= kDueToday && i % 10 == 9;
    Json p{{"id", fmt::format("q-{}", i)},
           {"x_account_id", i % 2 ? "x-bo" : "x-ann"},
           {"text", fmt::format("Queued post {}: a line about the clip and what it shows", i)},
           {"status", failed ? "failed" : "scheduled"},
           {"scheduled_at", i < kDueToday ? today_at(i) : utc_text(now + 86'400 * (1 + i / 10))}};
    if (failed) p["error"] = "Rate limited by X";
    const ExportedClip& clip = exported[static_cast<std::size_t>(i) % exported.size()];
    if (i % 3 == 0) {
      p["video_key"] = clip.key;
    } else if (i % 3 == 1) {
      p["source_video_uuid"] = clip.video;
      p["source_clip_uuid"] = clip.clip;
    }
    posts.push_back(std::move(p));
  }
  control(backend, "/_control/scheduled", {{"email", kEmail}, {"workspace_uuid", kWorkspace}, {"posts", posts}});

  Json metrics = Json::array();
  for (int i = 0; i < kAnalyticsPosts; ++i) {
    const std::time_t at = now - 3600 - static_cast<std::time_t>(i % 365) * 86'400;
    metrics.push_back(Json{{"id", fmt::format("a-{}", i)},
                           {"platform", i % 4 ? "x" : "tiktok"},
                           {"platform_post_id", std::to_string(100'000 + i)},
                           {"platform_post_url", fmt::format("https://x.example/status/{}", 100'000 + i)},
                           {"post_date", utc_text(at)},
                           {"views", 1000 + (i * 7919) % 90'000},
                           {"likes", (i * 104'729) % 5000},
                           {"comments", (i * 13) % 300},
                           {"shares", (i * 31) % 200},
                           {"engagement_rate", 0.5 + (i % 97) / 10.0},
                           {"caption", fmt::format("Published post {} with a caption long enough to wrap", i)}});
  }
  control(backend, "/_control/analytics",
          {{"email", kEmail}, {"workspace_uuid", kWorkspace}, {"posts", metrics},
           {"last_refreshed", utc_text(now - 600)}});
}

// The records each page reads, read once as a hand-written page would.
void read_exports_of_every_clip() {
  const fs::path clips = tv::clips_dir().value();
  for (const auto& v : fs::directory_iterator(clips))
    for (const auto& c : fs::directory_iterator(v.path()))
      (void)tv::read_exports_file(v.path().filename().string(), c.path().filename().string());
}

void read_queue(const tv::Session& s) {
  if (!tv::fetch_x_accounts(s) || !tv::fetch_scheduled_posts(s)) die("the queue could not be read");
  read_exports_of_every_clip();
}

// The hand-written side. `snap` gives a node as data; `build` makes it again
// with createElement; `plan` lists the edits from one snapshot to another;
// `prepare` copies the shown page, hides the original and finds each edit's
// node in the copy, so that `run` only edits.
const char* kHandWritten = R"JS(
window.hand = (function () {
  const kids = (n) => Array.prototype.filter.call(n.childNodes, (c) => c.nodeType === 1 || c.nodeType === 3);
  const snap = (n) => {
    if (n.nodeType === 3) return n.data;
    if (n.namespaceURI !== 'http://www.w3.org/1999/xhtml') return ['#html', n.outerHTML];
    const attrs = {};
    for (const a of n.attributes) attrs[a.name] = a.value;
    return [n.localName, attrs, kids(n).map(snap)];
  };
  const build = (t) => {
    if (typeof t === 'string') return document.createTextNode(t);
    if (t[0] === '#html') {
      const tpl = document.createElement('template');
      tpl.innerHTML = t[1];
      return tpl.content.firstChild;
    }
    const e = document.createElement(t[0]);
    for (const k in t[1]) e.setAttribute(k, t[1][k]);
    for (const c of t[2]) e.appendChild(build(c));
    return e;
  };
  const plan = (a, b, path, out) => {
    if (typeof a === 'string' && typeof b === 'string') {
      if (a !== b) out.push([path, 't', b]);
    } else if (typeof a === 'string' || typeof b === 'string' || a[0] !== b[0] || a[0] === '#html' ||
               a[2].length !== b[2].length) {
      if (JSON.stringify(a) !== JSON.stringify(b)) out.push([path, 'r', b]);
    } else {
      for (const k in b[1]) if (a[1][k] !== b[1][k]) out.push([path, 'a', k, b[1][k]]);
      for (const k in a[1]) if (!(k in b[1])) out.push([path, 'd', k]);
      a[2].forEach((c, i) => plan(c, b[2][i], path.concat(i), out));
    }
    return out;
  };
  let original = null, copy = null, targets = null, edits = null, clicks = null, answered = 0, saved = {};
  return {
    snapshot(name, pane) { saved[name] = snap(pane); return 0; },
    tree(name) { return JSON.stringify(saved[name]); },
    count(before, after) { edits = plan(saved[before], saved[after], [], []); return edits.length; },
    // TV_BENCH_MUTATIONS=1: what an edit did to the page, as a
    // MutationObserver saw it, summed by kind (a record whose old value is
    // the value now counts apart: a write that changed nothing), and the
    // program's patch operations by code.
    observe() {
      const records = [];
      const ops = {};
      const observer = new MutationObserver((rs) => records.push(...rs));
      observer.observe(document.getElementById('tv-root'), {subtree: true, childList: true, attributes: true,
        characterData: true, attributeOldValue: true, characterDataOldValue: true});
      const apply = __tv.apply;
      __tv.apply = (batch) => {
        for (const op of batch) ops[op[0]] = (ops[op[0]] || 0) + 1;
        apply(batch);
      };
      saved.observing = {records, observer, ops, apply};
      return 0;
    },
    observed() {
      const {records, observer, ops, apply} = saved.observing;
      __tv.apply = apply;
      records.push(...observer.takeRecords());
      observer.disconnect();
      const sum = {};
      const add = (k, n) => { sum[k] = (sum[k] || 0) + n; };
      for (const r of records) {
        if (r.type === 'attributes') {
          const now = r.target.getAttribute(r.attributeName);
          add('attr ' + r.attributeName + (now === r.oldValue ? ' (same value)' : ''), 1);
        } else if (r.type === 'characterData') {
          add('text' + (r.target.data === r.oldValue ? ' (same value)' : ''), 1);
        } else {
          add('nodes added under ' + r.target.localName, r.addedNodes.length);
          add('nodes removed under ' + r.target.localName, r.removedNodes.length);
        }
      }
      return JSON.stringify({mutations: sum, patch_ops: ops});
    },
    prepare(pane) {
      original = pane;
      copy = pane.cloneNode(true);
      original.style.display = 'none';
      original.parentNode.insertBefore(copy, original);
      targets = edits.map((e) => e[0].reduce((n, i) => kids(n)[i], copy));
      return 0;
    },
    // The copy comes first in the document, so the click's script finds
    // the copy's button; this listener runs before the page's own
    // (capturing on the window) and keeps the click from them.
    answerClicks() {
      clicks = (ev) => {
        if (!copy || !copy.contains(ev.target)) return;
        ev.stopImmediatePropagation();
        this.run();
        answered += 1;
      };
      answered = 0;
      window.addEventListener('click', clicks, true);
      return 0;
    },
    run() {
      edits.forEach((e, i) => {
        const n = targets[i];
        if (e[1] === 't') n.data = e[2];
        else if (e[1] === 'a') n.setAttribute(e[2], e[3]);
        else if (e[1] === 'd') n.removeAttribute(e[2]);
        else n.replaceWith(build(e[2]));
      });
      return 0;
    },
    // A page switch: the new page built in place of the shown one.
    load(pane, tree) {
      original = pane;
      copy = build(tree);
      original.style.display = 'none';
      original.parentNode.insertBefore(copy, original);
      return 0;
    },
    answeredClicks() { return answered; },
    finish() {
      if (clicks) window.removeEventListener('click', clicks, true);
      clicks = null;
      copy.remove();
      original.style.display = '';
      original = copy = targets = null;
      return 0;
    },
  };
})();
0
)JS";

// A process's or thread's name, parent, CPU time in ms and minor page
// faults (first touches of memory fresh from the kernel), from its stat file.
struct ProcStat {
  std::string name;
  int parent = 0;
  double cpu_ms = 0;
  double minor_faults = 0;
};
std::optional<ProcStat> read_proc_stat(const fs::path& stat) {
  std::ifstream f(stat);
  std::string line;
  if (!std::getline(f, line)) return std::nullopt;
  const auto open = line.find('('), close = line.rfind(')');
  if (open == std::string::npos || close == std::string::npos) return std::nullopt;
  std::istringstream rest(line.substr(close + 2));
  std::string field;
  std::vector<std::string> fields;
  while (rest >> field) fields.push_back(field);
  // From the state on: parent 2nd, minflt 8th, utime 12th, stime 13th.
  if (fields.size() < 13) return std::nullopt;
  const double tick_ms = 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  return ProcStat{line.substr(open + 1, close - open - 1), std::stoi(fields[1]),
                  (std::stod(fields[11]) + std::stod(fields[12])) * tick_ms, std::stod(fields[7])};
}

// One figure of this process's threads, summed by name (the pool's threads
// carry the process's).
std::map<std::string, double> by_thread(double ProcStat::*figure) {
  std::map<std::string, double> out;
  const std::string me_text = std::to_string(getpid());
  for (const auto& entry : fs::directory_iterator("/proc/self/task")) {
    if (auto thread = read_proc_stat(entry.path() / "stat"))
      out[entry.path().filename() == me_text ? std::string("main") : thread->name] += (*thread).*figure;
  }
  return out;
}

// CPU time so far, in ms: this process (all its threads, and each thread by
// name: the pool's carry the process's), its children already ended (the
// curl runs), and each live process below it by name (the page's
// processes, the backend).
std::map<std::string, double> cpu_by_process() {
  std::map<std::string, double> out;
  auto ms = [](const timeval& t) { return t.tv_sec * 1000.0 + t.tv_usec / 1000.0; };
  rusage self{}, ended{};
  getrusage(RUSAGE_SELF, &self);
  getrusage(RUSAGE_CHILDREN, &ended);
  out["this process"] = ms(self.ru_utime) + ms(self.ru_stime);
  out["ended children"] = ms(ended.ru_utime) + ms(ended.ru_stime);
  for (const auto& [name, ms] : by_thread(&ProcStat::cpu_ms)) out["  thread " + name] = ms;
  std::map<int, ProcStat> procs;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    if (auto proc = read_proc_stat(entry.path() / "stat")) procs[std::stoi(pid_text)] = *proc;
  }
  const int me = getpid();
  for (const auto& [pid, proc] : procs) {
    if (pid == me) continue;
    for (int up = proc.parent; up > 1;) {
      if (up == me) {
        out[proc.name] += proc.cpu_ms;
        break;
      }
      auto it = procs.find(up);
      if (it == procs.end()) break;
      up = it->second.parent;
    }
  }
  return out;
}

// What grew from `before` to `now` by at least `least`, by name.
std::string growth(const std::map<std::string, double>& before, const std::map<std::string, double>& now,
                   double least) {
  std::string out;
  for (const auto& [name, value] : now) {
    auto it = before.find(name);
    const double grown = value - (it == before.end() ? 0.0 : it->second);
    if (grown >= least) out += fmt::format(" {} {:.0f};", name, grown);
  }
  return out;
}

// CPU time so far of the page's processes, in ms.
double page_cpu_ms() {
  double ms = 0;
  for (const auto& [name, value] : cpu_by_process())
    if (name.rfind("WebKit", 0) == 0) ms += value;
  return ms;
}

std::string cpu_since(const std::map<std::string, double>& before) { return growth(before, cpu_by_process(), 1.0); }

// CPU time so far of the web page process's threads, in ms, by name: which
// of its parts (script and layout, the collector, painting) is busy.
std::map<std::string, double> page_threads_cpu() {
  std::map<std::string, double> out;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string pid_text = entry.path().filename().string();
    if (pid_text.find_first_not_of("0123456789") != std::string::npos) continue;
    auto proc = read_proc_stat(entry.path() / "stat");
    if (!proc || proc->name != "WebKitWebProces" || proc->parent != getpid()) continue;
    std::error_code ec;
    for (const auto& task : fs::directory_iterator(entry.path() / "task", ec))
      if (auto thread = read_proc_stat(task.path() / "stat")) out[thread->name] += thread->cpu_ms;
  }
  return out;
}

// Traced clicks: the page's side stamped on the wall clock (to the
// millisecond the page's clock gives): when the click's event starts, when
// all its listeners have run (its message was posted before), and each
// patch's application.
const char* kPageStamps = R"JS(
window.__stamps = [];
if (!window.__stamping) {
  window.__stamping = true;
  const stamp = (what) => __stamps.push([performance.timeOrigin + performance.now(), what]);
  window.addEventListener('click', () => stamp('page: the click event starts'), true);
  document.addEventListener('click', () => stamp('page: the click\'s listeners have all run'));
  const apply = __tv.apply;
  __tv.apply = (batch) => {
    stamp('page: a patch starts applying');
    apply(batch);
    stamp('page: the patch is applied');
    requestAnimationFrame(() => stamp('page: the next frame starts'));
  };
  window.__stampedLayout = () => {
    stamp('page: the layout is asked for');
    const h = document.body.offsetHeight;
    stamp('page: laid out');
    return h;
  };
}
0
)JS";

// The page's running animations and transitions, counted by what they
// animate and where.
const char* kRunningAnimations = R"JS(
JSON.stringify(document.getAnimations().reduce((sum, a) => {
  const t = a.effect && a.effect.target;
  const what = (a.animationName || a.transitionProperty || '?') + ' on ' +
               (t ? t.localName + '.' + String(t.className).split(' ')[0] : '?') + ' ' + a.playState;
  sum[what] = (sum[what] || 0) + 1;
  return sum;
}, {}))
)JS";

// What repaints without a style animation: the syncing dot (an animated
// picture), pictures and videos.
const char* kSelfAnimating = R"JS(
document.querySelectorAll('.is-syncing').length + ' syncing dots, ' + document.images.length + ' images, ' +
    document.querySelectorAll('video').length + ' videos'
)JS";

double wall_ms() { return g_get_real_time() / 1000.0; }

class Runner {
 public:
  Runner(tv::desktop::WebViewHost& host, tv::bench::Page& page) : host_(host), page_(page) {}

  void settle() {
    host_.runtime().flush();
    page_.layout();
  }
  // Lets the pictures and players a change asked for load, so neither
  // side's clock counts the other's leftovers.
  void quiet(double ms = 300) {
    settle();
    page_.run_for(ms);
    page_.layout();
  }
  std::string eval(const std::string& js) { return page_.eval(js); }
  // The page changes only by the patches the program sends, so it is asked
  // again only after one: asking in a loop would keep both processes busy
  // and take the machine from the program's own work while it waits.
  void until(const std::string& js, double limit_ms = 60'000) {
    const double end = now_ms() + limit_ms;
    std::size_t asked_after = host_.runtime().patches_sent();
    while (page_.eval(js) != "true") {
      while (host_.runtime().patches_sent() == asked_after) {
        if (now_ms() > end) die("the page never showed: " + js);
        g_main_context_iteration(nullptr, TRUE);
      }
      asked_after = host_.runtime().patches_sent();
      note_patches();
    }
    note_patches();
  }

  // TV_BENCH_TRACE=1: where one run of the program's side spends its time.
  // Patches are seen between the page's answers, so two sent within one
  // answer's wait show as one line with their count. A click's trip is
  // split further: the page messages as the program receives them, and the
  // page's own stamps.
  void trace_begin() {
    tracing_ = true;
    host_.message_tap = [this](const std::string&) { trace_note("the program receives a page message"); };
    trace_start();
  }
  // Where the traced operation's clock starts.
  void trace_start() {
    if (!tracing_) return;
    trace_t0_ = now_ms();
    trace_cpu0_ = tv::bench::thread_cpu_ms();
    trace_renders0_ = host_.runtime().renders();
    trace_seen_ = host_.runtime().patches_sent();
    trace_lines_.clear();
    trace_processes0_ = cpu_by_process();
    trace_faults0_ = by_thread(&ProcStat::minor_faults);
    trace_t0_ = now_ms();
    trace_wall0_ = wall_ms();
    trace_cpu0_ = tv::bench::thread_cpu_ms();
  }
  void trace_end(const std::string& what, double measured_ms) {
    note_patches();
    tracing_ = false;
    host_.message_tap = nullptr;
    std::stable_sort(trace_lines_.begin(), trace_lines_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    fmt::print("  trace {}: {:.1f} ms, main thread {:.1f} ms cpu, {} renders\n", what, measured_ms,
               tv::bench::thread_cpu_ms() - trace_cpu0_, host_.runtime().renders() - trace_renders0_);
    for (const auto& [at, line] : trace_lines_) fmt::print("    {}\n", line);
    fmt::print("    cpu ms by process:{}\n", cpu_since(trace_processes0_));
    // A few hundred are noise; thousands on a pool thread are a reply read
    // into memory that thread's allocator has just taken from the kernel.
    fmt::print("    minor page faults by thread:{}\n",
               growth(trace_faults0_, by_thread(&ProcStat::minor_faults), 200));
  }
  void trace_note(const std::string& line) {
    if (!tracing_) return;
    const double at = now_ms() - trace_t0_;
    trace_lines_.emplace_back(
        at, fmt::format("{:7.1f} ms  (cpu {:6.1f})  {}", at, tv::bench::thread_cpu_ms() - trace_cpu0_, line));
  }
  // The page's stamps since kPageStamps was run, among the program's lines.
  void trace_page_stamps() {
    auto text = base::json::parse(page_.eval("JSON.stringify(__stamps)"));
    if (!text || !text->is_string()) return;
    auto stamps = base::json::parse(text->get<std::string>());
    if (!stamps || !stamps->is_array()) return;
    for (const Json& s : *stamps) {
      const double at = s[0].get<double>() - trace_wall0_;
      trace_lines_.emplace_back(at, fmt::format("{:7.1f} ms  (page      )  {}", at, s[1].get<std::string>()));
    }
  }

  // From the write of the view to the page showing `done`, laid out.
  double switch_to(tv::AppView to, const std::string& done) {
    show(tv::view::kDataViz);
    trace_start();
    const double t0 = now_ms();
    tv::bench::root_cells->current_view.set(to);
    host_.runtime().flush();
    trace_note("first flush done");
    until(done);
    trace_note("the page shows it");
    page_.layout();
    trace_note("laid out");
    return now_ms() - t0;
  }

  double switch_floor(const std::function<void()>& read_records, const std::string& tree) {
    show(tv::view::kDataViz);
    trace_start();
    const double t0 = now_ms();
    read_records();
    trace_note("records read");
    page_.eval("hand.load(document.querySelector('.home-pane'), " + tree + ")");
    trace_note("page built");
    page_.layout();
    trace_note("laid out");
    const double t = now_ms() - t0;
    page_.eval("hand.finish()");
    return t;
  }

  // From the click to its patch applied and laid out.
  double click(const std::string& click_js) {
    quiet(100);
    until_page_idle();
    if (tracing_) page_.eval(kPageStamps);
    trace_start();
    const std::size_t sent = host_.runtime().patches_sent();
    const double t0 = now_ms();
    // The click's script is not waited for: its answer can come back well
    // after the patch it caused is applied, and the layout below runs after
    // it in the page anyway. The floor's script is sent the same way.
    bool answered = false;
    host_.evaluate(click_js, [&](base::Result<std::string>) {
      answered = true;
      trace_note("the click's script answered");
    });
    const double end = t0 + 60'000;
    while (host_.runtime().patches_sent() == sent) {
      if (now_ms() > end) die("nothing changed after " + click_js);
      g_main_context_iteration(nullptr, TRUE);
    }
    note_patches();
    if (tracing_)
      page_.eval("__stampedLayout()");
    else
      page_.layout();
    trace_note("laid out");
    const double took = now_ms() - t0;
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    if (tracing_) trace_page_stamps();
    return took;
  }

  double click_floor(const std::string& pane, const std::string& click_js) {
    page_.eval("hand.prepare(" + pane + ")");
    page_.eval("hand.answerClicks()");
    quiet(100);
    until_page_idle();
    trace_start();
    const double t0 = now_ms();
    bool answered = false;
    const std::size_t sent = host_.runtime().patches_sent();
    host_.evaluate(click_js, [&](base::Result<std::string>) {
      answered = true;
      trace_note("edited");
    });
    page_.layout();
    trace_note("laid out");
    const double t = now_ms() - t0;
    while (!answered) g_main_context_iteration(nullptr, TRUE);
    // The hand-written listener, not the program, must have had the click.
    if (page_.eval("hand.answeredClicks()") != "1" || host_.runtime().patches_sent() != sent)
      die("the floor's click did not reach its own listener: " + click_js);
    page_.eval("hand.finish()");
    return t;
  }

  // A scroll of `panel` by its height, to the window's render laid out: the
  // list renders again once the view nears the edge of what it holds, which
  // one screen always does.
  double scroll_one_screen(const std::string& panel) {
    const std::size_t sent = host_.runtime().patches_sent();
    const double t0 = now_ms();
    page_.eval("(() => { const p = " + panel + "; p.scrollTop += p.clientHeight; return 0; })()");
    const double end = t0 + 60'000;
    while (host_.runtime().patches_sent() == sent) {
      if (now_ms() > end)
        die("the list did not follow the scroll: " +
            page_.eval("(() => { const p = " + panel + "; return [p.className, p.scrollTop, p.clientHeight, "
                       "p.scrollHeight, document.querySelector('.sched-list').childElementCount].join(); })()"));
      g_main_context_iteration(nullptr, TRUE);
    }
    note_patches();
    page_.layout();
    return now_ms() - t0;
  }
  double scroll_floor(const std::string& panel, const std::string& tree) {
    show(tv::view::kDataViz);
    page_.eval("hand.load(document.querySelector('.home-pane'), " + tree + ")");
    quiet();
    const double t0 = now_ms();
    page_.eval("(() => { const p = " + panel + "; p.scrollTop += p.clientHeight; return 0; })()");
    page_.layout();
    const double t = now_ms() - t0;
    page_.eval("hand.finish()");
    return t;
  }

  // The trip alone: a page message answered at once by a patch that
  // changes nothing shown (a property of the root), then the layout; its
  // floor sets the same property from a script. What a click costs above
  // this is the render and the page's edits.
  double round_trip() {
    quiet(100);
    const int asked = ++echo_sent_;
    const double t0 = now_ms();
    page_.eval(fmt::format("__tv.post({{kind: 'bench-echo', n: {}}}), 0", asked));
    const double end = t0 + 60'000;
    while (echo_answered_ != asked) {
      if (now_ms() > end) die("the echo was never answered");
      g_main_context_iteration(nullptr, TRUE);
    }
    page_.layout();
    return now_ms() - t0;
  }
  // Traced: where the trip's time goes, medians of many trips, each step
  // from the start: when the program has the message, when the page's
  // script returns, when the layout after the answer returns. The same
  // for a hand-written trip (the bare message, answered by a bare script
  // setting the property, neither through the runtime), and a bare script
  // call, the part of every trip that is not the message.
  void trace_round_trip_steps() {
    constexpr int kTrips = 60;
    struct Steps {
      std::vector<double> message, returned, laid_out;
    };
    double received = 0;
    bool answered = false;
    host_.message_tap = [&](const std::string& text) {
      received = now_ms();
      if (text != "\"hand-echo\"") return;
      host_.run_script("__tv.node(0).benchEcho = 1");
      answered = true;
    };
    auto trip = [&](Steps& steps, const std::string& post_js, const std::function<bool()>& answered_now) {
      quiet(20);
      received = 0;
      answered = false;
      const double t0 = now_ms();
      page_.eval(post_js);
      steps.returned.push_back(now_ms() - t0);
      while (!answered_now()) g_main_context_iteration(nullptr, TRUE);
      steps.message.push_back(received - t0);
      page_.layout();
      steps.laid_out.push_back(now_ms() - t0);
    };
    Steps program, hand;
    std::vector<double> bare_script;
    for (int i = 0; i < kTrips; ++i) {
      const int asked = ++echo_sent_;
      trip(program, fmt::format("__tv.post({{kind: 'bench-echo', n: {}}}), 0", asked),
           [&] { return echo_answered_ == asked; });
      // Script texts differ from trip to trip on both sides, as the engine
      // compiles each new text once.
      trip(hand, fmt::format("window.webkit.messageHandlers.tv.postMessage('\"hand-echo\"'), {}", asked),
           [&] { return answered; });
      quiet(20);
      const double t0 = now_ms();
      page_.eval(fmt::format("{}", asked));
      bare_script.push_back(now_ms() - t0);
    }
    host_.message_tap = nullptr;
    auto print = [&](const char* what, Steps& s) {
      fmt::print("    {}, median of {}: the message in the program {:.2f} ms, the posting script's value back "
                 "{:.2f} ms, the answer applied and laid out {:.2f} ms\n",
                 what, kTrips, tv::bench::median(s.message), tv::bench::median(s.returned),
                 tv::bench::median(s.laid_out));
    };
    print("program's trip", program);
    print("hand-written trip", hand);
    fmt::print("    a bare script's value back (a number), median of {}: {:.2f} ms\n", kTrips,
               tv::bench::median(bare_script));
  }
  double round_trip_floor() {
    quiet(100);
    const double t0 = now_ms();
    page_.eval(fmt::format("__tv.node(0).benchEcho = {}, 0", ++echo_sent_));
    page_.layout();
    return now_ms() - t0;
  }
  // Answers each echo message with its patch.
  void answer_echoes() {
    host_.runtime().subscribe("bench-echo", [this](const Json& msg) {
      const int n = msg["n"].get<int>();
      host_.apply_patch(fmt::format("[[5,0,\"benchEcho\",{}]]", n));
      echo_answered_ = n;
    });
  }

  bool tracing() const { return tracing_; }
  std::size_t renders() { return host_.runtime().renders(); }
  std::size_t patches() { return host_.runtime().patches_sent(); }

  void show(tv::AppView view) {
    tv::bench::root_cells->current_view.set(view);
    quiet();
    until_page_idle();
  }

  // The page's processes may keep working after a page shows (pictures and
  // players loading; before the page drew its own scrollbars, the engine's
  // overlay scrollbars fading out, which kept the software renderer's
  // threads over a core for about three seconds), and a run timed then
  // shares the cores with that work, on either side. Each run starts once
  // they are idle: under a tenth of a core over a fifth of a second.
  void until_page_idle() {
    constexpr double kWindowMs = 200, kIdleShare = 0.1, kLimitMs = 10'000;
    const double end = now_ms() + kLimitMs;
    while (now_ms() < end) {
      const double before = page_cpu_ms();
      quiet(kWindowMs);
      if (page_cpu_ms() - before < kWindowMs * kIdleShare) return;
    }
  }

 private:
  void note_patches() {
    if (!tracing_) return;
    const std::size_t sent = host_.runtime().patches_sent();
    if (sent == trace_seen_) return;
    trace_note(fmt::format("{} patch(es), last {} ops {} bytes", sent - trace_seen_, host_.runtime().last_patch_ops(),
                           host_.runtime().last_patch_bytes()));
    trace_seen_ = sent;
  }

  tv::desktop::WebViewHost& host_;
  tv::bench::Page& page_;
  int echo_sent_ = 0, echo_answered_ = 0;
  bool tracing_ = false;
  double trace_t0_ = 0, trace_wall0_ = 0, trace_cpu0_ = 0;
  std::size_t trace_renders0_ = 0, trace_seen_ = 0;
  std::vector<std::pair<double, std::string>> trace_lines_;  // by ms since the start
  std::map<std::string, double> trace_processes0_;
  std::map<std::string, double> trace_faults0_;  // minor page faults by thread
};

// The backend's requests since the last call, counted by path.
std::string requests_since_last(const ::bench::Backend& backend) {
  auto reply = tv::curl_api_request("GET", backend.url + "/_control/requests", "", "", std::nullopt);
  std::map<std::string, int> by_path;
  if (reply && reply->status == 200) {
    if (auto log = base::json::parse(reply->body); log && log->is_array()) {
      for (const Json& r : *log) {
        const std::string path = r["path"].get<std::string>();
        if (path.rfind("/_control/", 0) != 0) ++by_path[path];
      }
    }
  }
  (void)tv::curl_post_json(backend.url + "/_control/reset", "{}");
  std::string out;
  for (const auto& [path, n] : by_path) out += fmt::format(" {}×{}", path, n);
  return out.empty() ? " none" : out;
}

// TV_BENCH_RUNS=<n> for a quicker look or a closer one. The clicks' floors
// are a few milliseconds and move by half between runs of a loaded machine:
// 15 pairs keep the quartiles of their ratios apart from the target.
// The Upcoming page is done when its list shows the cards of its window,
// which the first switch counts once the page has settled.
std::string upcoming_done(Runner& runner) {
  const std::string list = "document.querySelector('.sched-list')";
  runner.switch_to(tv::view::kUpcoming, "!!" + list + " && " + list + ".childElementCount > 0");
  runner.quiet(1000);
  const std::string count = runner.eval(list + ".childElementCount");
  fmt::print("Upcoming shows {} cards of its list\n", count);
  return fmt::format("({} || {{}}).childElementCount === {}", list, count);
}

int runs() {
  const char* text = std::getenv("TV_BENCH_RUNS");
  return text ? std::max(1, std::atoi(text)) : kRuns;
}

const ::bench::Backend* traced_backend = nullptr;
Runner* traced_runner = nullptr;

// Alternating which side goes first keeps a slow spell of the machine from
// always landing on the same side.
void measure(const std::string& name, const std::function<double()>& framework,
             const std::function<double()>& floor, const std::string& note = "") {
  // TV_BENCH_ONLY=<part of a name> runs only the matching operations.
  if (const char* only = std::getenv("TV_BENCH_ONLY"); only && name.find(only) == std::string::npos) return;
  if (const char* t = std::getenv("TV_BENCH_TRACE"); t && std::string_view(t) == "1") {
    fmt::print("{}\n", name);
    (void)requests_since_last(*traced_backend);
    traced_runner->trace_begin();
    const double program_ms = framework();
    traced_runner->trace_end("program", program_ms);
    fmt::print("    backend requests:{}\n", requests_since_last(*traced_backend));
    const auto idle_from = cpu_by_process();
    traced_runner->quiet(1000);
    fmt::print("    the next second: backend requests:{}\n    cpu ms by process:{}\n",
               requests_since_last(*traced_backend), cpu_since(idle_from));
    // A page still busy a second later is busy while the next run is timed.
    for (int second = 2; second <= 3; ++second) {
      const auto from = cpu_by_process();
      const auto page_from = page_threads_cpu();
      const std::size_t renders = traced_runner->renders(), patches = traced_runner->patches();
      traced_runner->quiet(1000);
      fmt::print("    second {}: {} renders, {} patches; cpu ms by process:{}\n      the page process's threads:{}\n",
                 second, traced_runner->renders() - renders, traced_runner->patches() - patches, cpu_since(from),
                 growth(page_from, page_threads_cpu(), 1.0));
    }
    fmt::print("    running animations: {}; pictures that may animate themselves: {}\n",
               traced_runner->eval(kRunningAnimations), traced_runner->eval(kSelfAnimating));
    traced_runner->trace_begin();
    const double floor_ms = floor();
    traced_runner->trace_end("floor", floor_ms);
    fmt::print("    backend requests:{}\n", requests_since_last(*traced_backend));
  }
  std::vector<double> fw, fl;
  for (int i = 0; i < runs(); ++i) {
    if (i % 2 == 0) {
      fw.push_back(framework());
      fl.push_back(floor());
    } else {
      fl.push_back(floor());
      fw.push_back(framework());
    }
  }
  const tv::bench::PairedRatio r = tv::bench::paired_ratio(fw, fl);
  fmt::print("| {} | {} | {} | {:.2f} | {} | {} | {} |\n", name,
             tv::bench::with_quartiles(r.program_median, r.program_p25, r.program_p75),
             tv::bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75), r.program_median / r.floor_median,
             tv::bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.2f}"), r.verdict, note);
  std::fflush(stdout);
}

std::string loadavg() {
  std::ifstream f("/proc/loadavg");
  std::string a, b, c;
  f >> a >> b >> c;
  return a + " " + b + " " + c;
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> home = tv::bench::start(argc, argv, "schedule");
  if (!home) return 1;
  std::setvbuf(stdout, nullptr, _IOLBF, 0);  // each row as it is measured
  base::set_diag_sink([](std::string_view) {});
  ::bench::Backend backend = ::bench::start_backend(kName, fs::path(*home) / "backend");
  setenv("TESSARVOLDE_BACKEND_URL", backend.url.c_str(), 1);
  const tv::Session session = sign_in(backend);
  const std::vector<ExportedClip> exported = make_library();
  seed_backend(backend, exported);
  fmt::print("load average at the start: {}\n", loadavg());

  tv::rx::GlibLoop loop;
  tv::serve_played_media_on_loopback();  // as the window plays local videos
  tv::desktop::WebViewHost host(tv::desktop::WebViewHost::Options{});
  tv::bench::mount_root(host, 1440, 900);
  tv::bench::Page page(host);
  page.layout();
  page.eval(kHandWritten);
  Runner runner(host, page);
  traced_runner = &runner;
  traced_backend = &backend;

  fmt::print("\n{} runs of each side, ms, median (quartiles); each program run is paired with the floor run\n"
             "next to it, and the verdict on 1.5x reads the pairs' ratios: within when their upper quartile is\n"
             "at most 1.5, over when their lower quartile is above it, unsettled between\n"
             "| operation | program | floor | ratio of medians | ratio of pairs | verdict | floor's page work |\n"
             "|---|---:|---:|---:|---:|---|---|\n", runs());

  // Each switch: what the page shows when it is done, where it is, and the
  // records its floor reads.
  struct Switch {
    std::string name;
    tv::AppView view;
    std::string done;
    std::string pane;
    std::function<void()> read_records;
  };
  const std::vector<Switch> switches = {
      {fmt::format("Upcoming: switch, {} queued posts", kQueued), tv::view::kUpcoming, upcoming_done(runner),
       "document.querySelector('.sched-list').closest('.scenes-pane')", [&] { read_queue(session); }},
      {"Today: switch, 3,000 ready clips, 50 due today", tv::view::kToday,
       fmt::format("document.querySelectorAll('.today-pane .today-post-grid')[0]?.childElementCount === {} &&"
                   " document.querySelectorAll('.today-card-clip').length === 3 &&"
                   " document.querySelectorAll('.today-suggested-post').length === 3",
                   kDueToday),
       "document.querySelector('.today-pane')",
       [&] {
         read_queue(session);
         (void)tv::list_ready_clips();
       }},
      {"Analytics: switch, 5,000 posts, 365 days", tv::view::kAnalytics,
       "document.querySelectorAll('.analytics-chart-col').length === 365 &&"
       " document.querySelectorAll('.analytics-table tbody tr').length === 10",
       "document.querySelector('.analytics-pane')",
       [&] {
         if (!tv::fetch_analytics(session, tv::AnalyticsRange::All)) die("the metrics could not be read");
       }},
  };
  for (const Switch& s : switches) {
    runner.switch_to(s.view, s.done);
    runner.quiet();
    runner.eval("hand.snapshot('page', " + s.pane + ")");
    // The page gives the tree as a JSON string: its text is the literal.
    const std::string tree = runner.eval("hand.tree('page')");
    auto parsed = base::json::parse(tree);
    if (!parsed || !parsed->is_string()) die("no snapshot of " + s.name);
    const std::string literal = parsed->get<std::string>();
    measure(
        s.name, [&] { return runner.switch_to(s.view, s.done); },
        [&] { return runner.switch_floor(s.read_records, literal); },
        fmt::format("builds {} KiB of page data", literal.size() / 1024));
  }

  // One screen down the Upcoming list, from its top; the floor scrolls the
  // copy of the page as it stands after the switch.
  {
    const Switch& up = switches[0];
    const std::string list = "document.querySelector('.sched-list')";
    const std::string panel = "(__tv.panelOf(" + list + ") || document.scrollingElement)";
    runner.switch_to(up.view, up.done);
    runner.quiet();
    runner.eval("hand.snapshot('page', " + up.pane + ")");
    auto parsed = base::json::parse(runner.eval("hand.tree('page')"));
    if (!parsed || !parsed->is_string()) die("no snapshot of the Upcoming page");
    const std::string literal = parsed->get<std::string>();
    measure(
        fmt::format("Upcoming: scroll by one screen, {} queued posts", kQueued),
        [&] {
          runner.switch_to(up.view, up.done);
          runner.quiet();
          return runner.scroll_one_screen(panel);
        },
        [&] { return runner.scroll_floor(panel, literal); },
        "scrolls the copy");
  }

  runner.answer_echoes();
  measure(
      "Round trip: an empty message answered by an empty patch",
      [&] {
        if (runner.tracing()) runner.trace_round_trip_steps();
        return runner.round_trip();
      },
      [&] { return runner.round_trip_floor(); }, "sets one property");

  // The clicks, each from a fresh Analytics page (All, views, sorted by
  // views, first page).
  const std::string analytics_done = switches[2].done;
  const std::string analytics_pane = switches[2].pane;
  struct Click {
    const char* name;
    std::string js;
  };
  const std::vector<Click> clicks = {
      {"Analytics: metric tab (views to likes)",
       "document.querySelectorAll('.analytics-metric-tab')[1].click(), 0"},
      {"Analytics: sort by likes",
       "[...document.querySelectorAll('.analytics-th-btn')].find((b) => b.textContent.startsWith('Likes')).click(), 0"},
      {"Analytics: next page",
       "[...document.querySelectorAll('.analytics-page-btn')].find((b) => b.textContent === 'Next').click(), 0"},
  };
  auto fresh_analytics = [&] { runner.switch_to(tv::view::kAnalytics, analytics_done); };
  for (const Click& c : clicks) {
    fresh_analytics();
    runner.quiet();
    runner.eval("hand.snapshot('before', " + analytics_pane + ")");
    runner.click(c.js);
    runner.quiet();
    runner.eval("hand.snapshot('after', " + analytics_pane + ")");
    const std::string edits = runner.eval("hand.count('before', 'after')");
    if (const char* m = std::getenv("TV_BENCH_MUTATIONS"); m && std::string_view(m) == "1") {
      fresh_analytics();
      runner.quiet();
      runner.eval("hand.observe()");
      runner.click(c.js);
      runner.quiet();
      fmt::print("{}, program: {}\n", c.name, runner.eval("hand.observed()"));
      fresh_analytics();
      runner.eval("hand.prepare(" + analytics_pane + ")");
      runner.quiet();
      runner.eval("hand.observe()");
      runner.eval("hand.run()");
      runner.quiet();
      fmt::print("{}, floor: {}\n", c.name, runner.eval("hand.observed()"));
      runner.eval("hand.finish()");
    }
    measure(
        c.name,
        [&] {
          fresh_analytics();
          return runner.click(c.js);
        },
        [&] {
          fresh_analytics();
          return runner.click_floor(analytics_pane, c.js);
        },
        edits + " edits");
  }

  fmt::print("\nload average at the end: {}\n", loadavg());
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  fmt::print("peak resident memory: {} MiB\n", ru.ru_maxrss / 1024);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(*home, ec);
  return 0;
}
