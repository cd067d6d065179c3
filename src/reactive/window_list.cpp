#include "reactive/window_list.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "reactive/cx.h"
#include "reactive/eval.h"
#include "reactive/handle.h"
#include "reactive/ref.h"
#include "reactive/signal.h"

namespace tv::rx {

namespace {

using base::json::Json;

// The page side: reports [top, bottom, columns, row height, rendered items,
// the position of the item holding the focus or -1] whenever one of them
// changed (a scroll of the panel, a resize of the list, the panel or the
// panel's content, the focus moving), and scrolls the panel to a band of the
// list on request. With `anchored` (rows of different heights, placed by an
// estimate) a row in view stays where it was when the rows around it change,
// as the rows that leave or enter above it are seldom their estimate's height.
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
const focusAt = () => {
  let n = document.activeElement;
  while (n && n.parentElement !== grid) n = n.parentElement;
  return n ? Array.prototype.indexOf.call(grid.children, n) : -1;
};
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
  const n = grid.children.length;
  let rowHeight = 0;
  if (n) {
    const gap = parseFloat(cs.rowGap) || 0;
    const first = grid.firstElementChild.getBoundingClientRect();
    const end = grid.lastElementChild.getBoundingClientRect();
    rowHeight = (end.bottom - first.top + gap) / Math.ceil(n / columns);
  }
  const top = Math.max(viewTop(), 0);
  const bottom = Math.min(panel ? viewTop() + panel.clientHeight : innerHeight, innerHeight);
  const at = origin();
  const v = [top - at, bottom - at, columns, rowHeight, n, focusAt()];
  const key = v.map((x) => x.toFixed(1)).join();
  if (key === last) return;
  last = key;
  send(v);
};
// After a patch, before the frame: the row that was in view goes back to
// where it stood, unless the panel scrolled meanwhile.
const keepAnchor = () => {
  if (!anchor || !anchor.el.isConnected || panel.scrollTop !== anchor.scroll) return holdAnchor();
  const moved = anchor.el.getBoundingClientRect().top - anchor.top;
  if (Math.abs(moved) >= 1) panel.scrollTop += moved;
  holdAnchor();
};
const observer = new ResizeObserver(report);
const rows = new MutationObserver(keepAnchor);
const stop = () => {
  target.removeEventListener('scroll', report);
  grid.removeEventListener('focusin', report);
  grid.removeEventListener('focusout', report);
  observer.disconnect();
  rows.disconnect();
  grid = null;
};
target.addEventListener('scroll', report, {passive: true});
grid.addEventListener('focusin', report);
grid.addEventListener('focusout', report);
observer.observe(grid);
if (anchored && panel) rows.observe(grid, {childList: true});
if (panel) {
  observer.observe(panel);
  if (panel.firstElementChild) observer.observe(panel.firstElementChild);
}
report();
for (;;) {
  const m = await recv();
  if (!grid || !grid.isConnected) break;
  if (!m || !Array.isArray(m.reveal) || !panel) continue;
  const start = origin() + m.reveal[0] - viewTop() + panel.scrollTop;
  const size = m.reveal[1] - m.reveal[0];
  const from = panel.scrollTop, height = panel.clientHeight;
  if (start < from || size > height) panel.scrollTop = start;
  else if (start + size > from + height) panel.scrollTop = start + size - height;
  holdAnchor();
}
if (grid) stop();
)JS";

struct Report {
  WindowView view;
  std::optional<std::size_t> rendered;  // items in the page when it measured
  std::optional<std::size_t> focus;     // position among them of the focused one
};

