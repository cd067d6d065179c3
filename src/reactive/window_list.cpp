#include "reactive/window_list.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "reactive/cx.h"
#include "reactive/eval.h"
#include "reactive/handle.h"
#include "reactive/ref.h"
#include "reactive/runtime.h"
#include "reactive/signal.h"

namespace tv::rx {

namespace {

using base::json::Json;

// The page side: reports [top, bottom, columns, row height, row gap, the
// window's items, content width, column gap] whenever one of them changed
// (a scroll of the panel, a resize of the list, the panel or the panel's
// content) or the program asks it to measure, tells which item the keyboard
// focus went into, and scrolls the panel to a band of the list on request.
// With `anchored` (rows of different heights, placed by an estimate)
// a row in view stays where it was when the rows around it change, as the
// rows that leave or enter above it are seldom their estimate's height.
// It stops once the list's element has left the page (the observer hears of
// the removal) and lets go of it: the channel's promise may wait for ever.
constexpr const char* kWatch = R"JS(
if (!grid) return;
const panel = __tv.panelOf(grid);
const target = panel || window;
let last = '';
let anchor = null;
const viewTop = () => panel ? panel.getBoundingClientRect().top + panel.clientTop : 0;
const origin = () => grid.getBoundingClientRect().top + grid.clientTop;
const holdAnchor = () => {
  anchor = null;
  if (!anchored || !panel) return;
  const top = viewTop();
  for (const child of grid.children) {
    const box = child.getBoundingClientRect();
    if (box.bottom <= top) continue;
    if (box.top < top + panel.clientHeight) anchor = {el: child, top: box.top, scroll: panel.scrollTop};
    return;
  }
};
const report = () => {
  if (!grid) return;
  if (!grid.isConnected) return stop();
  holdAnchor();
  const cs = getComputedStyle(grid);
  const tracks = cs.display.indexOf('grid') >= 0
      ? cs.gridTemplateColumns.split(' ').filter(Boolean).length : 1;
  const columns = Math.max(1, tracks);
  // The rows of the window alone: a focused item held apart, with its
  // neighbours, stands beyond the spacer that names on which side it is.
  let first = grid.firstElementChild, end = grid.lastElementChild, n = grid.children.length;
  const held = grid.querySelector(':scope > [data-window-held]');
  if (held) {
    let before = 0;
    for (let c = held.previousElementSibling; c; c = c.previousElementSibling) before++;
    if (held.getAttribute('data-window-held') === 'before') {
      first = held.nextElementSibling;
      n -= before + 1;
    } else {
      end = held.previousElementSibling;
      n = before;
    }
  }
  const gap = parseFloat(cs.rowGap) || 0;
  let rowHeight = 0;
  if (n > 0 && first && end) {
    rowHeight = (end.getBoundingClientRect().bottom - first.getBoundingClientRect().top + gap) /
        Math.ceil(n / columns);
  }
  const top = Math.max(viewTop(), 0);
  const bottom = Math.min(panel ? viewTop() + panel.clientHeight : innerHeight, innerHeight);
  // Rows held before the window are seldom their estimate's height: the
  // band is told from where the program placed the window's first row, so
  // it names the rows the program would (rather than rows off by the held
  // rows' error, which would take the row in view out of the page).
  let at = origin();
  const planned = held && first ? parseFloat(held.getAttribute('data-window-at')) : NaN;
  if (Number.isFinite(planned)) at = first.getBoundingClientRect().top - planned;
  const side = (a, b) => (parseFloat(cs[a]) || 0) + (parseFloat(cs[b]) || 0);
  const width = grid.getBoundingClientRect().width - side('borderLeftWidth', 'borderRightWidth') -
      side('paddingLeft', 'paddingRight');
  const v = [top - at, bottom - at, columns, rowHeight, gap, Math.max(0, n), Math.max(0, width),
             parseFloat(cs.columnGap) || 0];
  const key = v.map((x) => x.toFixed(1)).join();
  if (key === last) return;
  last = key;
  send(v);
};
// Brings an item into view: its own element when the page holds it, else
// its place by the estimate. After a jump it is centred, with the rows
// rendered around it; one given a point inside it (`at`, a share of its
// height) has that point centred unless it is in view already (a word the
// page itself centred got there first).
const bring = (m) => {
  const child = Number.isInteger(m.child) ? grid.children[m.child] : null;
  const box = child ? child.getBoundingClientRect() : null;
  const start = box ? box.top - viewTop() + panel.scrollTop : origin() + m.reveal[0] - viewTop() + panel.scrollTop;
  const size = box ? box.height : m.reveal[1] - m.reveal[0];
  const from = panel.scrollTop, height = panel.clientHeight;
  const point = typeof m.at === 'number' ? start + size * m.at : null;
  const away = point !== null ? point < from || point > from + height
                              : start < from || size > height || start + size > from + height;
  if (m.centre && point !== null) {
    if (away) panel.scrollTop = point - height / 2;
  } else if (m.centre && away) panel.scrollTop = size > height ? start : start - (height - size) / 2;
  else if (start < from || size > height) panel.scrollTop = start;
  else if (start + size > from + height) panel.scrollTop = start + size - height;
  holdAnchor();
};
// A jump's reveal comes just before the patch that renders its rows, and
// waits for them: done in the patch's own task, no frame shows the panel
// moved into padding, nor the new rows with the panel not yet moved.
let awaiting = null;
// After a patch, before the frame: the row that was in view goes back to
// where it stood, unless the panel scrolled meanwhile.
const keepAnchor = () => {
  if (awaiting) {
    const m = awaiting;
    awaiting = null;
    return bring(m);
  }
  if (!anchor || !anchor.el.isConnected || panel.scrollTop !== anchor.scroll) return holdAnchor();
  const moved = anchor.el.getBoundingClientRect().top - anchor.top;
  if (Math.abs(moved) >= 1) panel.scrollTop += moved;
  holdAnchor();
};
// Which item holds the keyboard focus: the list's child it is in, by page id.
const childOf = (node) => {
  while (node && node.parentNode !== grid) node = node.parentNode;
  return node;
};
const focusIn = (ev) => {
  const c = childOf(ev.target);
  send({focus: (c && c.__tv) || 0});
};
const focusOut = (ev) => {
  if (!ev.relatedTarget || !grid.contains(ev.relatedTarget)) send({focus: 0});
};
const observer = new ResizeObserver(report);
const rows = new MutationObserver(keepAnchor);
const stop = () => {
  target.removeEventListener('scroll', report);
  grid.removeEventListener('focusin', focusIn);
  grid.removeEventListener('focusout', focusOut);
  observer.disconnect();
  rows.disconnect();
  grid = null;
};
target.addEventListener('scroll', report, {passive: true});
grid.addEventListener('focusin', focusIn);
grid.addEventListener('focusout', focusOut);
observer.observe(grid);
if (panel) rows.observe(grid, {childList: true});
if (panel) {
  observer.observe(panel);
  if (panel.firstElementChild) observer.observe(panel.firstElementChild);
}
report();
for (;;) {
  const m = await recv();
  if (!grid || !grid.isConnected) break;
  // The program guessed the columns of a new layout: its patch has landed,
  // and this report confirms or corrects the guess even where nothing the
  // page measures moved.
  if (m && m.measure) {
    last = '';
    report();
    continue;
  }
  if (!m || !Array.isArray(m.reveal) || !panel) continue;
  if (m.withRows) awaiting = m;
  else bring(m);
}
if (grid) stop();
)JS";

// Views of margin on each side of the rows in view: a window moving with
// the scroll takes one. A jump takes none: it is centred on the point the
// page will centre (`reveal_at`), and every row more is built, styled and
// laid out in the jump's frame. The page's next reports bring the margin,
// half a view a frame: a whole one built at once cost that frame as much as
// the jump.
constexpr double kScrollMargin = 1, kJumpMargin = 0, kFillStep = 0.5;

struct Report {
  WindowView view;
  std::optional<std::size_t> rendered;  // the window's items in the page when it measured
};

std::optional<Report> report_of(const Json& m) {
  // The content width comes with the column gap, or not at all.
  if (!m.is_array() || m.size() < 4 || m.size() == 7 || m.size() > 8) return std::nullopt;
  for (const Json& n : m)
    if (!n.is_number() || !std::isfinite(n.get<double>())) return std::nullopt;
  Report r;
  WindowView& v = r.view;
  v.top = m[0].get<double>();
  v.bottom = m[1].get<double>();
  const double columns = m[2].get<double>();
  v.columns = columns >= 1 && columns < 10'000 ? static_cast<std::size_t>(columns) : 1;
  v.row_height = std::max(0.0, m[3].get<double>());
  if (m.size() > 4) v.gap = std::max(0.0, m[4].get<double>());
  if (v.bottom < v.top) return std::nullopt;
  if (m.size() > 5) {
    const double n = m[5].get<double>();
    if (n >= 0 && n <= 1e9) r.rendered = static_cast<std::size_t>(n);
  }
  if (m.size() > 7) {
    v.width = std::max(0.0, m[6].get<double>());
    v.column_gap = std::max(0.0, m[7].get<double>());
  }
  return r;
}

// The item holding the keyboard focus: its key, and its index when the list
// last rendered it.
struct FocusedItem {
  std::string key;
  std::size_t index = 0;
};

// What the component shares with its task.
struct WindowCells {
  EvalHandle channel;
  WindowRows shown;
  std::size_t rows = 0;
  // With sizes: the size of the rows before each row (rows + 1 entries).
  std::vector<double> sums;
  // The window's own items the last render made (the rows held for the
  // focus aside), and their size: what the page's measure covers.
  std::size_t window_items = 0;
  double window_size = 0;
  std::optional<std::pair<std::size_t, std::uint64_t>> last_reveal;
  std::optional<std::size_t> pending_reveal;  // an item to bring into view
  std::optional<double> reveal_at;            // the point in it, as a share of its height
  // Where the last render put it among the list's children, if it did.
  std::optional<std::size_t> reveal_child;
  // The keys of the items the last render made, to name the one the page
  // says holds the focus.
  std::unordered_map<std::string, std::size_t> rendered;
  std::optional<FocusedItem> focus;
  // The page's last report; with sizes, its row height is a unit of size.
  // After a new track, the layout guessed for it until the page reports.
  std::optional<WindowView> latest;
  // That guess, which the page's reports are held against rather than the
  // report before it until one of them renders; and the track the last
  // render laid out.
  std::optional<WindowView> guessed;
  double track = 0;
  bool holding = false;  // the focused item is rendered apart from the window
  // The rows a jump moved the window away from, left in the page beyond a
  // spacer until the page has measured the rows it jumped to: taking ~1,400
  // nodes out of the page cost the jump's frame as much as building its
  // rows. The render the page's first report after the jump asks for drops
  // them (`drop_leaving`), in a frame of their own.
  std::optional<WindowRows> leaving;
  bool drop_leaving = false;
  bool narrow = false;   // this render jumped
  // A jump's patch the page has not measured yet. Its reports until then
  // were made before the patch landed, at the place the page leaves with it:
  // taken, they moved the window back there and, the window's rows then
  // counting as many as the page held, let the jump's report union the two.
  bool jump_unseen = false;
  // The views of margin the window holds on each side: less than a scroll's
  // after a jump, until the page's reports have filled it step by step.
  double margin = kScrollMargin;

