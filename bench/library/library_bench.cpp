// The Videos pane over a large library in the real page: 500 videos (tiny
// files, real records and scene reports), 100 of them with one-hour
// transcripts. For each operation, from the write of the cell to the page's
// finished layout, median of 9:
//   - a title search, a title-and-transcript search and the collection view,
//     each first (nothing kept from earlier renders) and as the next change;
//   - a re-render with no file changed (a star toggle);
// against the floor measured in the same run: reading and parsing once the
// files that operation reads. Then the process's peak resident memory.

#include <sys/resource.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "app/collections.h"
#include "app/session.h"
#include "base/fs.h"
#include "base/log.h"
#include "desktop/web_view_host.h"
#include "media/import_status.h"
#include "media/library/folders.h"
#include "media/library/video_info.h"
#include "media/scene_report.h"
#include "media/transcript_file.h"
#include "reactive/async/glib_loop.h"
#include "reactive/reactive.h"
#include "ui/library/library_listing.h"
#include "ui/library/video_list.h"
#include "ui/library/videos_pane.h"
#include "ui/root/root_cells.h"
#include "ui/root/app.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;

constexpr int kVideos = 500;
constexpr int kTranscribed = 100;
constexpr int kWordsPerHour = 9000;

RootCells* g_cells = nullptr;

rx::El BenchRoot(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  g_cells = &c;
  return rx::frag(rx::style_el(global_stylesheet()),
                  rx::el("div").cls("side-area").children(videos_pane(c)));
}

std::string uuid_of(int i) { return fmt::format("{:08x}-0000-4000-8000-{:012x}", i + 1, i + 1); }

// A one-hour transcript: its words with times and speakers, and the text.
// One video in five says "zebra" somewhere; no title does.
std::string hour_transcript(int i) {
  static const char* words[] = {"the", "river", "camera", "light", "morning", "story", "people",
                                "city", "market", "music", "table", "window", "garden", "road"};
  std::string text, list;
  text.reserve(kWordsPerHour * 7);
  list.reserve(kWordsPerHour * 60);
  for (int w = 0; w < kWordsPerHour; ++w) {
    const char* word = (i % 5 == 0 && w == kWordsPerHour / 2) ? "zebra" : words[(w * 7 + i) % 14];
    if (w) {
      text += ' ';
      list += ',';
    }
    text += word;
    list += fmt::format(R"({{"w":"{}","s":{},"e":{},"sp":"A"}})", word, w * 400, w * 400 + 350);
  }
  return fmt::format(R"({{"transcript_id":"t{}","audio_duration":3600,"text":"{}","words":[{}],"paragraphs":[]}})",
                     i, text, list);
}

void make_library() {
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  const fs::path lib = original_videos_dir().value();
  std::vector<Collection> collections;
  for (int k = 0; k < 10; ++k) collections.push_back({fmt::format("c{}", k), fmt::format("Collection {}", k), {}});
  for (int i = 0; i < kVideos; ++i) {
    const std::string id = uuid_of(i);
    const fs::path video = lib / id / (id + ".mp4");
    fs::create_directories(video.parent_path());
    (void)base::atomic_write(video, "v");
    VideoInfo info;
    info.uuid = id;
    info.original_filename = "v.mp4";
    info.title = fmt::format("Video {:04} about topic-{}", i, i % 100);
    info.imported_at_unix = 1'700'000'000 + static_cast<std::uint64_t>(i * 37 % kVideos);
    info.ext = "mp4";
    info.video_bytes = 1;
    for (auto s : {ImportStage::Scenes, ImportStage::Faces, ImportStage::Transcribing, ImportStage::Clips,
                   ImportStage::ClipTitles})
      stage_status(info.import_status, s) = StepStatus::done();
    (void)write_video_info(video, info);
    SceneReport r;
    r.schema_version = kSceneSchemaVersion;
    r.duration = 60.0 + i;
    r.source_width = 1920;
    r.source_height = 1080;
    for (int s = 0; s < 20; ++s) r.scenes.push_back(Scene{s * 3.0, std::nullopt});
    fs::create_directories(scene_report_path(video).parent_path());
    (void)base::atomic_write(scene_report_path(video), serialize_scene_report(r));
    if (i < kTranscribed) {
      fs::create_directories(transcript_json_path(video).parent_path());
      (void)base::atomic_write(transcript_json_path(video), hour_transcript(i));
    }
    if (i % 3 == 0) collections[static_cast<std::size_t>(i % 10)].members.insert(id);
  }
  (void)save_collections(CollectionKind::Videos, collections);
}

