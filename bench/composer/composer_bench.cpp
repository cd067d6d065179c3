// The post composer in the real page, opened from the root as "+ New post"
// opens it, median of 9, each against its floor measured alternately in the
// same run:
//   - the image picker opening on 2,000 library images, from the click on
//     "From library" to the tiles laid out; floor: `list_images` plus a
//     hand-written script making the same tiles in the same place;
//   - a keystroke with four pasted 10 MiB images attached, from the input
//     event to the counter and the preview text updated; floor: a
//     hand-written listener making the same two text changes, on a copy of
//     the composer made before the clock starts.

#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "../common/library_images.h"
#include "../common/page_floor.h"
#include "app/session.h"
#include "app/social/drafts.h"
#include "base/encoding.h"
#include "base/fs.h"
#include "base/log.h"
#include "base/process.h"
#include "media/images/image_files.h"
#include "media/images/image_library.h"
#include "media/library/folders.h"
#include "reactive/async/glib_loop.h"
#include "reactive/js.h"
#include "ui/library/image_listing.h"

namespace {

namespace fs = std::filesystem;
using namespace tv;
using bench::median;
using bench::now_ms;

constexpr int kImages = 2000;
constexpr int kPastes = 4;
constexpr std::size_t kPasteBytes = 10u << 20;
constexpr int kRuns = 9;

void make_workspace() {
  (void)save_session(Session{"dev", "ref", "bench@example.org", std::nullopt, std::nullopt});
  write_accounts_cache({XAccount{"x1", "bench", std::string("Bench"), std::nullopt}});
  // Every tile shows a real thumbnail, as imported images have.
  const fs::path thumb = fs::path(std::getenv("HOME")) / "thumb.webp";
  base::RunOptions convert;
  convert.argv = {"convert", "-size", "160x120", "gradient:navy-orange", "-quality", "60", "webp:" + thumb.string()};
  const auto made = base::run(convert);
  const std::string thumb_bytes = made.ok() ? base::read_file(thumb).value_or("") : "";
  std::error_code ec;
  fs::remove(thumb, ec);
  bench::write_library_images(kImages, [](int i) { return fmt::format("picture-{:04}.png", i); }, thumb_bytes);
}

// The hand-written sides: tiles made from a listing, and a text listener on
// a copy of the composer's card.
const char* kHandWritten = R"JS(
window.hand = (function () {
  let card = null;
  const composer = () => document.querySelector('.publish-modal .posts-card');
  return {
    openPicker(rows, remaining) {
      const backdrop = document.createElement('div');
      backdrop.className = 'confirm-backdrop hand-picker';
      card = document.createElement('div');
      card.className = 'library-picker-card';
      const title = document.createElement('div');
      title.className = 'library-picker-title';
      title.textContent = 'Add images from your library';
      const grid = document.createElement('div');
      grid.className = 'library-picker-grid';
      for (const [src, name] of rows) {
        const tile = document.createElement('div');
        tile.className = 'library-picker-tile';
        tile.title = name;
        tile.addEventListener('click', () => tile.classList.toggle('selected'));
        const img = document.createElement('img');
        img.src = src;
        img.alt = name;
        tile.appendChild(img);
        grid.appendChild(tile);
      }
      const footer = document.createElement('div');
      footer.className = 'library-picker-footer';
      const count = document.createElement('span');
      count.className = 'library-picker-count';
      count.textContent = 'Pick up to ' + remaining + '.';
      const actions = document.createElement('div');
      actions.className = 'library-picker-actions';
      for (const [cls, label] of [['ghost', 'Cancel'], ['primary', 'Add']]) {
        const b = document.createElement('button');
        b.className = cls;
        b.textContent = label;
        actions.appendChild(b);
      }
      footer.append(count, actions);
      card.append(title, grid, footer);
      backdrop.appendChild(card);
      composer().appendChild(backdrop);
      return 0;
    },
    closePicker() { document.querySelector('.hand-picker').remove(); return 0; },
    prepare() {
      const copy = handCopy.make(composer());
      const count = copy.querySelector('.posts-count');
      const preview = copy.querySelector('.post-preview-text');
      copy.querySelector('.posts-textarea').addEventListener('input', (e) => {
        const v = e.target.value;
        count.textContent = [...v].length + ' characters';
        preview.textContent = v;
      });
      return 0;
    },
    finish() { handCopy.drop(); return 0; },
    showCopy(on) { handCopy.showCopy(on); return 0; },
  };
})();
0
)JS";