  bool sized() const { return !sums.empty(); }
  // Where row `r` starts, in pixels from the list's top.
  double place(std::size_t r, double unit) const {
    return sized() ? sums[std::min(r, sums.size() - 1)] * unit : static_cast<double>(r) * unit;
  }
};

// Sends the pending reveal once the page has measured the rows.
void send_reveal(WindowCells& cells, const std::optional<WindowView>& view) {
  if (!cells.pending_reveal || !view || view->row_height <= 0 || !cells.channel.open()) return;
  const std::size_t row = *cells.pending_reveal / view->columns;
  cells.pending_reveal.reset();
  Json message{{"reveal", Json::array({cells.place(row, view->row_height), cells.place(row + 1, view->row_height)})}};
  if (cells.reveal_child) message["child"] = *cells.reveal_child;
  if (cells.narrow) {
    message["centre"] = true;
    message["withRows"] = true;
    if (cells.reveal_at) message["at"] = *cells.reveal_at;
  }
  cells.channel.send(message);
}

// A report of rows of different sizes measures pixels per unit of size. The
// unit stays as it was while the new measure is within a fifth of it (the
// rows measured differ from the estimate, the estimate does not move them);
// a resize of the list gives a new one.
std::optional<double> unit_of(const Report& r, const WindowCells& cells, double was) {
  const bool current = !r.rendered || *r.rendered == cells.window_items;
  if (!current || cells.window_size <= 0 || r.view.row_height <= 0)
    return was > 0 ? std::optional(was) : std::nullopt;
  const double unit = r.view.row_height * static_cast<double>(cells.window_items) / cells.window_size;
  if (was > 0 && std::abs(unit / was - 1) < 0.2) return was;
  return unit;
}

// The key of the list's item that holds page node `id`: the child of the
// list's element it stands in, in the program's tree.
std::optional<std::string> item_key_of(const Runtime& rt, int list_id, int id) {
  const MNode* list = list_id ? rt.find_node(list_id) : nullptr;
  const MNode* n = id > 0 ? rt.find_node(id) : nullptr;
  if (!list) return std::nullopt;
  while (n && n->parent != list) n = n->parent;
  return n ? n->key : std::nullopt;
}

// The page says where the focus went: an item of the list or elsewhere. The
// list renders again only to let go of an item it kept apart.
void follow_focus(WindowCells& cells, const Runtime& rt, int list_id, const Json& focus,
                  Signal<std::optional<WindowView>>& view) {
  const int id = focus.is_number_integer() ? focus.get<int>() : 0;
  const std::optional<std::string> key = item_key_of(rt, list_id, id);
  const auto at = key ? cells.rendered.find(*key) : cells.rendered.end();
  if (at != cells.rendered.end()) {
    cells.focus = FocusedItem{at->first, at->second};
    return;
  }
  cells.focus.reset();
  if (cells.holding) view.set(view.peek());
}

// A new mean height of the rows, a little off the last (cards whose texts
// wrap differently came in: a new order, a search), moves nothing in view
// while the window starts at the list's first row and holds nothing apart:
// its rows stand where the page laid them out, and only the estimate of the
// height of the rows below it would change. The next render takes the new
// measure; rendering for it now would cost the page a second patch for a
// change of the scroll bar alone.
bool estimate_only(const WindowCells& cells, const WindowView& was, const WindowView& now) {
  return cells.shown.first == 0 && !cells.holding && was.row_height > 0 &&
         std::abs(now.row_height / was.row_height - 1) < 0.2;
}

Task<void> follow(EvalHandle ch, Signal<std::optional<WindowView>> view,
                  std::shared_ptr<WindowCells> cells, Runtime* rt, Ref box) {
  while (auto m = co_await ch.recv()) {
    if (m->is_object() && m->contains("focus")) {
      follow_focus(*cells, *rt, box.id(), (*m)["focus"], view);
      continue;
    }
    const std::optional<Report> r = report_of(*m);
    if (!r) continue;
    WindowView v = r->view;
    const std::optional<WindowView> now = cells->guessed ? cells->guessed : view.peek();
    // A render for this report lays out what the page measured.
    const auto render = [&] {
      cells->guessed.reset();
      view.set(v);
    };
    // The page measured the rows the window jumped to: the rows it left go
    // first, then the margin comes, a step in each later frame.
    const bool current = !r->rendered || *r->rendered == cells->window_items;
    if (cells->jump_unseen) {
      if (!current) continue;
      cells->jump_unseen = false;
    }
    const bool drop = cells->leaving && current;
    if (drop) cells->drop_leaving = true;
    const bool fill = !drop && cells->margin < kScrollMargin && current;
    bool same_shape = now && now->columns == v.columns;
    if (cells->sized() && v.columns == 1) {
      const std::optional<double> unit =
          unit_of(*r, *cells, cells->latest ? cells->latest->row_height : 0);
      if (!unit) continue;
      v.row_height = *unit;
      cells->latest = v;
      same_shape = same_shape && now->row_height == v.row_height;
      if (drop || fill || !same_shape || !window_covers(cells->shown, v, cells->sums)) render();
    } else {
      cells->latest = v;
      const bool same_columns = same_shape;
      same_shape = same_shape && std::abs(now->row_height - v.row_height) < 0.5;
      if (drop || fill || !(same_shape || (same_columns && estimate_only(*cells, *now, v))) ||
          !window_covers(cells->shown, v, cells->rows))
        render();
    }
    // The render it asked for takes the next step.
    if (fill) cells->margin = std::min(kScrollMargin, cells->margin + kFillStep);
    send_reveal(*cells, cells->latest);
  }
}

// The layout a new track gives in the width the page last reported: its
// columns, and rows as much taller as their cards grew wider (a picture of
// a given shape over a caption; a caption's height does not grow, so this
// errs a little tall, and the page's next report sets it right). Nothing
// when the columns stay.
std::optional<WindowView> guess_layout(const WindowView& view, double track) {
  const std::optional<std::size_t> columns = auto_fill_columns(view.width, view.column_gap, track);
  if (!columns || *columns == view.columns) return std::nullopt;
  const auto card = [&](std::size_t n) {
    return (view.width - static_cast<double>(n - 1) * view.column_gap) / static_cast<double>(n);
  };
  WindowView out = view;
  out.columns = *columns;
  const double was = card(view.columns), now = card(*columns);
  if (was > 0 && now > 0 && view.row_height > view.gap)
    out.row_height = view.gap + (view.row_height - view.gap) * now / was;
  return out;
}

// The caller's element with the window's padding and nothing else of ours.
El shell_of(const El& container, double before, double after) {
  const ElData* d = container.data();
  El out = el(d && !d->tag.empty() ? d->tag : "div");
  std::string style;
  if (d) {
    for (const auto& [name, value] : d->attrs)
      if (name == "style") style = value;
      else out.attr(name, value);
    for (const Listener& l : d->listeners) out.on(l.event, l.handler, l.flags);
  }
  if (before > 0.5) style += fmt::format("padding-top: {:.0f}px;", before);
  if (after > 0.5) style += fmt::format("padding-bottom: {:.0f}px;", after);
  if (!style.empty()) out.style(style);
  return out;
}

// The rows kept for the focused item while the window is elsewhere: its own
// and one on each side, so Tab and Shift-Tab reach its neighbours, which the
// page then scrolls to and the window follows. Nothing when the focus is in
// the window or its item is no longer at its index (the list changed).
std::optional<WindowRows> held_rows(WindowCells& cells, const WindowProps& p, const WindowRows& shown,
                                    std::size_t columns, std::size_t rows, El& focused) {
  if (!cells.focus || cells.focus->index >= p.count) return std::nullopt;
  const std::size_t row = cells.focus->index / columns;
  if (row >= shown.first && row < shown.end) return std::nullopt;
  focused = p.item(cells.focus->index);
  const ElData* d = focused.data();
  if (!d || d->key != cells.focus->key) return std::nullopt;
  return WindowRows{row > 0 ? row - 1 : 0, std::min(rows, row + 2)};
}

WindowRows rows_around(const WindowView& view, std::size_t rows, double margin);
WindowRows rows_around(const WindowView& view, const std::vector<double>& sums, double margin);

// The band the page shows once it brought `row` into view after a jump:
// the point `at` of the row centred; without one the row centred, or at the
// top when it is taller than the view.
WindowView jump_view(const WindowCells& cells, const WindowView& now, std::size_t row, std::optional<double> at) {
  const double screen = now.bottom - now.top;
  const double top = cells.place(row, now.row_height), bottom = cells.place(row + 1, now.row_height);
  WindowView out = now;
  if (at) out.top = std::max(0.0, top + (bottom - top) * *at - screen / 2);
  else out.top = bottom - top > screen ? top : std::max(0.0, (top + bottom - screen) / 2);
  out.bottom = out.top + screen;
  return out;
}

El WindowList(Cx& cx, const WindowProps& p) {
  Signal<std::optional<WindowView>> view = cx.signal<std::optional<WindowView>>();
  std::shared_ptr<WindowCells> cells = cx.cell<WindowCells>();
  Ref box = cx.ref();
  Handle self = cx.handle();
  Runtime* rt = &cx.runtime();
  const bool anchored = static_cast<bool>(p.size);
  cx.effect([self, box, view, cells, rt, anchored] {
    if (cells->channel.open() || !box) return;
    cells->channel = self.eval(fmt::format("let grid = __tv.node({});\nconst anchored = {};\n{}",
                                           box.id(), anchored, kWatch));
    self.spawn(follow(cells->channel, view, cells, rt, box));
  });
  // An item to bring into view goes to the page after the patch, so the
  // page finds the item's element where the message says it stands (a jump
  // sends it with its patch instead, below).
  Signal<std::uint64_t> revealed = cx.signal<std::uint64_t>(0);
  cx.effect([revealed, cells] {
    revealed.read();
    send_reveal(*cells, cells->latest);
  });
  // Columns guessed for a new track are checked by the page once their
  // patch has landed.
  Signal<std::uint64_t> remeasure = cx.signal<std::uint64_t>(0);
  cx.effect([remeasure, cells] {
    if (remeasure.read() > 0 && cells->channel.open()) cells->channel.send(Json{{"measure", true}});
  });

  // The signal says when to render again; any render (a parent's too) takes
  // the page's latest report, even one that needed no render of its own.
  view.read();
  const std::optional<WindowView>& v = cells->latest;
  const bool measured = v && v->row_height > 0;
  const std::optional<WindowView> guess =
      measured && p.track != cells->track ? guess_layout(*v, p.track) : std::nullopt;
  cells->track = p.track;
  if (guess) cells->latest = cells->guessed = guess;
  const std::size_t columns = measured ? v->columns : 1;
  const std::size_t rows = (p.count + columns - 1) / columns;
  const bool sized = p.size && columns == 1;
  cells->sums.clear();
  if (sized) {
    cells->sums.reserve(rows + 1);
    cells->sums.push_back(0);
    for (std::size_t i = 0; i < rows; ++i) cells->sums.push_back(cells->sums.back() + std::max(0.0, p.size(i)));
  }
  const WindowRows before = cells->shown;
  // Letting the rows left by a jump go keeps the window's own: the page
  // centred the item by its element, so the band it reports by the
  // estimate may pass over a row still in view.
  const bool dropping = cells->drop_leaving && cells->leaving;
  if (cells->drop_leaving) {
    cells->drop_leaving = false;
    // Rows left below the window change nothing the page measures when they
    // go: it is asked to, so the margin's steps follow.
    if (cells->leaving) remeasure.set(remeasure.peek() + 1);
    cells->leaving.reset();
  }
  WindowRows shown = p.count <= p.whole ? WindowRows{0, rows}
                     : !measured        ? WindowRows{0, std::min(rows, p.initial)}
                     : sized            ? rows_around(*v, cells->sums, cells->margin)
                                        : rows_around(*v, rows, cells->margin);
  if (dropping && before.end <= rows) shown = {std::min(shown.first, before.first), std::max(shown.end, before.end)};
  cells->shown = shown;
  cells->rows = rows;
  cells->narrow = false;

  const auto reveal = p.reveal ? std::optional(std::pair(*p.reveal, p.reveal_turn)) : std::nullopt;
  if (reveal != cells->last_reveal) {
    cells->last_reveal = reveal;
    cells->pending_reveal = p.reveal && *p.reveal < p.count ? p.reveal : std::nullopt;
    cells->reveal_at = p.reveal_at && std::isfinite(*p.reveal_at) ? std::optional(std::clamp(*p.reveal_at, 0.0, 1.0))
                                                                   : std::nullopt;
    if (cells->pending_reveal && measured && p.count > p.whole) {
      const std::size_t row = *cells->pending_reveal / columns;
      if (row < shown.first || row >= shown.end) {
        // A jump: the window moves to where the page will scroll in this
        // render, rather than after the page has scrolled into padding,
        // painted it empty and reported. It holds no margin; the page's
        // reports after the patch fill it, a step a frame.
        cells->latest = jump_view(*cells, *v, row, cells->reveal_at);
        shown = sized ? rows_around(*v, cells->sums, kJumpMargin) : rows_around(*v, rows, kJumpMargin);
        cells->shown = shown;
        cells->narrow = true;
        cells->jump_unseen = true;
        cells->margin = kJumpMargin;
        // A second jump before the page measured the first lets the rows of
        // the first go with this patch.
        cells->leaving.reset();
        if (before.first < before.end && (before.end <= shown.first || before.first >= shown.end))
          cells->leaving = before;
      }
    }
    if (!cells->narrow) revealed.set(revealed.peek() + 1);
  }

  El focused;
  std::optional<WindowRows> held = held_rows(*cells, p, shown, columns, rows, focused);
  cells->holding = held.has_value();
  if (held || (cells->leaving && cells->leaving->end > rows)) cells->leaving.reset();
  else if (cells->leaving) held = cells->leaving;
  if (held && held->end >= shown.first && held->first <= shown.end) {
    // Next to the window: one run of rows, with no spacer between.
    shown = {std::min(shown.first, held->first), std::max(shown.end, held->end)};
    held.reset();
    cells->holding = false;
  }

  std::vector<El> items;
  cells->rendered.clear();
  cells->reveal_child.reset();
  const auto add = [&](WindowRows r) {
    const std::size_t end = std::min(p.count, r.end * columns);
    for (std::size_t i = r.first * columns; i < end; ++i) {
      if (i == cells->pending_reveal) cells->reveal_child = items.size();
      El e = cells->focus && i == cells->focus->index && focused.data() ? std::move(focused) : p.item(i);
      if (const ElData* d = e.data(); d && d->key) cells->rendered.emplace(*d->key, i);
      items.push_back(std::move(e));
    }
  };
  const double unit = measured ? v->row_height : 0;
  // The spacer stands for the rows between the held ones and the window, by
  // their sizes where they differ, less the gap the layout puts after it.
  const auto spacer = [&](std::size_t from, std::size_t to, const char* side) {
    const double height = std::max(0.0, cells->place(to, unit) - cells->place(from, unit) - (v ? v->gap : 0));
    El out = el("div").attr("data-window-held", side);
    // Where the program placed the row after it: the page tells the band
    // from there.
    if (std::string_view(side) == "before") out.attr("data-window-at", fmt::format("{:.0f}", cells->place(to, unit)));
    return out
        .attr("aria-hidden", "true")
        .style(fmt::format("grid-column: 1 / -1; height: {:.0f}px;", height));
  };
  const auto add_window = [&] {
    const std::size_t before = items.size();
    add(shown);
    cells->window_items = items.size() - before;
    cells->window_size = sized ? cells->sums[shown.end] - cells->sums[shown.first] : 0;
  };
  std::size_t top_row = shown.first, end_row = shown.end;
  if (held && held->end <= shown.first) {
    add(*held);
    items.push_back(spacer(held->end, shown.first, "before"));
    add_window();
    top_row = held->first;
  } else if (held) {
    add_window();
    items.push_back(spacer(shown.end, held->first, "after"));
    add(*held);
    end_row = held->end;
  } else {
    items.reserve(std::min(p.count, shown.end * columns) - std::min(p.count, shown.first * columns));
    add_window();
  }
  // The focused item still here (by key, perhaps at a new index after the
  // list changed) is followed; one that is gone lets go.
  if (cells->focus) {
    const auto at = cells->rendered.find(cells->focus->key);
    if (at != cells->rendered.end()) cells->focus->index = at->second;
    else cells->focus.reset();
  }
  if (cells->narrow) send_reveal(*cells, v);
  if (guess) remeasure.set(remeasure.peek() + 1);
  return shell_of(p.container, cells->place(top_row, unit), cells->place(rows, unit) - cells->place(end_row, unit))
      .ref(box)
      .children_list(std::move(items));
}

// Rows in view, [first, end), for `view` over a list of `rows`.
WindowRows rows_in_view(const WindowView& view, std::size_t rows) {
  const double h = view.row_height;
  const auto at = [&](double px, bool up) {
    const double r = std::max(0.0, px) / h;
    const double whole = up ? std::ceil(r) : std::floor(r);
    return static_cast<std::size_t>(std::min(whole, static_cast<double>(rows)));
  };
  return {at(view.top, false), at(view.bottom, true)};
}

std::size_t screen_rows(const WindowView& view) {
  return std::max<std::size_t>(
      1, static_cast<std::size_t>(std::ceil((view.bottom - view.top) / view.row_height)));
}

WindowRows rows_around(const WindowView& view, std::size_t rows, double margin) {
  if (view.row_height <= 0) return {0, rows};
  const WindowRows in = rows_in_view(view, rows);
  const auto extra = static_cast<std::size_t>(std::ceil(static_cast<double>(screen_rows(view)) * margin));
  WindowRows out{in.first > extra ? in.first - extra : 0, std::min(rows, in.end + extra)};
  out.first = std::min(out.first, out.end);
  return out;
}

}  // namespace