double now_ms() { return g_get_monotonic_time() / 1000.0; }

class Page {
 public:
  explicit Page(desktop::WebViewHost& host) : host_(host) {}
  void layout() {
    bool done = false;
    host_.evaluate("document.body.offsetHeight", [&](base::Result<std::string>) { done = true; });
    while (!done) g_main_context_iteration(nullptr, TRUE);
  }
  // From the change to the page's finished layout; `program` gets the part
  // spent before the patch left for the page (the render and the diff).
  double time(const std::function<void()>& change, double* program = nullptr) {
    const std::size_t sent = host_.runtime().patches_sent();
    const double t0 = now_ms();
    change();
    host_.runtime().flush();
    if (program) *program = now_ms() - t0;
    layout();
    const double t = now_ms() - t0;
    const bool patched = host_.runtime().patches_sent() != sent;
    last_ops = patched ? host_.runtime().last_patch_ops() : 0;
    last_bytes = patched ? host_.runtime().last_patch_bytes() : 0;
    return t;
  }
  // The patch the last timed change sent to the page (0 when none).
  std::size_t last_ops = 0;
  std::size_t last_bytes = 0;

 private:
  desktop::WebViewHost& host_;
};

double median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

double median_of(int n, const std::function<double()>& one) {
  std::vector<double> v;
  for (int i = 0; i < n; ++i) v.push_back(one());
  return median(v);
}

std::vector<fs::path> library_videos() {
  std::vector<fs::path> out;
  for (const auto& e : fs::directory_iterator(original_videos_dir().value()))
    out.push_back(e.path() / (e.path().filename().string() + ".mp4"));
  return out;
}

// What every render of the pane reads: each record and scene report.
void read_records(const std::vector<fs::path>& videos) {
  for (const fs::path& v : videos) {
    (void)read_video_info(v);
    (void)read_scene_report(v);
  }
}

void read_transcripts(const std::vector<fs::path>& videos) {
  for (const fs::path& v : videos) (void)read_transcript_text(v);
}

}  // namespace

