#include <cstddef>
#include <limits>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"

namespace tv::rx {
namespace {

using base::json::Json;
using headless::HeadlessHost;

// 1,000 items in a grid; the page's reports are played through the list's
// channel, as the page script would send them.
struct WindowedListProps {
  Signal<std::size_t> count;
  Signal<std::set<std::size_t>> selected;
  Signal<std::optional<std::size_t>> reveal;
  int* renders = nullptr;
  // Items are components of their own (as cards are), each a button.
  bool cards = false;
  // Keys are the item's index plus this: a list whose items moved.
  Signal<std::size_t> key_offset = Signal<std::size_t>(0);
  // The point inside the revealed item the page centres.
  Signal<std::optional<double>> reveal_at = Signal<std::optional<double>>(std::nullopt);
  // The grid's least column width (a zoom).
  Signal<double> track = Signal<double>(0);
};

struct CardProps {
  std::string label;
  bool operator==(const CardProps&) const = default;
};

El Card(Cx&, const CardProps& p) { return el("div").cls("item").child(el("button").text(p.label)); }

El WindowedGrid(Cx&, const WindowedListProps& p) {
  const std::set<std::size_t>& sel = p.selected.read();
  const std::size_t offset = p.key_offset.read();
  WindowProps w{el("div").cls("grid").style("--w: 1px;"), p.count.read(),
                [&sel, p, offset](std::size_t i) {
                  if (p.renders) ++*p.renders;
                  const std::string key = std::to_string(i + offset);
                  if (p.cards) return component(Card, CardProps{std::to_string(i)}, "Card").key(key);
                  return el("div").cls(sel.contains(i) ? "item selected" : "item").text(std::to_string(i)).key(key);
                },
                p.reveal.read()};
  w.reveal_at = p.reveal_at.read();
  w.track = p.track.read();
  return window_list(std::move(w));
}

struct WindowFixture {
  WindowedListProps props{Signal<std::size_t>(1000), Signal<std::set<std::size_t>>(std::set<std::size_t>{}),
                  Signal<std::optional<std::size_t>>(std::nullopt), &renders};
  int renders = 0;
  HeadlessHost host;

  explicit WindowFixture(bool cards = false) {
    props.cards = cards;
    host.mount(component(WindowedGrid, props));
  }
  int channel() { return host.eval_ids().at(0); }
  // The page: the band in view, columns, a row's height with its gap.
  void report(double top, double bottom, double columns = 4, double row = 100) {
    host.eval_send(channel(), Json::array({top, bottom, columns, row}));
  }
  // The page says the focus went into item `label` (by the page id of the
  // list's child it is in), or left the list.
  int focus(const std::string& label) {
    for (DomNode* n : host.find_all(".item"))
      if (text_content(n) == label) {
        host.focus(n->children.empty() || n->children[0]->is_text ? n : n->children[0]);
        host.eval_send(channel(), Json{{"focus", n->id}});
        return n->id;
      }
    ADD_FAILURE() << "no item " << label;
    return 0;
  }
  void blur() { host.eval_send(channel(), Json{{"focus", 0}}); }
  // A report with the list's content width and its gaps, as the page sends.
  void report_laid_out(double top, double columns, double row, double width, double column_gap = 0,
                       double row_gap = 0) {
    host.eval_send(channel(), Json::array({top, top + 500, columns, row, row_gap,
                                           static_cast<double>(items().size()), width, column_gap}));
  }
  bool asked_to_measure() {
    for (const Json& m : host.sent_to_eval(channel()))
      if (m.is_object() && m.contains("measure")) return true;
    return false;
  }
  std::vector<std::string> items() {
    std::vector<std::string> out;
    for (auto* n : host.find_all(".item")) out.push_back(text_content(n));
    return out;
  }
  std::string style() { return *host.get(".grid")->attr("style"); }
  // The items on each side of the spacer that stands for the rows between
  // the window and the rows held apart from it: all of them in `before`
  // when nothing is held.
  struct Sides {
    std::vector<std::string> before, after;
    std::string spacer;  // its data-window-held
  };
  Sides sides() {
    Sides out;
    for (const DomNode* n : host.get(".grid")->children) {
      if (const std::string* held = n->attr("data-window-held")) out.spacer = *held;
      else (out.spacer.empty() ? out.before : out.after).push_back(text_content(n));
    }
    return out;
  }
};

TEST(WindowList, RendersTheFirstItemsUntilThePageReports) {
  WindowFixture f;
  EXPECT_EQ(f.items().size(), 120u);
  EXPECT_EQ(f.style(), "--w: 1px;");
  EXPECT_NE(f.host.eval_source(f.channel()).find("__tv.node("), std::string::npos);
}

TEST(WindowList, FollowsTheScroll) {
  // 4 columns of 100 px rows, a view 500 px high: the 5 rows in view and 5 on
  // each side; 250 rows in all.
  struct Case {
    double top;
    std::string first, last, style;
  };
  const Case cases[] = {
      {0, "0", "39", "--w: 1px;padding-bottom: 24000px;"},
      {2000, "60", "119", "--w: 1px;padding-top: 1500px;padding-bottom: 22000px;"},
      {24500, "960", "999", "--w: 1px;padding-top: 24000px;"},
      {0, "0", "39", "--w: 1px;padding-bottom: 24000px;"},
  };
  WindowFixture f;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.top);
    f.report(c.top, c.top + 500);
    const auto items = f.items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), c.first);
    EXPECT_EQ(items.back(), c.last);
    EXPECT_EQ(f.style(), c.style);
  }
}