// The program's composer, not the hand-written side's copy of it.
constexpr const char* kComposer = ".publish-modal .posts-card:not(.hand-copy)";

std::string type_into(const char* root, const std::string& text) {
  return fmt::format(
      "(() => {{ const ta = document.querySelector('{} .posts-textarea'); ta.value = {};"
      " ta.dispatchEvent(new Event('input', {{bubbles: true}})); return 0; }})()",
      root, rx::js::lit(text));
}

// The pictures a change asked for load within this.
constexpr double kQuietMs = 300;

class Runner {
 public:
  explicit Runner(bench::PageDriver& driver) : driver_(driver), host_(driver.host()), page_(driver.page()) {}

  void quiet() { driver_.quiet(kQuietMs); }
  std::string eval(const std::string& js) { return page_.eval(js); }
  bool until(const std::string& js, const std::string& want, double limit_ms) {
    return driver_.until(js, want, limit_ms);
  }

  double open_picker() {
    forget_image_listing();  // a first listing, as the floor's
    quiet();
    std::size_t looked_after = host_.runtime().patches_sent();
    const double t0 = now_ms();
    page_.eval(
        "[...document.querySelectorAll('.publish-modal .posts-attach')]"
        ".find((b) => b.textContent === 'From library').click(), 0");
    // The page is asked once after each patch: asking in a loop kept the
    // page's thread answering while the program's listing ran.
    for (;;) {
      if (host_.runtime().patches_sent() == looked_after) {
        g_main_context_iteration(nullptr, TRUE);
        continue;
      }
      looked_after = host_.runtime().patches_sent();
      if (page_.eval("document.querySelectorAll('.library-picker-tile').length") == std::to_string(kImages)) break;
    }
    page_.layout();
    const double t = now_ms() - t0;
    page_.eval("[...document.querySelectorAll('.library-picker-actions button')]"
               ".find((b) => b.textContent === 'Cancel').click(), 0");
    until("document.querySelectorAll('.library-picker-card').length", "0", 10'000);
    return t;
  }

  double open_picker_floor() {
    quiet();
    const double t0 = now_ms();
    std::string rows = "[";
    for (const LibraryImage& i : list_images_in(images_dir().value()))
      rows += fmt::format("{}[{},{}]", rows.size() > 1 ? "," : "", rx::js::lit(i.thumb_url.value_or(i.url)),
                          rx::js::lit(i.file_name));
    rows += "]";
    page_.eval("hand.openPicker(" + rows + ", 4)");
    page_.layout();
    const double t = now_ms() - t0;
    page_.eval("hand.closePicker()");
    return t;
  }

  double keystroke(const std::string& text) {
    quiet();
    const std::size_t sent = host_.runtime().patches_sent();
    const double t0 = now_ms();
    page_.eval(type_into(kComposer, text));
    while (host_.runtime().patches_sent() == sent) g_main_context_iteration(nullptr, TRUE);
    page_.layout();
    const double t = now_ms() - t0;
    last_patch_bytes = host_.runtime().last_patch_bytes();
    check(fmt::format("document.querySelector('{} .post-preview-text').textContent", kComposer), rx::js::lit(text));
    return t;
  }

  double keystroke_floor(const std::string& text) {
    page_.eval("hand.showCopy(true)");
    quiet();
    const double t0 = now_ms();
    page_.eval(type_into(".publish-modal .hand-copy", text));
    page_.layout();
    const double t = now_ms() - t0;
    page_.eval("hand.showCopy(false)");
    return t;
  }

  std::size_t last_patch_bytes = 0;

  void check(const std::string& js, const std::string& want) {
    const std::string got = page_.eval(js);
    if (got != want) {
      std::fprintf(stderr, "composer bench: %s gave %s, not %s\n", js.c_str(), got.c_str(), want.c_str());
      std::exit(1);
    }
  }

 private:
  bench::PageDriver& driver_;
  desktop::WebViewHost& host_;
  bench::Page& page_;
};

void measure(const char* name, const std::function<double(int)>& framework, const std::function<double(int)>& floor,
             const std::function<std::size_t()>& patch_bytes = nullptr) {
  if (!bench::chosen(name)) return;
  std::vector<double> fw, fl;
  bench::alternate(
      kRuns, [&](int i) { fw.push_back(framework(i)); }, [&](int i) { fl.push_back(floor(i)); });
  const double f = median(fw), h = median(fl);
  fmt::print("| {} | {:.2f} | {:.2f} | {:.2f} | {} |\n", name, f, h, f / h, patch_bytes ? patch_bytes() : 0);
  std::fflush(stdout);
}

std::string paste_script(const std::string& bytes) {
  return "(() => { const bytes = Uint8Array.from(atob(" + rx::js::lit(base::base64_encode(bytes)) +
         "), (c) => c.charCodeAt(0)); const data = new DataTransfer();"
         " data.items.add(new File([bytes], 'shot.png', {type: 'image/png'}));"
         " document.querySelector('.posts-textarea').dispatchEvent(new ClipboardEvent('paste',"
         " {clipboardData: data, bubbles: true, cancelable: true})); return 0; })()";
}

}  // namespace

