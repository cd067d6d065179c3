/*
 * Draws the column of buttons that switches between an open video's panes. One table supplies each
 * button's label, target view and icon shapes, and the icons are wrapped as shared SVG text on
 * first use. Rendering reads the current view to mark the matching button, and a click passes the
 * row's view to switch_video_pane().
 */
#include "ui/root/video_frame.h"

#include "ui/root/playback.h"
#include "ui/widgets/icons.h"

namespace tv {

using rx::El;
using rx::el;

// The order here is the order on screen. The shapes reach the page as raw inner HTML, so they must
// stay fixed markup and never carry outside text.
const std::array<ThreeColNavItem, 4> THREE_COL_NAV_ITEMS = {{
    {"Transcript", view::kTranscript,
     "<line x1=\"4\" y1=\"6\" x2=\"20\" y2=\"6\"/><line x1=\"4\" y1=\"10\" x2=\"14\" y2=\"10\"/>"
     "<line x1=\"4\" y1=\"14\" x2=\"18\" y2=\"14\"/><line x1=\"4\" y1=\"18\" x2=\"12\" y2=\"18\"/>"},
    {"Clips", view::kVideoClips,
     "<circle cx=\"6\" cy=\"6\" r=\"2.5\"/><circle cx=\"6\" cy=\"18\" r=\"2.5\"/>"
     "<line x1=\"20\" y1=\"4\" x2=\"8.1\" y2=\"15.9\"/><line x1=\"14.5\" y1=\"14.5\" x2=\"20\" y2=\"20\"/>"
     "<line x1=\"8.1\" y1=\"8.1\" x2=\"12\" y2=\"12\"/>"},
    {"Metadata", view::kMetadata,
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><line x1=\"12\" y1=\"11\" x2=\"12\" y2=\"16.5\"/>"
     "<circle cx=\"12\" cy=\"7.7\" r=\"0.9\" fill=\"currentColor\" stroke=\"none\"/>"},
    {"Translation", view::kTranslation,
     "<circle cx=\"12\" cy=\"12\" r=\"9\"/><line x1=\"3\" y1=\"12\" x2=\"21\" y2=\"12\"/>"
     "<path d=\"M12 3a13 13 0 0 1 0 18\"/><path d=\"M12 3a13 13 0 0 0 0 18\"/>"},
}};

namespace {

// The row is the index into THREE_COL_NAV_ITEMS and is not checked, so it must be below 4.
const rx::SharedText& nav_icon(std::size_t row) {
  // Built once: every render hands the same text to the page.
  static const std::array<rx::SharedText, 4> icons = [] {
    std::array<rx::SharedText, 4> out;
    for (std::size_t i = 0; i < out.size(); ++i) out[i] = icons::stroked(22, "1.6", THREE_COL_NAV_ITEMS[i].shapes);
    return out;
  }();
  return icons[row];
}

}  // namespace

El three_col_nav(const RootCells& c) {
  const AppView current = c.current_view.read();
  El items = el("div").cls("three-col-nav-items");
  for (std::size_t i = 0; i < THREE_COL_NAV_ITEMS.size(); ++i) {
    const ThreeColNavItem& row = THREE_COL_NAV_ITEMS[i];
    // The handler copies the cells and the row's view, since it runs after this render has
    // returned. When the current view matches no row, no button is marked active.
    items.child(el("button")
                    .cls(row.view == current ? "three-col-nav-item active" : "three-col-nav-item")
                    .on("click", [c, v = row.view](rx::Event&) { switch_video_pane(c, v); })
                    .children(el("div").cls("three-col-nav-icon").inner_html(nav_icon(i)),
                              el("div").cls("three-col-nav-label").text(std::string(row.label))));
  }
  return el("nav").cls("three-col-nav").children(std::move(items));
}

}  // namespace tv