TEST(WindowList, RendersAgainOnlyWhenTheViewLeavesItsMargin) {
  WindowFixture f;
  f.report(2000, 2500);  // rows 15..30
  const int before = f.renders;
  f.report(2200, 2700);  // in view 22..27, half a view to spare: still covered
  EXPECT_EQ(f.renders, before);
  EXPECT_EQ(f.items().front(), "60");
  f.report(2600, 3100);  // rows 26..31 in view: 3 to spare below, not enough
  EXPECT_GT(f.renders, before);
  EXPECT_EQ(f.items().front(), "84");  // row 21
}

// Cards whose texts wrap differently (a new order) change the rows' mean a
// little: at the list's top nothing in view moves, so the page gets no second
// patch for the scroll bar alone and the next render takes the measure.
// Where the rows in view stand on the estimate, or the change is large, the
// list renders at once.
TEST(WindowList, ANewMeanRowHeightAtTheTopWaitsForTheNextRender) {
  WindowFixture f;
  f.report(0, 500);
  int before = f.renders;
  f.report(0, 500, 4, 110);
  EXPECT_EQ(f.renders, before);
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 24000px;");
  f.props.selected.set({3});
  f.host.settle();
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 26400px;");

  f.report(2000, 2500, 4, 110);
  before = f.renders;
  f.report(2000, 2500, 4, 115);
  EXPECT_GT(f.renders, before);
  f.report(0, 500, 4, 115);
  before = f.renders;
  f.report(0, 500, 4, 140);
  EXPECT_GT(f.renders, before);
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 33880px;");
}

TEST(WindowList, AShortListRendersWhole) {
  WindowFixture f;
  f.props.count.set(std::size_t{50});
  f.host.settle();
  f.report(0, 500);
  const int before = f.renders;
  f.report(1000, 1500);  // a scroll: nothing to render again
  EXPECT_EQ(f.renders, before);
  EXPECT_EQ(f.items().size(), 50u);
  EXPECT_EQ(f.style(), "--w: 1px;");
  f.props.count.set(std::size_t{51});  // one more, and only the window is in the page: rows 5 to 12
  f.host.settle();
  EXPECT_EQ(f.items().front(), "20");
  EXPECT_EQ(f.items().back(), "50");
  EXPECT_EQ(f.style(), "--w: 1px;padding-top: 500px;");
}

