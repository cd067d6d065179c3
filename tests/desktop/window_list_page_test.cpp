// The window list's page script in the real engine: an item far outside the
// window brought into view, a zoom step of a grid of cards.
#include <cstddef>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "page_fixture.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"

namespace tv::desktop::testing {
namespace {

using base::json::Json;
using rx::El;
using rx::el;

rx::Signal<std::optional<std::size_t>>* g_reveal = nullptr;
rx::Signal<std::optional<double>>* g_reveal_at = nullptr;

// A row taller than the panel: a point inside it is what is brought into view.
constexpr std::size_t kTallRow = 1700;

// 2,000 rows 20, 40 or 60 px high in a panel of 300 px, all given the same
// size: the list's estimate of where a row stands is off, and only the row
// itself tells where it is.
El FarList(rx::Cx&) {
  rx::WindowProps w{el("div").cls("rows"), 2000,
                    [](std::size_t i) {
                      const int height = i == kTallRow ? 900 : 20 + 20 * static_cast<int>(i % 3);
                      return el("div")
                          .cls("row")
                          .attr("data-i", std::to_string(i))
                          .style(fmt::format("height: {}px", height))
                          .key(std::to_string(i));
                    },
                    g_reveal->read()};
  w.size = [](std::size_t) { return 1.0; };
  w.reveal_at = g_reveal_at->read();
  return el("div").cls("panel").style("height: 300px; overflow-y: auto").child(rx::window_list(std::move(w)));
}

class WindowListPage : public PageTest {
 protected:
  void SetUp() override {
    PageTest::SetUp();
    if (IsSkipped() || HasFatalFailure()) return;
    show_in_a_real_window();  // animation frames run only in a shown window
    g_reveal = &reveal_;
    g_reveal_at = &reveal_at_;
    host_->runtime().mount(rx::component(FarList, "FarList"));
    // The page's first report: the window holds the rows around the view
    // instead of the first 120.
    ASSERT_TRUE(wait_for([&] { return js("document.querySelectorAll('.row').length < 100") == Json(true); }));
  }
  rx::Signal<std::optional<std::size_t>> reveal_{std::nullopt};
  rx::Signal<std::optional<double>> reveal_at_{std::nullopt};
};

// In the first frame that shows the item it stands in the middle of the
// panel with rows all over the view, the rows the window left still in the
// page beyond a spacer; they go and the margin comes in later frames, and
// the item stays where it is.
TEST_F(WindowListPage, AFarItemIsCentredAmongItsRowsInTheFirstFrameThatShowsIt) {
  js("window.__first = null;"
     "const look = () => {"
     "  const row = document.querySelector('.row[data-i=\"1500\"]');"
     "  if (!row) return requestAnimationFrame(look);"
     "  const p = document.querySelector('.panel').getBoundingClientRect(), r = row.getBoundingClientRect();"
     "  const held = document.querySelector('[data-window-held]');"
     "  const side = held && held.getAttribute('data-window-held') === 'before' ? 4 : 2;"
     "  const rows = [...document.querySelectorAll('.row')].filter("
     "      (x) => !held || held.compareDocumentPosition(x) & side);"
     "  window.__first = [Math.round(r.top + r.height / 2 - p.top - p.height / 2),"
     "      rows[0].getBoundingClientRect().top <= p.top && rows[rows.length - 1].getBoundingClientRect().bottom >= p.bottom,"
     "      rows.length, !!held];"
     "};"
     "requestAnimationFrame(look); true");
  reveal_.set(std::size_t{1500});
  ASSERT_TRUE(wait_for([&] { return !js("window.__first").is_null(); }));
  const Json first = js("window.__first");
  EXPECT_LE(std::abs(first[0].get<int>()), 1) << first;
  EXPECT_EQ(first[1], true) << first;
  EXPECT_EQ(first[3], true) << first;
  const std::string now =
      "(() => { const p = document.querySelector('.panel').getBoundingClientRect(),"
      " r = document.querySelector('.row[data-i=\"1500\"]').getBoundingClientRect();"
      " return [Math.round(r.top + r.height / 2 - p.top - p.height / 2), document.querySelectorAll('.row').length,"
     "         !!document.querySelector('[data-window-held]')]; })()";
  Json filled;
  EXPECT_TRUE(wait_for([&] {
    filled = js(now);
    return filled[1].get<int>() > first[2].get<int>() && filled[2] == false;
  })) << filled;
  EXPECT_LE(std::abs(filled[0].get<int>()), 1) << filled;
}

// A point inside a row taller than the panel (a word deep in a long
// paragraph) is centred, not the row's top.
TEST_F(WindowListPage, APointInsideAFarRowTallerThanThePanelIsCentred) {
  reveal_at_.set(0.75);
  reveal_.set(kTallRow);
  const std::string point = fmt::format(
      "(() => {{ const row = document.querySelector('.row[data-i=\"{}\"]'); if (!row) return null;"
      " const p = document.querySelector('.panel').getBoundingClientRect(), r = row.getBoundingClientRect();"
      " return Math.round(r.top + r.height * 0.75 - p.top - p.height / 2); }})()",
      kTallRow);
  Json off;
  ASSERT_TRUE(wait_for([&] { return !(off = js(point)).is_null(); }));
  EXPECT_LE(std::abs(off.get<int>()), 1) << off;
}

rx::Signal<double>* g_track = nullptr;
bool g_style_follows_track = true;

constexpr std::size_t kCards = 1000;

// 1,000 cards of a 4:3 picture in a grid of auto-filled columns, in a panel
// 600 px wide: a card width of 120 px gives 4 columns, one of 150 px gives 3
// (with or without a scroll bar). The grid's template follows the track
// unless told not to: a track the layout does not take.
El ZoomGrid(rx::Cx&) {
  const double track = g_track->read();
  const double laid_out = g_style_follows_track ? track : 120;
  rx::WindowProps w{el("div").cls("cards").style(fmt::format(
                        "display: grid; gap: 10px; grid-template-columns: repeat(auto-fill, minmax({}px, 1fr));",
                        laid_out)),
                    kCards,
                    [](std::size_t i) {
                      return el("div").cls("card").style("aspect-ratio: 4 / 3").key(std::to_string(i));
                    },
                    std::nullopt};
  w.track = track;
  return el("div").cls("panel").style("width: 600px; height: 300px; overflow-y: auto").child(
      rx::window_list(std::move(w)));
}

class WindowListZoomPage : public PageTest {
 protected:
  void start(bool style_follows_track) {
    show_in_a_real_window();
    g_track = &track_;
    g_style_follows_track = style_follows_track;
    host_->runtime().mount(rx::component(ZoomGrid, "ZoomGrid"));
    ASSERT_TRUE(wait_for([&] { return laid_out(4); }));
  }
  // Whether the page shows `columns` and the window's padding stands for the
  // rows left out by them: the grid is as tall as all its rows would be.
  bool laid_out(int columns) {
    const Json v = js(fmt::format(
        "(() => {{ const g = document.querySelector('.cards'), cs = getComputedStyle(g);"
        " const columns = cs.gridTemplateColumns.split(' ').filter(Boolean).length;"
        " const gap = parseFloat(cs.rowGap) || 0, pitch = g.firstElementChild.getBoundingClientRect().height + gap;"
        " const rows = Math.ceil({} / columns);"
        " return [columns, g.children.length, Math.abs(g.getBoundingClientRect().height + gap - rows * pitch) / (rows * pitch)]; }})()",
        kCards));
    return v[0] == columns && v[1].get<int>() < 100 && v[2].get<double>() < 0.01;
  }
  rx::Signal<double> track_{120};
};

// The zoom's patch lays out the new columns itself: the page's report after
// it asks for nothing more.
TEST_F(WindowListZoomPage, AZoomStepThatChangesTheColumnsIsOnePatch) {
  start(true);
  drain();
  const std::size_t before = host_->runtime().patches_sent();
  track_.set(150);
  ASSERT_TRUE(wait_for([&] { return laid_out(3); }));
  js("0");
  drain();
  EXPECT_EQ(host_->runtime().patches_sent(), before + 1);
}

// Columns guessed wrong (the layout did not take the track) are set right
// by the page's next report.
TEST_F(WindowListZoomPage, AWrongGuessIsSetRightByThePagesReport) {
  start(false);
  drain();
  const std::size_t before = host_->runtime().patches_sent();
  track_.set(150);
  // The guess's patch, then the one that sets it right.
  EXPECT_TRUE(wait_for([&] { return host_->runtime().patches_sent() >= before + 2 && laid_out(4); }));
}

}  // namespace
}  // namespace tv::desktop::testing
