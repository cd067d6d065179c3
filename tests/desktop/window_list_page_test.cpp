// The window list's page script in the real engine: an item far outside the
// window brought into view.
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
// panel with rows all over the view; the margin comes a frame later and the
// item stays where it is.
TEST_F(WindowListPage, AFarItemIsCentredAmongItsRowsInTheFirstFrameThatShowsIt) {
  js("window.__first = null;"
     "const look = () => {"
     "  const row = document.querySelector('.row[data-i=\"1500\"]');"
     "  if (!row) return requestAnimationFrame(look);"
     "  const p = document.querySelector('.panel').getBoundingClientRect(), r = row.getBoundingClientRect();"
     "  const rows = document.querySelectorAll('.row');"
     "  window.__first = [Math.round(r.top + r.height / 2 - p.top - p.height / 2),"
     "      rows[0].getBoundingClientRect().top <= p.top && rows[rows.length - 1].getBoundingClientRect().bottom >= p.bottom,"
     "      rows.length];"
     "};"
     "requestAnimationFrame(look); true");
  reveal_.set(std::size_t{1500});
  ASSERT_TRUE(wait_for([&] { return !js("window.__first").is_null(); }));
  const Json first = js("window.__first");
  EXPECT_LE(std::abs(first[0].get<int>()), 1) << first;
  EXPECT_EQ(first[1], true) << first;
  const std::string now =
      "(() => { const p = document.querySelector('.panel').getBoundingClientRect(),"
      " r = document.querySelector('.row[data-i=\"1500\"]').getBoundingClientRect();"
      " return [Math.round(r.top + r.height / 2 - p.top - p.height / 2), document.querySelectorAll('.row').length]; })()";
  Json filled;
  EXPECT_TRUE(wait_for([&] { return (filled = js(now))[1].get<int>() > first[2].get<int>(); })) << filled;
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

}  // namespace
}  // namespace tv::desktop::testing