TEST(WindowList, FollowsTheColumnsOfTheLayout) {
  WindowFixture f;
  f.report(0, 500);
  f.report(0, 500, 8, 80);  // a narrower zoom: 8 columns of 80 px rows, 125 rows
  const auto items = f.items();
  EXPECT_EQ(items.size(), 8u * 14);  // 7 rows in view, 7 below
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 8880px;");
}

TEST(WindowList, AutoFillColumnsFollowTheGridsOwnRule) {
  struct Case {
    double width, gap, track;
    std::optional<std::size_t> columns;
  };
  const Case cases[] = {
      {1176, 12, 220, 5},
      {1176, 12, 230, 4},
      {956, 12, 230, 4},  // four tracks and three gaps fill it exactly
      {955, 12, 230, 3},
      {100, 12, 230, 1},  // a track wider than the list still makes a column
      {1000, 0, 0, std::nullopt},
      {1000, 0, -5, std::nullopt},
      {0, 12, 230, std::nullopt},  // not laid out (a hidden pane)
      {std::numeric_limits<double>::quiet_NaN(), 12, 230, std::nullopt},
      {std::numeric_limits<double>::infinity(), 12, 230, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(fmt::format("{} {} {}", c.width, c.gap, c.track));
    EXPECT_EQ(auto_fill_columns(c.width, c.gap, c.track), c.columns);
  }
}

// A zoom step gives the grid new columns: the list lays them out in the same
// render, from the width and gaps of the page's last report, with rows as
// much taller as the cards grew wider, and asks the page to measure again.
TEST(WindowList, AZoomStepLaysOutTheColumnsItGivesInTheSameRender) {
  struct Case {
    const char* what;
    double width, column_gap, row_gap, row, from, to, top;
    std::size_t items;
    std::string first, style;
    bool asks;
  };
  const Case cases[] = {
      {"narrower", 1000, 0, 0, 100, 250, 200, 0, 70, "0", "--w: 1px;padding-bottom: 14880px;", true},
      {"wider", 1000, 0, 0, 100, 250, 300, 0, 24, "0", "--w: 1px;padding-bottom: 43467px;", true},
      {"wider than the list", 1000, 0, 0, 100, 250, 1200, 0, 4, "0", "--w: 1px;padding-bottom: 398400px;", true},
      {"with gaps", 1000, 20, 20, 120, 230, 300, 0, 24, "0", "--w: 1px;padding-bottom: 50911px;", true},
      {"scrolled", 1000, 0, 0, 100, 250, 200, 2000, 105, "90",
       "--w: 1px;padding-top: 1440px;padding-bottom: 12880px;", true},
      {"the same columns", 1000, 0, 0, 100, 250, 240, 0, 40, "0", "--w: 1px;padding-bottom: 24000px;", false},
      {"no track", 1000, 0, 0, 100, 250, 0, 0, 40, "0", "--w: 1px;padding-bottom: 24000px;", false},
      {"no width reported", 0, 0, 0, 100, 250, 200, 0, 40, "0", "--w: 1px;padding-bottom: 24000px;", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowFixture f;
    f.props.track.set(c.from);
    f.host.settle();
    f.report_laid_out(c.top, 4, c.row, c.width, c.column_gap, c.row_gap);
    const int before = f.renders;
    f.props.track.set(c.to);
    f.host.settle();
    EXPECT_GT(f.renders, before);
    const auto items = f.items();
    EXPECT_EQ(items.size(), c.items);
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), c.first);
    EXPECT_EQ(f.style(), c.style);
    EXPECT_EQ(f.asked_to_measure(), c.asks);
  }
}