int main(int argc, char** argv) {
  if (!gtk_init_check(&argc, &argv)) {
    fmt::print(stderr, "needs a display (run under xvfb-run)\n");
    return 1;
  }
  char tmpl[] = "/tmp/tv-library-bench-XXXXXX";
  const char* home = mkdtemp(tmpl);
  if (!home) return 1;
  setenv("HOME", home, 1);
  setenv("TESSARVOLDE_BACKEND_URL", "http://127.0.0.1:9", 1);
  base::set_diag_sink([](std::string_view) {});  // every cover is missing, and says so
  make_library();
  const std::vector<fs::path> videos = library_videos();

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1440, 900);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  gtk_widget_show_all(win);
  while (!host.ready()) g_main_context_iteration(nullptr, TRUE);
  host.runtime().mount(rx::component(BenchRoot, "BenchRoot"));
  Page page(host);
  page.layout();
  RootCells& c = *g_cells;

  const double floor_records = median_of(9, [&] {
    const double t0 = now_ms();
    read_records(videos);
    return now_ms() - t0;
  });
  const double floor_transcripts = median_of(9, [&] {
    const double t0 = now_ms();
    read_records(videos);
    read_transcripts(videos);
    return now_ms() - t0;
  });

  struct Op {
    const char* name;
    std::function<void()> reset;   // back to the unfiltered flat view
    std::function<void()> first;   // the operation
    std::function<void()> next;    // the change that follows it
    double floor;
  };
  auto flat = [&c] {
    c.videos_query.set("");
    c.videos_search_scope.set("title");
    c.videos_grouping.set(LibraryGrouping::Flat);
  };
  const Op ops[] = {
      {"title search", flat, [&c] { c.videos_query.set("topic-3"); },
       [&c] { c.videos_query.set("topic-37"); }, floor_records},
      {"title + transcript search",
       [&] {
         flat();
         c.videos_search_scope.set("title-transcript");
       },
       [&c] { c.videos_query.set("zebr"); }, [&c] { c.videos_query.set("zebra"); }, floor_transcripts},
      {"collection view", flat, [&c] { c.videos_grouping.set(LibraryGrouping::ByCollection); },
       [&c] { c.videos_sort.set(c.videos_sort.peek() == VideoSort::NameAsc ? VideoSort::NameDesc : VideoSort::NameAsc); },
       floor_records},
  };

  fmt::print("Videos pane, {} videos, {} with one-hour transcripts; median of 9, ms\n", kVideos, kTranscribed);
  fmt::print("  {:<28} {:>9} {:>9} {:>9} {:>9} {:>9}   program part: {:>7} {:>7}\n", "operation", "first",
             "next", "floor", "first/fl", "next/fl", "first", "next");
  for (const Op& op : ops) {
    std::vector<double> first, next, first_prog, next_prog;
    std::size_t first_ops = 0, first_bytes = 0, next_ops = 0, next_bytes = 0;
    for (int i = 0; i < 9; ++i) {
      page.time(op.reset);
      forget_library_listing();
      double fp = 0, np = 0;
      first.push_back(page.time(op.first, &fp));
      first_ops = page.last_ops, first_bytes = page.last_bytes;
      next.push_back(page.time(op.next, &np));
      next_ops = page.last_ops, next_bytes = page.last_bytes;
      first_prog.push_back(fp);
      next_prog.push_back(np);
    }
    const double f = median(first), n = median(next);
    fmt::print("  {:<28} {:9.2f} {:9.2f} {:9.2f} {:9.2f} {:9.3f}   {:>20.2f} {:7.2f}\n", op.name, f, n, op.floor,
               f / op.floor, n / op.floor, median(first_prog), median(next_prog));
    fmt::print("  {:<28} patch first {} ops {:.1f} KiB, next {} ops {:.1f} KiB\n", "", first_ops,
               first_bytes / 1024.0, next_ops, next_bytes / 1024.0);
  }

  // A star toggle changes no file the listing reads: an unchanged re-render.
  page.time(flat);
  const std::string stem = video_file_stem(videos.front());
  std::vector<double> star_prog;
  const double star = median_of(9, [&] {
    double prog = 0;
    const double t = page.time(
        [&] {
          Favorites f = c.favorites.peek();
          if (!f.videos.erase(stem)) f.videos.insert(stem);
          c.favorites.set(f);
        },
        &prog);
    star_prog.push_back(prog);
    return t;
  });
  fmt::print("  {:<28} {:>9} {:9.2f} {:9.2f} {:>9} {:9.3f}   {:>20} {:7.2f}\n", "star toggle (no file changed)",
             "-", star, floor_records, "-", star / floor_records, "-", median(star_prog));
  fmt::print("  {:<28} patch {} ops {:.1f} KiB\n", "", page.last_ops, page.last_bytes / 1024.0);

  const double build = median_of(9, [&] {
    const double t0 = now_ms();
    (void)videos_pane(c);
    return now_ms() - t0;
  });
  const double listing = median_of(9, [&] {
    const double t0 = now_ms();
    (void)list_library();
    return now_ms() - t0;
  });
  const double first_listing = median_of(9, [&] {
    forget_library_listing();
    const double t0 = now_ms();
    (void)list_library();
    return now_ms() - t0;
  });
  fmt::print("  (one render's element tree alone, all cards: {:.2f} ms, of which the kept listing {:.2f} ms;\n"
             "   a first listing, nothing kept: {:.2f} ms)\n",
             build, listing, first_listing);
  // What any change costs at least: the page's round trip with nothing to apply.
  const double round_trip = median_of(9, [&] { return page.time([] {}); });
  fmt::print("  (the page's round trip with nothing changed: {:.2f} ms)\n", round_trip);

  // TV_BENCH_LISTING_LOOP=n: n more first listings alone (nothing kept), for a profiler.
  if (const char* loops = std::getenv("TV_BENCH_LISTING_LOOP"))
    for (int i = 0; i < std::atoi(loops); ++i) {
      forget_library_listing();
      (void)list_library();
    }
  // TV_BENCH_STAR_LOOP=n: n more star toggles alone, for a profiler.
  if (const char* loops = std::getenv("TV_BENCH_STAR_LOOP"))
    for (int i = 0; i < std::atoi(loops); ++i)
      page.time([&] {
        Favorites f = c.favorites.peek();
        if (!f.videos.erase(stem)) f.videos.insert(stem);
        c.favorites.set(f);
      });

  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  fmt::print("peak resident memory: {} MiB\n", ru.ru_maxrss / 1024);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(home, ec);
  return 0;
}