bool window_covers(const WindowRows& shown, const WindowView& view, std::size_t rows) {
  if (view.row_height <= 0) return false;
  const WindowRows in = rows_in_view(view, rows);
  const std::size_t half = (screen_rows(view) + 1) / 2;
  const std::size_t need_first = in.first > half ? in.first - half : 0;
  const std::size_t need_end = std::min(rows, in.end + half);
  return shown.first <= need_first && shown.end >= need_end;
}

namespace {

// The rows whose band meets [top, bottom) in pixels, by where they start.
WindowRows rows_meeting(double top, double bottom, const std::vector<double>& sums, double unit) {
  const std::size_t rows = sums.size() - 1;
  // Rows 1.. that start at or above `top`: the row holding it is their count.
  const auto starts_by = [&](double px) {
    return static_cast<std::size_t>(
        std::upper_bound(sums.begin() + 1, sums.end(), px / unit) - (sums.begin() + 1));
  };
  const std::size_t first = std::min(rows, starts_by(top));
  const std::size_t end = static_cast<std::size_t>(
      std::lower_bound(sums.begin(), sums.end() - 1, bottom / unit) - sums.begin());
  return {std::min(first, end), end};
}

WindowRows rows_around(const WindowView& view, const std::vector<double>& sums, double margin) {
  if (view.row_height <= 0 || sums.size() < 2) return {0, sums.empty() ? 0 : sums.size() - 1};
  const double extra = (view.bottom - view.top) * margin;
  return rows_meeting(view.top - extra, view.bottom + extra, sums, view.row_height);
}

}  // namespace

bool window_covers(const WindowRows& shown, const WindowView& view, const std::vector<double>& sums) {
  if (view.row_height <= 0 || sums.size() < 2) return false;
  const double half = (view.bottom - view.top) / 2;
  const WindowRows need = rows_meeting(view.top - half, view.bottom + half, sums, view.row_height);
  return shown.first <= need.first && shown.end >= need.end;
}

std::optional<std::size_t> auto_fill_columns(double width, double gap, double track) {
  if (!(track > 0) || !(width > 0) || !(gap >= 0) || !std::isfinite(width + gap + track)) return std::nullopt;
  const double columns = std::floor((width + gap) / (track + gap));
  return static_cast<std::size_t>(std::clamp(columns, 1.0, 9'999.0));
}

El window_list(WindowProps props, const char* name) {
  return component(WindowList, std::move(props), name);
}

El window_list(El container, std::size_t count, std::function<El(std::size_t)> item) {
  return window_list(WindowProps{std::move(container), count, std::move(item), std::nullopt});
}

}  // namespace tv::rx