// The page's report after the zoom's patch is held against the guess: one
// that confirms it renders nothing, a wrong one is laid out as the page says,
// and so is every render after it.
TEST(WindowList, ThePagesNextReportConfirmsOrCorrectsTheGuessedColumns) {
  struct Case {
    const char* what;
    double top, columns, row;
    bool renders;
    std::string first, last, style;
    std::size_t items_then;  // after a parent's render
  };
  const Case cases[] = {
      {"as guessed", 0, 5, 80, false, "0", "69", "--w: 1px;padding-bottom: 14880px;", 70},
      {"rows a little taller, at the top", 0, 5, 84, false, "0", "69", "--w: 1px;padding-bottom: 14880px;", 60},
      {"rows a little taller, scrolled", 2000, 5, 84, true, "85", "179",
       "--w: 1px;padding-top: 1428px;padding-bottom: 13776px;", 95},
      {"other columns", 0, 4, 100, true, "0", "39", "--w: 1px;padding-bottom: 24000px;", 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowFixture f;
    f.props.track.set(250.0);
    f.host.settle();
    f.report_laid_out(c.top, 4, 100, 1000);
    f.props.track.set(200.0);
    f.host.settle();
    const int before = f.renders;
    f.report_laid_out(c.top, c.columns, c.row, 1000);
    EXPECT_EQ(f.renders > before, c.renders);
    auto items = f.items();
    ASSERT_FALSE(items.empty());
    EXPECT_EQ(items.front(), c.first);
    EXPECT_EQ(items.back(), c.last);
    EXPECT_EQ(f.style(), c.style);
    // A parent's render with the same track lays out what the page measured.
    f.props.selected.set(std::set<std::size_t>{1});
    f.host.settle();
    EXPECT_EQ(f.items().size(), c.items_then);
  }
}

TEST(WindowList, ItemsOutsideTheWindowKeepTheirStateWhenTheyEnterIt) {
  WindowFixture f;
  f.report(0, 500);
  // Select all, then a range far below: the data holds it, not the cards.
  std::set<std::size_t> all;
  for (std::size_t i = 0; i < 1000; ++i) all.insert(i);
  f.props.selected.set(all);
  f.host.settle();
  EXPECT_EQ(f.host.find_all(".item.selected").size(), 40u);
  f.props.selected.set(std::set<std::size_t>{500, 501, 502});
  f.host.settle();
  EXPECT_TRUE(f.host.find_all(".item.selected").empty());
  f.report(12500, 13000);  // row 125 on top
  std::vector<std::string> selected;
  for (auto* n : f.host.find_all(".item.selected")) selected.push_back(text_content(n));
  EXPECT_EQ(selected, (std::vector<std::string>{"500", "501", "502"}));
}

TEST(WindowList, KeepsItsPlaceWhenTheParentRendersAgain) {
  WindowFixture f;
  f.report(2000, 2500);
  f.props.selected.set(std::set<std::size_t>{61});  // the parent renders again with new items
  f.host.settle();
  EXPECT_EQ(f.items().front(), "60");
  EXPECT_EQ(f.style(), "--w: 1px;padding-top: 1500px;padding-bottom: 22000px;");
  f.props.count.set(std::size_t{100});  // a search leaves 25 rows: the window ends with them
  f.host.settle();
  EXPECT_EQ(f.items().front(), "60");
  EXPECT_EQ(f.items().back(), "99");
  EXPECT_EQ(f.style(), "--w: 1px;padding-top: 1500px;");
  f.props.count.set(std::size_t{0});
  f.host.settle();
  EXPECT_TRUE(f.items().empty());
}

TEST(WindowList, BringsAnItemOutsideTheWindowIntoView) {
  WindowFixture f;
  f.report(0, 500);
  f.props.reveal.set(std::size_t{901});  // row 225
  f.host.settle();
  const auto sent = f.host.sent_to_eval(f.channel());
  ASSERT_EQ(sent.size(), 1u);
  // Its place among the children: after the 40 items of the rows the window
  // left and the spacer before them.
  EXPECT_EQ(sent[0], (Json{{"reveal", Json::array({22500.0, 22600.0})}, {"child", 50}, {"centre", true}, {"withRows", true}}));
  f.props.selected.set(std::set<std::size_t>{1});  // the same item again: not sent again
  f.host.settle();
  EXPECT_EQ(f.host.sent_to_eval(f.channel()).size(), 1u);
}

TEST(WindowList, AFarRevealMovesTheWindowAtOnceAndFillsItsMarginOnTheNextReport) {
  // 100 px rows of 4, a view of 5 rows. The item goes to the page named by
  // its place among the list's children; a jump renders only the rows of
  // the band with the item (or the point inside it the page will centre)
  // in the middle, asks the page to centre it once the patch brought them,
  // and leaves the rows it moved away from beyond a spacer. The page's
  // first report there lets them go (and asks the page to measure again),
  // its next reports bring the margin, half a view each.
  struct Case {
    double from;
    std::size_t item;
    std::optional<double> at;
    std::string first, last;
    int child;
    bool centre;
    double top;  // the band the page shows then
    std::string half_first, half_last, filled_first, filled_last;
  };
  const Case cases[] = {
      {0, 901, std::nullopt, "892", "911", 9, true, 22300, "880", "923", "872", "931"},   // below
      {24000, 101, std::nullopt, "92", "111", 9, true, 2300, "80", "123", "72", "131"},   // above
      {0, 901, 0.0, "888", "911", 13, true, 22250, "876", "923", "868", "931"},           // its top centred
      {0, 901, 1.0, "892", "915", 9, true, 22350, "880", "927", "872", "935"},            // its bottom
      {0, 20, std::nullopt, "0", "39", 20, false, 0, "0", "39", "0", "39"},               // in the window: no jump
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.item);
    WindowFixture f;
    f.props.reveal_at.set(c.at);
    f.report(c.from, c.from + 500);
    const std::vector<std::string> left = f.items();
    f.props.reveal.set(c.item);
    f.host.settle();
    const WindowFixture::Sides sides = f.sides();
    // The window's own rows, and those it left, untouched, on their side.
    const std::vector<std::string>& window = c.from < c.top ? sides.after : sides.before;
    ASSERT_FALSE(window.empty());
    EXPECT_EQ(window.front(), c.first);
    EXPECT_EQ(window.back(), c.last);
    EXPECT_EQ(sides.spacer, !c.centre ? "" : c.from < c.top ? "before" : "after");
    if (c.centre) {
      EXPECT_EQ(c.from < c.top ? sides.before : sides.after, left);
    }
    const std::size_t child = c.centre && c.from < c.top ? left.size() + 1 + c.child : c.child;
    const auto sent = f.host.sent_to_eval(f.channel());
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0]["child"], child);
    EXPECT_EQ(sent[0].contains("centre"), c.centre);
    EXPECT_EQ(sent[0].contains("withRows"), c.centre);
    EXPECT_EQ(sent[0].contains("at"), c.centre && c.at);
    // The page measured the rows it jumped to (20 of them, beyond the
    // spacer): the rows left go, in a patch of their own, and nothing else.
    f.host.eval_send(f.channel(), Json::array({c.top, c.top + 500, 4, 100, 0, static_cast<double>(window.size())}));
    auto items = f.items();
    EXPECT_EQ(items, window);
    EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
    EXPECT_EQ(f.asked_to_measure(), c.centre);
    f.report(c.top, c.top + 500);
    items = f.items();
    EXPECT_EQ(items.front(), c.half_first);
    EXPECT_EQ(items.back(), c.half_last);
    f.report(c.top, c.top + 500);
    items = f.items();
    EXPECT_EQ(items.front(), c.filled_first);
    EXPECT_EQ(items.back(), c.filled_last);
  }
}

