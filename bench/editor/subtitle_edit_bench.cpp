// subtitle_edit_bench: the subtitle editor's edits on a 300-word clip in the
// real WebKitGTK page, each from the page event to the file written and the
// page patched and laid out, against a floor in the same run: the atomic
// write of the same file plus the same DOM change made by a hand-written
// script in the same page. Floor and edit run in pairs, which of the two goes
// first alternating; each case's verdict reads the pairs' ratios.
//   (a) a word edit committed with Enter (and the size of its patch);
//   (b) one step of the characters-per-line slider (the whole file re-wrapped);
//   (c) a timeline edge dragged and released;
//   (d) resident memory after 10 edits and after 1,000 (words hidden and shown).
// For (a) to (c) it also gives the window thread's longest busy stretch in
// each edit (between two of its waits for events): how long the window could
// not answer, which stays meaningful on a loaded machine.
//
//   xvfb-run -a -s "-screen 0 1920x1080x24" build/bench/editor/tessarvolde-bench-subtitle-edit
// Runs in a private HOME under /tmp, removed at the end.

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtk/gtk.h>

#include "../common/paired_ratio.h"
#include "../common/render_counts.h"
#include "../common/root_page.h"
#include "app/workspaces.h"
#include "base/fs.h"
#include "base/json.h"
#include "clips/subtitles_file.h"
#include "reactive/async/glib_loop.h"
#include "ui/editor/subtitles/subtitle_cues.h"
#include "ui/support/subtitle_editor_page.h"
#if __has_include("app/record_writes.h")
#include "app/record_writes.h"
#define TV_BENCH_QUEUED_WRITES 1
#endif

namespace {

namespace fs = std::filesystem;
using namespace tv;
using base::json::Json;
using bench::median;
using bench::now_ms;
using bench::renders_by_component;
using bench::renders_since;

constexpr const char* kVideo = "0b6a1c1e-8f8e-4b8a-9c3d-2f1e5d7a9b01";
constexpr const char* kClip = "5e0d9a7c-3b2a-4c1d-8e9f-a1b2c3d4e5f6";
constexpr int kWords = 300;

SubtitlesFile make_subtitles() {
  static const char* vocabulary[] = {"we", "were", "talking", "about", "video", "editing,", "really",
                                     "quite", "simple.", "so", "then", "another"};
  SubtitlesFile f;
  for (int i = 0; i < kWords; ++i) {
    if (i % 6 == 0) f.lines.emplace_back();
    const auto s = static_cast<std::uint64_t>(i) * 400;
    f.lines.back().words.push_back({s, s + 360, vocabulary[(i * 5) % 12], false});
  }
  return f;
}

// Iterates the loop until `done` holds.
void until(const std::function<bool()>& done) {
  while (!done()) g_main_context_iteration(nullptr, TRUE);
}

std::string sel(const std::string& s) { return Json(s).dump(); }

// The loop thread's longest stretch between two waits for events since the
// last reset, through the context's poll function.
struct LoopBusy {
  static inline GPollFunc real = nullptr;
  static inline double left_poll = 0;
  static inline double longest = 0;
  static gint poll(GPollFD* fds, guint n, gint timeout) {
    longest = std::max(longest, now_ms() - left_poll);
    const gint r = real(fds, n, timeout);
    left_poll = now_ms();
    return r;
  }
  static void install() {
    real = g_main_context_get_poll_func(nullptr);
    g_main_context_set_poll_func(nullptr, poll);
    reset();
  }
  static void reset() {
    longest = 0;
    left_poll = now_ms();
  }
};

// Until the edit's file is on disk: queued saves land later than the edit.
void until_written([[maybe_unused]] const fs::path& file) {
#ifdef TV_BENCH_QUEUED_WRITES
  wait_for_record_writes(file);
#endif
}

void spread(const char* what, std::vector<double> v) {
  std::sort(v.begin(), v.end());
  fmt::print("    {:<34} median {:6.2f} ms  p90 {:6.2f} ms  max {:6.2f} ms\n", what, median(v),
             v[v.size() * 9 / 10], v.back());
}

// Where each edit's time goes: the swings between runs show in one of
// these. The page's message is seen as it reaches the program, the patch as
// it leaves.
struct Split {
  std::vector<double> to_program, to_memory, to_patch, to_page, to_file;
  void print() const {
    spread("edit: page event to the program", to_program);
    spread("edit: then in memory", to_memory);
    spread("edit: then its patch sent", to_patch);
    spread("edit: then painted, laid out", to_page);
    spread("edit: then file written", to_file);
  }
};

struct Pair {
  std::vector<double> edit, floor, blocked;
  // Each edit is paired with the floor run beside it: the verdict reads the
  // pairs' ratios (see paired_ratio.h).
  void print(const char* what) const {
    const bench::PairedRatio r = bench::paired_ratio(edit, floor);
    fmt::print("{:<44} edit {} ms  floor {} ms  ratio of medians {:5.2f}\n", what,
               bench::with_quartiles(r.program_median, r.program_p25, r.program_p75, "{:.2f}"),
               bench::with_quartiles(r.floor_median, r.floor_p25, r.floor_p75, "{:.2f}"),
               r.program_median / r.floor_median);
    fmt::print("    ratio of pairs {} over {} pairs: {} 1.5\n",
               bench::with_quartiles(r.ratio_median, r.ratio_p25, r.ratio_p75, "{:.2f}"), edit.size(), r.verdict);
    fmt::print("    window thread blocked per edit: median {:6.2f} ms, max {:6.2f} ms\n", median(blocked),
               *std::max_element(blocked.begin(), blocked.end()));
  }
};

}  // namespace