std::optional<Report> report_of(const Json& m) {
  if (!m.is_array() || m.size() < 4 || m.size() > 6) return std::nullopt;
  for (const Json& n : m)
    if (!n.is_number() || !std::isfinite(n.get<double>())) return std::nullopt;
  Report r;
  WindowView& v = r.view;
  v.top = m[0].get<double>();
  v.bottom = m[1].get<double>();
  const double columns = m[2].get<double>();
  v.columns = columns >= 1 && columns < 10'000 ? static_cast<std::size_t>(columns) : 1;
  v.row_height = std::max(0.0, m[3].get<double>());
  if (v.bottom < v.top) return std::nullopt;
  const auto count = [&](std::size_t i) -> std::optional<std::size_t> {
    if (m.size() <= i) return std::nullopt;
    const double x = m[i].get<double>();
    if (x < 0 || x > 1e9) return std::nullopt;
    return static_cast<std::size_t>(x);
  };
  r.rendered = count(4);
  r.focus = count(5);
  return r;
}

// What the component shares with its task.
struct WindowCells {
  EvalHandle channel;
  WindowRows shown;
  std::size_t rows = 0;
  // With sizes: the size of the rows before each row (rows + 1 entries).
  std::vector<double> sums;
  std::vector<std::size_t> rendered;  // items in the order the page holds them
  double rendered_size = 0;
  std::optional<std::size_t> keep;     // the item holding the keyboard focus
  std::optional<std::pair<std::size_t, std::uint64_t>> last_reveal;
  std::optional<std::size_t> pending_reveal;  // an item to bring into view
  std::size_t columns = 1;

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
  cells.channel.send(Json{{"reveal", Json::array({cells.place(row, view->row_height),
                                                   cells.place(row + 1, view->row_height)})}});
}

// A report of rows of different sizes measures pixels per unit of size. The
// unit stays as it was while the new measure is within a fifth of it (the
// rows measured differ from the estimate, the estimate does not move them);
// a resize of the list gives a new one.
std::optional<double> unit_of(const Report& r, const WindowCells& cells,
                              const std::optional<WindowView>& now) {
  const double was = now ? now->row_height : 0;
  const bool current = !r.rendered || *r.rendered == cells.rendered.size();
  if (!current || cells.rendered_size <= 0 || r.view.row_height <= 0)
    return was > 0 ? std::optional(was) : std::nullopt;
  const double unit = r.view.row_height * static_cast<double>(cells.rendered.size()) / cells.rendered_size;
  if (was > 0 && std::abs(unit / was - 1) < 0.2) return was;
  return unit;
}