TEST(WindowList, ASecondJumpBeforeThePageMeasuredTheFirstLetsItsLeftRowsGo) {
  WindowFixture f;
  f.report(0, 500);
  f.props.reveal.set(std::size_t{901});
  f.host.settle();
  f.props.reveal.set(std::size_t{101});
  f.host.settle();
  const WindowFixture::Sides sides = f.sides();
  EXPECT_EQ(sides.spacer, "after");
  ASSERT_EQ(sides.before.size(), 20u);
  EXPECT_EQ(sides.before.front(), "92");
  ASSERT_EQ(sides.after.size(), 20u);
  EXPECT_EQ(sides.after.front(), "892");
}

// The page may report from where it stood while the jump's patch is on its
// way: that place is about to go, and the window stays where it jumped.
TEST(WindowList, AReportFromBeforeTheJumpLandedLeavesTheWindowWhereItJumped) {
  WindowFixture f;
  f.report(0, 500);
  const std::vector<std::string> left = f.items();
  f.props.reveal.set(std::size_t{901});
  f.host.settle();
  const std::vector<std::string> jumped = f.items();
  const std::vector<std::string> window = f.sides().after;
  f.host.eval_send(f.channel(), Json::array({0, 500, 4, 100, 0, static_cast<double>(left.size())}));
  EXPECT_EQ(f.items(), jumped);
  EXPECT_NE(f.host.find("[data-window-held]"), nullptr);
  f.host.eval_send(f.channel(), Json::array({22300, 22800, 4, 100, 0, static_cast<double>(window.size())}));
  EXPECT_EQ(f.items(), window);
  EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
}