int main(int argc, char** argv) {
  const std::optional<std::string> home = bench::start(argc, argv, "composer");
  if (!home) return 1;
  base::set_diag_sink([](std::string_view) {});  // the uploads fail: nothing answers
  make_workspace();

  rx::GlibLoop loop;
  desktop::WebViewHost host(desktop::WebViewHost::Options{});
  bench::mount_root(host, 1440, 900);
  bench::Page page(host);
  page.layout();
  page.eval(bench::kHandCopyScript);
  page.eval(kHandWritten);
  bench::PageDriver driver(host, page);
  Runner runner(driver);
  bench::root_cells->new_post_open.set(true);
  driver.settle();
  if (!runner.until("document.querySelectorAll('.publish-modal .posts-textarea').length", "1", 30'000)) {
    std::fprintf(stderr, "composer bench: the composer did not open\n");
    return 1;
  }

  fmt::print("\nPost composer, median of {}, ms\n", kRuns);
  fmt::print("| operation | framework | floor | ratio | last patch, bytes |\n|---|---:|---:|---:|---:|\n");
  measure(
      "image picker opening on 2,000 images", [&](int) { return runner.open_picker(); },
      [&](int) { return runner.open_picker_floor(); });

  // The same keystroke before anything is attached: what a keystroke costs
  // apart from the pictures.
  // The hand-written side's copy is made once for all the runs: made
  // again for each, its pictures would load again while the other side's
  // clock runs.
  auto measure_keystrokes = [&](const char* name, const std::string& text) {
    runner.eval(type_into(kComposer, text));
    runner.eval("hand.prepare()");
    runner.eval("hand.showCopy(false)");
    runner.quiet();
    measure(
        name, [&](int i) { return runner.keystroke(fmt::format("{} {}", text, i)); },
        [&](int i) { return runner.keystroke_floor(fmt::format("{}, by hand {}", text, i)); },
        [&] { return runner.last_patch_bytes; });
    runner.eval("hand.finish()");
  };
  measure_keystrokes("keystroke, nothing attached", "a post");

  // Four pasted pictures of 10 MiB each, shown through their route.
  std::string big = bench::png_header(4000, 3000);
  big.resize(kPasteBytes, '\x5a');
  for (int i = 0; i < kPastes; ++i) {
    runner.eval(paste_script(big));
    if (!runner.until("document.querySelectorAll('.publish-modal .posts-img-chip').length", std::to_string(i + 1),
                      120'000)) {
      std::fprintf(stderr, "composer bench: paste %d was not attached\n", i + 1);
      return 1;
    }
  }
  runner.until("document.querySelectorAll('.publish-modal .posts-img-status:not(.ok):not(.err)').length", "0",
               120'000);
  measure_keystrokes("keystroke with four 10 MiB pastes", "a post with four pictures");

  host.runtime().unmount_all();
  std::error_code ec;
  fs::remove_all(*home, ec);
  return 0;
}
