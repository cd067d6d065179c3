#pragma once
// A long list or grid of which only the rows in view, plus about a screen on
// each side, are in the page; the list's element keeps the whole list's
// height through its top and bottom padding, so the panel's scroll bar, its
// scroll position and the browser's own clamping behave as with every item
// present.
//
//   rx::window_list(el("div").cls("scene-grid").style(zoom), shown.size(),
//                   [=](std::size_t i) { return card(shown[i]).key(id(i)); })
//
// The page tells the list where it stands: the band of the scrolling panel it
// covers, the number of columns its layout gives (a CSS grid's tracks, so a
// grid of cards follows its own width and zoom) and the rows' mean height. It
// tells again when the panel scrolls or either of them changes size; the
// list renders again only when the rows in view leave what it rendered.
// Until the first report it renders the first `initial` items.
//
// Items are made by index when they enter the window, so state that selects,
// ranges or counts items lives with the data, never in the rendered cards.
// The list's element must have no padding of its own (the window sets it).
//
// Rows of different heights (paragraphs of text) give each item a relative
// `size`; the page's measure of the rendered rows turns it into pixels.
//
// The item holding the keyboard focus stays in the page when the window
// moves away from it, at its own place with a row on each side (a spacer
// stands for the rows between), so the focus is not lost and Tab goes on to
// its neighbours. Items are known by their keys for this.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "reactive/element.h"

namespace tv::rx {

struct WindowProps {
  // The list's own element, without children: tag, classes, style, key.
  El container;
  std::size_t count = 0;
  // The keyed element of item `i`; called only for items in the window.
  std::function<El(std::size_t)> item;
  // Brought into view when it differs from the last render's (a selected
  // card, the active word), wherever the window stands.
  std::optional<std::size_t> reveal;
  std::size_t initial = 120;
  // A list this short renders whole: its cost is a window's, and every item
  // stays in the page wherever it scrolls.
  std::size_t whole = 50;
  // The height of item `i` relative to the others' (its text's length, say),
  // for a list of one column whose rows differ; none when rows share a height.
  std::function<double(std::size_t)> size = {};
  // A new turn brings `reveal` into view again, even the same item.
  std::uint64_t reveal_turn = 0;
  // Where in the item the page will centre what it brings into view, as a
  // share of the item's height (a word inside a paragraph); none: the item.
  // A jump renders the rows around that point, so the view the page settles
  // on is covered without a margin built for every place it could be.
  std::optional<double> reveal_at = std::nullopt;
  // The least width of a column, for a grid laid out as
  // `repeat(auto-fill, minmax(track, 1fr))` (a zoom's card width); 0 when it
  // is not one. A new track gives the columns it makes, from the width and
  // gap the page last reported, in the same render: without it the page
  // lays out the old window, reports its new columns and the window is
  // patched a second time. The page's next report corrects a wrong guess.
  double track = 0;
};

// Where the page reports the list stands, in CSS pixels from the top of the
// list's first row.
struct WindowView {
  double top = 0, bottom = 0;  // the band of the list in view
  std::size_t columns = 1;
  double row_height = 0;       // a row with the gap below it; with sizes, a unit of size
  double gap = 0;              // the layout's own gap between rows
  double width = 0;            // the list's content width
  double column_gap = 0;       // the layout's own gap between columns
  bool operator==(const WindowView&) const = default;
};

// The rows rendered: [first, end).
struct WindowRows {
  std::size_t first = 0, end = 0;
  bool operator==(const WindowRows&) const = default;
};

// Whether `shown` still covers the rows in view with half a view's height
// to spare on each side (where the list has them), within the list's `rows`.
bool window_covers(const WindowRows& shown, const WindowView& view, std::size_t rows);
// The same for rows of different sizes: `sums[r]` is the size of the rows
// before row r (rows + 1 entries), `view.row_height` the pixels of a unit.
bool window_covers(const WindowRows& shown, const WindowView& view, const std::vector<double>& sums);

// The columns `repeat(auto-fill, minmax(track, 1fr))` makes in a content
// box `width` wide with `gap` between columns; none without a track or a
// width to lay it out in.
std::optional<std::size_t> auto_fill_columns(double width, double gap, double track);

El window_list(WindowProps props, const char* name = "WindowList");
// A list with nothing to bring into view.
El window_list(El container, std::size_t count, std::function<El(std::size_t)> item);

}  // namespace tv::rx