TEST(WindowList, ARevealBeforeThePageReportedWaitsForIt) {
  WindowFixture f;
  f.props.reveal.set(std::size_t{500});
  f.host.settle();
  EXPECT_TRUE(f.host.sent_to_eval(f.channel()).empty());
  f.report(0, 500);
  const auto sent = f.host.sent_to_eval(f.channel());
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0], (Json{{"reveal", Json::array({12500.0, 12600.0})}}));
}

TEST(WindowList, IgnoresMalformedReports) {
  WindowFixture f;
  f.report(0, 500);
  for (const Json& bad : {Json("x"), Json::array({1, 2, 3}), Json::array({0, "500", 4, 100}),
                          Json::array({500, 0, 4, 100}), Json::array({0, 500, 4, 100, 0, 40, 1}), Json::object()})
    f.host.eval_send(f.channel(), bad);
  f.report(0, 500, 0, -5);  // no columns and no height: one column, not measured
  EXPECT_EQ(f.items().size(), 120u);
}

TEST(WindowList, KeepsTheFocusedItemWithItsNeighboursWhenTheWindowLeavesIt) {
  // Row 1 holds the focus; the view goes to row 125: rows 0 to 2 stay, at
  // their place, a spacer for the rows down to the window's first (120), less
  // the layout's gap.
  for (const bool cards : {false, true}) {
    SCOPED_TRACE(cards ? "cards" : "rows");
    WindowFixture f(cards);
    f.report(0, 500);
    const int focused = f.focus("5");
    f.host.eval_send(f.channel(), Json::array({12500, 13000, 4, 100, 10}));
    auto items = f.items();
    ASSERT_EQ(items.size(), 12u + 60u);
    EXPECT_EQ(items[0], "0");
    EXPECT_EQ(items[11], "11");
    EXPECT_EQ(items[12], "480");
    EXPECT_EQ(items.back(), "539");
    ASSERT_NE(f.host.dom().by_id(focused), nullptr);  // the same element: the focus stays on it
    EXPECT_EQ(text_content(f.host.dom().by_id(focused)), "5");
    const DomNode* spacer = f.host.get("[data-window-held]");
    EXPECT_EQ(*spacer->attr("data-window-held"), "before");
    EXPECT_EQ(*spacer->attr("style"), "grid-column: 1 / -1; height: 11690px;");
    EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 11500px;");

    // Tab goes on to the next item, the page scrolls to it and the window
    // follows: nothing is held apart any more.
    f.focus("6");
    f.report(0, 500);
    EXPECT_EQ(f.items().size(), 40u);
    EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
  }
}

TEST(WindowList, HoldsTheFocusedItemBelowTheWindowAndLetsItGoWithTheFocus) {
  WindowFixture f;
  f.report(24500, 25000);  // the last rows: 960 to 999
  f.focus("990");          // row 247
  f.report(0, 500);
  auto items = f.items();
  ASSERT_EQ(items.size(), 40u + 12u);
  EXPECT_EQ(items[39], "39");
  EXPECT_EQ(items[40], "984");  // rows 246 to 248
  EXPECT_EQ(items.back(), "995");
  EXPECT_EQ(*f.host.get("[data-window-held]")->attr("data-window-held"), "after");
  EXPECT_EQ(*f.host.get("[data-window-held]")->attr("style"), "grid-column: 1 / -1; height: 23600px;");
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 100px;");
  f.blur();  // the focus went elsewhere: the held rows go
  f.host.settle();
  EXPECT_EQ(f.items().size(), 40u);
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 24000px;");
}