int main(int argc, char** argv) {
  std::setvbuf(stdout, nullptr, _IOLBF, 0);
  const std::optional<std::string> home = bench::start(argc, argv, "subtitle-edit");
  if (!home) return 1;
  (void)create_default_workspace();
  const SubtitlesFile start = make_subtitles();
  if (!write_subtitles_file(kVideo, kClip, std::nullopt, start).ok()) return 1;
  const fs::path file = *subtitles_file_path(kVideo, kClip, std::nullopt);

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  GtkWidget* win = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(win), 1920, 1080);
  gtk_container_add(GTK_CONTAINER(win), host.widget());
  gtk_widget_show_all(win);
  until([&] { return host.ready(); });
  LoopBusy::install();
  testing::SubtitleEditorPage model;
  model.target = SubtitleEditTarget{kVideo, kClip, {}, {}};
  model.column_width = 1100;
  model.pane_width = 700;
  model.pane_height = 700;
  model.clip_end_ms = 10'000'000;
  host.runtime().mount(testing::subtitle_editor_page(model));
  bench::Page page(host);
  // Until the page shows `value` as `field` of `selector`, laid out. The
  // patch leaves for the page a turn of the loop after the change in memory:
  // looking only once it has gone takes one look, as the floor's layout does.
  const auto shown = [&](std::size_t patches_before, const std::string& selector, const std::string& field,
                         const std::string& value) {
    until([&] { return host.runtime().patches_sent() > patches_before; });
    until([&] {
      return page.eval("(() => { document.body.offsetHeight; const e = document.querySelector(" + sel(selector) +
                       "); return e ? String(e." + field + ") : ''; })()") == sel(value);
    });
  };
  until([&] { return page.eval("document.querySelectorAll('.word-chip').length") == std::to_string(kWords); });
  fmt::print("subtitle_edit_bench: {} words in {} lines, subtitles.json {} bytes\n", kWords,
             start.lines.size(), serialize_subtitles_file(start).size());

  // (a) Word edits: open word 3 of line 10, type, Enter.
  Pair word;
  std::size_t patch_bytes = 0, patch_ops = 0;
  std::string word_renders;
  Split word_split;
  std::optional<double> enter_at;
  host.message_tap = [&](const std::string& m) {
    if (!enter_at && m.find("Enter") != std::string::npos) enter_at = now_ms();
  };
  const std::string chip = ".cue-row[data-line-idx=\"10\"] .word-chip-wrap:nth-child(7) .word-chip";
  const std::string block = ".tl-word[data-line-idx=\"10\"][data-word-idx=\"3\"] .tl-word-text";
  const auto edit_word = [&](const std::string& text) {
    page.eval("(() => { const c = document.querySelector(" + sel(chip) + ");"
              "c.dispatchEvent(new MouseEvent('mousedown', {bubbles: true}));"
              "c.dispatchEvent(new MouseEvent('mouseup', {bubbles: true})); return 1; })()");
    until([&] { return page.eval("!!document.getElementById('subtitle-word-editor-10-3')") == "true"; });
    LoopBusy::reset();
    const std::size_t patches = host.runtime().patches_sent();
    const auto rendered_before = renders_by_component(host.runtime());
    const double t0 = now_ms();
    enter_at.reset();
    bool answered = false;
    host.evaluate("(() => { const i = document.getElementById('subtitle-word-editor-10-3'); i.value = " +
                  sel(text) + "; i.dispatchEvent(new Event('input', {bubbles: true}));"
                  "i.dispatchEvent(new KeyboardEvent('keydown', {key: 'Enter', bubbles: true})); return 1; })()",
                  [&](base::Result<std::string>) { answered = true; });
    until([&] { return model.target.subtitles.peek().lines[10].words[3].text == text; });
    const double in_memory = now_ms();
    const std::size_t patches_in_memory = host.runtime().patches_sent();
    until([&] { return host.runtime().patches_sent() > patches_in_memory; });
    const double patched = now_ms();
    until([&] { return answered; });
    shown(patches, chip, "firstChild.nodeValue", text);
    const double laid_out = now_ms();
    const double reached = enter_at.value_or(in_memory);
    word_split.to_program.push_back(reached - t0);
    word_split.to_memory.push_back(in_memory - reached);
    word_split.to_patch.push_back(patched - in_memory);
    word_split.to_page.push_back(laid_out - patched);
    patch_bytes = host.runtime().last_patch_bytes();
    patch_ops = host.runtime().last_patch_ops();
    word_renders = renders_since(rendered_before, renders_by_component(host.runtime()));
    const double before_file = now_ms();
    until_written(file);
    word_split.to_file.push_back(now_ms() - before_file);
    const double spent = now_ms() - t0;
    word.blocked.push_back(LoopBusy::longest);
    return spent;
  };
  const auto floor_word = [&](const std::string& text) {
    SubtitlesFile f = model.target.subtitles.peek();
    f.lines[10].words[3].text = text;
    const double t0 = now_ms();
    // The text nodes change in place: the program's own nodes stay the page's.
    page.eval("(() => { document.querySelector(" + sel(chip) + ").firstChild.nodeValue = " + sel(text) + ";"
              "document.querySelector(" + sel(block) + ").firstChild.nodeValue = " + sel(text) + ";"
              "return 1; })()");
    (void)base::atomic_write(file, serialize_subtitles_file(f));
    page.layout();
    return now_ms() - t0;
  };
  // Which side goes first alternates. Going second, the floor writes a third
  // text, so that it too changes what the page shows.
  for (int i = 0; i < 30; ++i) {
    const std::string text = i % 2 ? "quiet" : "loud";
    if (i % 2 == 0) {
      word.floor.push_back(floor_word(text));
      word.edit.push_back(edit_word(text));
    } else {
      word.edit.push_back(edit_word(text));
      word.floor.push_back(floor_word("soft"));
    }
  }
  host.message_tap = nullptr;
  word.print("(a) word edit, Enter to file + page");
  fmt::print("    its patch: {} operations, {} bytes (the list holds {} chips)\n", patch_ops, patch_bytes,
             kWords);
  fmt::print("    rendered: {}\n", word_renders);
  word_split.print();

  // (b) Re-wrap steps: 20 and 21 characters per line in turn.
  Pair wrap;
  const auto wrap_to = [&](int width) {
    LoopBusy::reset();
    const double t0 = now_ms();
    page.eval("(() => { const s = document.querySelector('.subtitle-chars-slider'); s.value = '" +
              std::to_string(width) + "'; s.dispatchEvent(new Event('input', {bubbles: true})); return 1; })()");
    until([&] { return page.eval("document.querySelector('.subtitle-chars-val').textContent") ==
                       Json(std::to_string(width)).dump(); });
    page.layout();
    until_written(file);
    const double spent = now_ms() - t0;
    wrap.blocked.push_back(LoopBusy::longest);
    return spent;
  };
  const auto floor_wrap = [&](int width) {
    const SubtitlesFile wrapped = rewrap_by_chars(model.target.subtitles.peek(), static_cast<std::size_t>(width));
    Json sizes = Json::array();
    for (const auto& l : wrapped.lines) sizes.push_back(l.words.size());
    const double t0 = now_ms();
    (void)base::atomic_write(file, serialize_subtitles_file(wrapped));
    // The same regrouping by hand, on a copy of the list laid out in its
    // place (the program's own rows must stay as it made them).
    page.eval("(() => { const list = document.querySelector('.cue-list'); const copy = list.cloneNode(true);"
              "list.style.display = 'none'; list.after(copy); window.__floorList = copy;"
              "const sizes = " + sizes.dump() + "; const chips = Array.from("
              "copy.querySelectorAll('.word-chip-wrap')); const rows = Array.from("
              "copy.querySelectorAll('.cue-words')); let k = 0;"
              "sizes.forEach((n, r) => { const row = rows[r % rows.length];"
              " for (let i = 0; i < n && k < chips.length; ++i) row.appendChild(chips[k++]); });"
              "return 1; })()");
    page.layout();
    const double spent = now_ms() - t0;
    page.eval("(() => { window.__floorList.remove(); document.querySelector('.cue-list').style.display = '';"
              "return 1; })()");
    return spent;
  };
  for (int i = 0; i < 20; ++i) {
    const int width = i % 2 ? 21 : 20;
    bench::alternate_pair(i, [&] { wrap.floor.push_back(floor_wrap(width)); },
                          [&] { wrap.edit.push_back(wrap_to(width)); });
  }
  wrap.print("(b) re-wrap slider step to file + page");

  // (c) Timeline edge drags: the end of word 0 of line 20, 10 px each way.
  Pair edge;
  // The floor's time split as the edit's is.
  Split edge_split;
  std::vector<double> floor_write, floor_page;
  std::optional<double> program_at;
  std::size_t edge_patch_ops = 0, edge_patch_bytes = 0, edge_renders = 0;
  std::string edge_rendered;
  host.message_tap = [&](const std::string& m) {
    if (!program_at && m.find("tl_commit") != std::string::npos) program_at = now_ms();
  };
  const std::string handle = ".tl-word[data-line-idx=\"20\"][data-word-idx=\"0\"] .tl-handle.end";
  const auto drag_edge = [&](int dx) {
    const auto before = model.target.subtitles.peek().lines[20].words[0].end_ms;
    LoopBusy::reset();
    const std::size_t patches = host.runtime().patches_sent();
    program_at.reset();
    const std::size_t renders = host.runtime().renders();
    const auto rendered_before = renders_by_component(host.runtime());
    const double t0 = now_ms();
    // Not waited for: the edit may reach memory before the script's answer.
    bool answered = false;
    host.evaluate("(() => { const h = document.querySelector(" + sel(handle) + "); const r = h.getBoundingClientRect();"
                  "const at = (t, x) => h.dispatchEvent(new MouseEvent(t, {bubbles: true, cancelable: true,"
                  " clientX: r.left + x, clientY: r.top + 2}));"
                  "at('mousedown', 1); at('mousemove', 1 + " + std::to_string(dx) + "); at('mouseup', 1 + " +
                  std::to_string(dx) + "); return 1; })()",
                  [&](base::Result<std::string>) { answered = true; });
    until([&] { return model.target.subtitles.peek().lines[20].words[0].end_ms != before; });
    const double in_memory = now_ms();
    until([&] { return host.runtime().patches_sent() > patches; });
    const double patched = now_ms();
    until([&] { return answered; });
    shown(patches, ".tl-word[data-line-idx=\"20\"][data-word-idx=\"0\"]", "dataset.endMs",
          std::to_string(model.target.subtitles.peek().lines[20].words[0].end_ms));
    const double laid_out = now_ms();
    edge_patch_ops = host.runtime().last_patch_ops();
    edge_patch_bytes = host.runtime().last_patch_bytes();
    edge_renders = host.runtime().renders() - renders;
    edge_rendered = renders_since(rendered_before, renders_by_component(host.runtime()));
    until_written(file);
    const double spent = now_ms() - t0;
    const double reached = program_at.value_or(in_memory);
    edge_split.to_program.push_back(reached - t0);
    edge_split.to_memory.push_back(in_memory - reached);
    edge_split.to_patch.push_back(patched - in_memory);
    edge_split.to_page.push_back(laid_out - patched);
    edge_split.to_file.push_back(now_ms() - laid_out);
    edge.blocked.push_back(LoopBusy::longest);
    return spent;
  };
  const auto floor_edge = [&](int dx) {
    SubtitlesFile f = model.target.subtitles.peek();
    f.lines[20].words[0].end_ms += static_cast<std::uint64_t>(dx > 0 ? 25 : 0);
    const double t0 = now_ms();
    (void)base::atomic_write(file, serialize_subtitles_file(f));
    const double written = now_ms();
    page.eval("(() => { const b = document.querySelector(" + sel(handle) + ").parentElement;"
              "b.style.width = (parseFloat(b.style.width) + " + std::to_string(dx) + ") + 'px';"
              "return 1; })()");
    page.layout();
    floor_write.push_back(written - t0);
    floor_page.push_back(now_ms() - written);
    return now_ms() - t0;
  };
  for (int i = 0; i < 30; ++i) {
    const int dx = i % 2 ? -10 : 10;
    bench::alternate_pair(i, [&] { edge.floor.push_back(floor_edge(dx)); },
                          [&] { edge.edit.push_back(drag_edge(dx)); });
  }
  host.message_tap = nullptr;
  edge.print("(c) timeline edge release to file + page");
  fmt::print("    its patch: {} operations, {} bytes, after {} component renders\n", edge_patch_ops,
             edge_patch_bytes, edge_renders);
  fmt::print("    rendered: {}\n", edge_rendered);
  edge_split.print();
  spread("floor: file written", floor_write);
  spread("floor: then page changed, laid out", floor_page);

  // (d) Memory: resident size after 10 edits against after 1,000, each a
  // word hidden or shown from its menu (one page event, one file write).
  const std::string hide = ".cue-row[data-line-idx=\"30\"] .word-chip-wrap:nth-child(3) .word-chip-menu-btn";
  const auto toggle_hidden = [&] {
    const bool was = model.target.subtitles.peek().lines[30].words[1].hidden;
    const std::string clicked =
        page.eval("(() => { const b = document.querySelector(" + sel(hide) + "); if (!b) return 0;"
                  " b.click(); return 1; })()");
    if (clicked != "1") {
      fmt::print(stderr, "no menu button to click\n");
      std::exit(1);
    }
    until([&] { return model.target.subtitles.peek().lines[30].words[1].hidden != was; });
  };
  for (int i = 0; i < 10; ++i) toggle_hidden();
  page.layout();
  const long after_10 = bench::rss_kb();
  for (int i = 0; i < 990; ++i) toggle_hidden();
  page.layout();
  const long after_1000 = bench::rss_kb();
  fmt::print("(d) resident after 10 edits {} KiB, after 1,000 {} KiB: {:+.1f}% (target within 5%)\n",
             after_10, after_1000, 100.0 * (after_1000 - after_10) / after_10);

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(*home, ec);
  return 0;
}