Task<void> follow(EvalHandle ch, Signal<std::optional<WindowView>> view,
                  std::shared_ptr<WindowCells> cells) {
  while (auto m = co_await ch.recv()) {
    const std::optional<Report> r = report_of(*m);
    if (!r) continue;
    WindowView v = r->view;
    const std::optional<WindowView>& now = view.peek();
    cells->keep = r->focus && *r->focus < cells->rendered.size()
                      ? std::optional(cells->rendered[*r->focus])
                      : std::nullopt;
    bool same_shape = now && now->columns == v.columns;
    if (cells->sized() && v.columns == 1) {
      const std::optional<double> unit = unit_of(*r, *cells, now);
      if (!unit) continue;
      v.row_height = *unit;
      same_shape = same_shape && now->row_height == v.row_height;
      if (!same_shape || !window_covers(cells->shown, v, cells->sums)) view.set(v);
    } else {
      same_shape = same_shape && std::abs(now->row_height - v.row_height) < 0.5;
      if (!same_shape || !window_covers(cells->shown, v, cells->rows)) view.set(v);
    }
    send_reveal(*cells, view.peek());
  }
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

El WindowList(Cx& cx, const WindowProps& p) {
  Signal<std::optional<WindowView>> view = cx.signal<std::optional<WindowView>>();
  std::shared_ptr<WindowCells> cells = cx.cell<WindowCells>();
  Ref box = cx.ref();
  Handle self = cx.handle();
  const bool anchored = static_cast<bool>(p.size);
  cx.effect([self, box, view, cells, anchored] {
    if (cells->channel.open() || !box) return;
    cells->channel = self.eval(fmt::format("let grid = __tv.node({});\nconst anchored = {};\n{}",
                                           box.id(), anchored, kWatch));
    self.spawn(follow(cells->channel, view, cells));
  });

  const std::optional<WindowView>& v = view.read();
  const bool measured = v && v->row_height > 0;
  const std::size_t columns = measured ? v->columns : 1;
  const std::size_t rows = (p.count + columns - 1) / columns;
  const bool sized = p.size && columns == 1;
  cells->sums.clear();
  if (sized) {
    cells->sums.reserve(rows + 1);
    cells->sums.push_back(0);
    for (std::size_t i = 0; i < rows; ++i) cells->sums.push_back(cells->sums.back() + std::max(0.0, p.size(i)));
  }
  const WindowRows shown = !measured ? WindowRows{0, std::min(rows, p.initial)}
                           : sized   ? window_rows(*v, cells->sums)
                                     : window_rows(*v, rows);
  cells->shown = shown;
  cells->rows = rows;
  cells->columns = columns;

  const auto reveal = p.reveal ? std::optional(std::pair(*p.reveal, p.reveal_turn)) : std::nullopt;
  if (reveal != cells->last_reveal) {
    cells->last_reveal = reveal;
    cells->pending_reveal = p.reveal && *p.reveal < p.count ? p.reveal : std::nullopt;
    send_reveal(*cells, v);
  }

  const double unit = measured ? v->row_height : 0;
  double before = cells->place(shown.first, unit);
  double after = cells->place(rows, unit) - cells->place(shown.end, unit);
  // The focused item's row stays, beside the window, standing in for its
  // share of the padding on that side.
  std::optional<std::size_t> kept_row;
  if (cells->keep && *cells->keep < p.count) {
    const std::size_t r = *cells->keep / columns;
    const double height = cells->place(r + 1, unit) - cells->place(r, unit);
    if (r < shown.first) before = std::max(0.0, before - height);
    if (r >= shown.end) after = std::max(0.0, after - height);
    if (r < shown.first || r >= shown.end) kept_row = r;
  }

  std::vector<El> items;
  std::vector<std::size_t>& order = cells->rendered;
  order.clear();
  const auto add_row = [&](std::size_t r) {
    for (std::size_t i = r * columns; i < std::min(p.count, (r + 1) * columns); ++i) order.push_back(i);
  };
  if (kept_row && *kept_row < shown.first) add_row(*kept_row);
  for (std::size_t r = shown.first; r < shown.end; ++r) add_row(r);
  if (kept_row && *kept_row >= shown.end) add_row(*kept_row);
  items.reserve(order.size());
  cells->rendered_size = 0;
  for (std::size_t i : order) {
    items.push_back(p.item(i));
    if (sized) cells->rendered_size += std::max(0.0, p.size(i));
  }
  return shell_of(p.container, before, after).ref(box).children_list(std::move(items));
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

}  // namespace

WindowRows window_rows(const WindowView& view, std::size_t rows) {
  if (view.row_height <= 0) return {0, rows};
  const WindowRows in = rows_in_view(view, rows);
  const std::size_t screen = screen_rows(view);
  WindowRows out{in.first > screen ? in.first - screen : 0, std::min(rows, in.end + screen)};
  out.first = std::min(out.first, out.end);
  return out;
}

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

}  // namespace

WindowRows window_rows(const WindowView& view, const std::vector<double>& sums) {
  if (view.row_height <= 0 || sums.size() < 2) return {0, sums.empty() ? 0 : sums.size() - 1};
  const double screen = view.bottom - view.top;
  return rows_meeting(view.top - screen, view.bottom + screen, sums, view.row_height);
}

bool window_covers(const WindowRows& shown, const WindowView& view, const std::vector<double>& sums) {
  if (view.row_height <= 0 || sums.size() < 2) return false;
  const double half = (view.bottom - view.top) / 2;
  const WindowRows need = rows_meeting(view.top - half, view.bottom + half, sums, view.row_height);
  return shown.first <= need.first && shown.end >= need.end;
}

El window_list(WindowProps props, const char* name) {
  return component(WindowList, std::move(props), name);
}

El window_list(El container, std::size_t count, std::function<El(std::size_t)> item) {
  return window_list(WindowProps{std::move(container), count, std::move(item), std::nullopt});
}

}  // namespace tv::rx