TEST(WindowList, AFocusedItemNextToTheWindowJoinsIt) {
  WindowFixture f;
  f.report(0, 500);
  f.focus("14");            // row 3
  f.report(1000, 1500);     // window rows 5 to 20; rows 2 to 4 join it
  const auto items = f.items();
  EXPECT_EQ(items.front(), "8");
  EXPECT_EQ(items.back(), "79");
  EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
  EXPECT_EQ(f.style(), "--w: 1px;padding-top: 200px;padding-bottom: 23000px;");
}

TEST(WindowList, LetsGoOfAFocusedItemTheListNoLongerHasThere) {
  struct Case {
    const char* what;
    std::size_t count, key_offset;
  };
  const Case cases[] = {{"the list ends before it", 3, 0}, {"another item at its index", 1000, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    WindowFixture f;
    f.report(0, 500);
    f.focus("5");
    f.report(12500, 13000);
    ASSERT_NE(f.host.find("[data-window-held]"), nullptr);
    f.props.count.set(c.count);
    f.props.key_offset.set(c.key_offset);
    f.host.settle();
    EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
    // And it stays let go when the list comes back.
    f.props.count.set(std::size_t{1000});
    f.props.key_offset.set(std::size_t{0});
    f.host.settle();
    EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
  }
}

TEST(WindowList, IgnoresFocusReportsOfNodesOutsideTheList) {
  WindowFixture f;
  f.report(0, 500);
  for (const Json& bad : {Json(-3), Json(999999), Json("5"), Json(nullptr), Json(f.host.get(".grid")->id)})
    f.host.eval_send(f.channel(), Json{{"focus", bad}});
  f.report(12500, 13000);
  EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
  EXPECT_EQ(f.items().size(), 60u);
}

TEST(WindowList, TheFocusedItemStaysRenderedBesideTheWindow) {
  WindowFixture f;
  f.report(0, 500);
  f.focus("2");  // the third card holds the focus
  f.report(12500, 13000);
  auto items = f.items();
  ASSERT_EQ(items.size(), 68u);
  // Its row and the one below it come first, at their place, the spacer
  // standing for the rows down to the window.
  EXPECT_EQ(std::vector<std::string>(items.begin(), items.begin() + 9),
            (std::vector<std::string>{"0", "1", "2", "3", "4", "5", "6", "7", "480"}));
  EXPECT_EQ(*f.host.get("[data-window-held]")->attr("style"), "grid-column: 1 / -1; height: 11800px;");
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 11500px;");
  // Focus gone, the next move of the window lets it go.
  f.blur();
  f.report(20000, 20500);
  EXPECT_EQ(f.items().front(), "780");
  EXPECT_EQ(f.host.find("[data-window-held]"), nullptr);
  // A focused card below the window stays after it, with the rows around it.
  f.focus("839");
  f.report(0, 500);
  items = f.items();
  ASSERT_EQ(items.size(), 52u);
  EXPECT_EQ(items[39], "39");
  EXPECT_EQ(items[40], "832");
  EXPECT_EQ(items.back(), "843");
  EXPECT_EQ(f.style(), "--w: 1px;padding-bottom: 3900px;");
}

El RevealedGrid(Cx&, const Signal<std::uint64_t>& turn) {
  WindowProps w{el("div").cls("grid"), 1000,
                [](std::size_t i) { return el("div").cls("item").key(std::to_string(i)); }, 901};
  w.reveal_turn = turn.read();
  return window_list(std::move(w));
}

TEST(WindowList, TheSameItemIsBroughtIntoViewAgainOnANewTurn) {
  Signal<std::uint64_t> turn(0);
  HeadlessHost host;
  host.mount(component(RevealedGrid, turn));
  const int ch = host.eval_ids().at(0);
  host.eval_send(ch, Json::array({0, 500, 4, 100}));
  turn.set(1);
  host.settle();
  turn.set(1);  // a render with the same turn asks nothing
  host.settle();
  EXPECT_EQ(host.sent_to_eval(ch).size(), 2u);
}

// 100 rows, the first 50 of size 1 and the rest of size 4 (250 units); the
// first 10 render until the page reports.
El SizedList(Cx&, const int&) {
  WindowProps w{el("div").cls("list"), 100,
                [](std::size_t i) { return el("p").cls("row").text(std::to_string(i)).key(std::to_string(i)); },
                std::nullopt, 10};
  w.size = [](std::size_t i) { return i < 50 ? 1.0 : 4.0; };
  return window_list(std::move(w));
}

struct SizedFixture {
  HeadlessHost host;
  SizedFixture() { host.mount(component(SizedList, 0)); }
  void report(double top, double mean_row, std::size_t rendered, double gap = 0) {
    host.eval_send(host.eval_ids().at(0), Json::array({top, top + 200, 1, mean_row, gap, rendered}));
  }
  void focus(const std::string& label) {
    for (DomNode* n : host.find_all(".row"))
      if (text_content(n) == label) {
        host.focus(n);
        host.eval_send(host.eval_ids().at(0), Json{{"focus", n->id}});
        return;
      }
    ADD_FAILURE() << "no row " << label;
  }
  std::pair<std::string, std::string> ends() {
    auto rows = host.find_all(".row");
    return {text_content(rows.front()), text_content(rows.back())};
  }
  std::string style() { return *host.get(".list")->attr("style"); }
};

TEST(WindowList, RowsOfDifferentSizesArePlacedByTheirSize) {
  SizedFixture f;
  EXPECT_EQ(f.host.find_all(".row").size(), 10u);
  f.report(0, 20, 10);  // 20 px a unit; a view of 10 units and 10 on each side
  EXPECT_EQ(f.ends(), (std::pair<std::string, std::string>{"0", "19"}));
  EXPECT_EQ(f.style(), "padding-bottom: 4600px;");
  f.report(2000, 20, 20);  // units 90..120 with their margins: rows 60..67
  EXPECT_EQ(f.ends(), (std::pair<std::string, std::string>{"60", "67"}));
  EXPECT_EQ(f.style(), "padding-top: 1800px;padding-bottom: 2560px;");
  // Rows a little taller than their estimate keep the unit, so nothing moves;
  // a list twice as tall (a narrower pane) is measured again.
  f.report(2010, 90, 8);
  EXPECT_EQ(f.style(), "padding-top: 1800px;padding-bottom: 2560px;");
  f.report(2010, 160, 8);
  EXPECT_EQ(f.style(), "padding-top: 1800px;padding-bottom: 7520px;");
  EXPECT_EQ(f.ends(), (std::pair<std::string, std::string>{"45", "52"}));
}

TEST(WindowList, TheSpacerOfRowsOfDifferentSizesIsTheirSum) {
  SizedFixture f;
  f.report(0, 20, 10);
  f.focus("5");
  f.report(2000, 20, 20, 4);  // rows 60..67; rows 4..6 held
  const auto rows = f.host.find_all(".row");
  ASSERT_EQ(rows.size(), 11u);
  EXPECT_EQ(text_content(rows[2]), "6");
  EXPECT_EQ(text_content(rows[3]), "60");
  // Rows 7..59 weigh 43 + 10 * 4 units of 20 px, less the gap.
  EXPECT_EQ(*f.host.get("[data-window-held]")->attr("style"), "grid-column: 1 / -1; height: 1656px;");
  EXPECT_EQ(f.style(), "padding-top: 80px;padding-bottom: 2560px;");
  // The page measures the window's rows alone: 8 rows of 80 px keep the unit.
  f.report(2000, 80, 8, 4);
  EXPECT_EQ(*f.host.get("[data-window-held]")->attr("style"), "grid-column: 1 / -1; height: 1656px;");
  EXPECT_EQ(f.style(), "padding-top: 80px;padding-bottom: 2560px;");
}

}  // namespace
}  // namespace tv::rx
