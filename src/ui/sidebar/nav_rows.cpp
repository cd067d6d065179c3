/*
 * Builds the sidebar's rows from a static table and carries out their clicks. A row is looked up
 * by its view number, drawn as marked when that view is current, and given a click handler that
 * closes what is open before it switches the view. The Upcoming row is built the same way and then
 * gets a badge with its counts.
 */
#include <fmt/format.h>

#include "reactive/reactive.h"
#include "ui/sidebar/sidebar.h"
#include "ui/sidebar/sidebar_parts.h"
#include "ui/widgets/icons.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;
namespace v = sidebar_view;

// Each callback is optional and is skipped when empty; without clip_open no clip is taken to be
// open, so neither the release nor the clip's close runs. For a row whose closes_video is false,
// an open video is left alone.
void navigate(const SidebarInputs& in, std::uint8_t view, bool closes_video) {
  // The playback is released before the clip closes, the video closes next,
  // and the view is set last, also when it already holds this view.
  if (in.clip_open && in.clip_open()) {
    if (in.release_playback) in.release_playback();
    if (in.close_clip) in.close_clip();
  }
  // Called without asking whether a video is open, unlike the clip above.
  if (closes_video && in.close_video) in.close_video();
  in.current_view.set(view);
}

// The shapes are raw SVG markup that ends up in inner_html, so pass literals and no text from
// outside. One size and stroke width for all callers keeps the icons alike.
rx::SharedText sidebar_icon(const char* shapes) {
  return icons::stroked(18, "1.6", shapes);
}

namespace {

// The label and colour are bare pointers, not copies, so they must point to text that lives as
// long as the table, as string literals do.
struct NavRow {
  const char* label;
  std::uint8_t view;
  const char* color;
  rx::SharedText icon;
  bool closes_video;
};

// The table is built on the first call and lives until the program ends, so the returned reference
// stays valid and the icons are made once. Rows are found by their view value, so the order here
// matters only for the first entry, which is the fallback.
const NavRow& row(std::uint8_t view) {
  static const NavRow rows[] = {
      {"Today", v::kToday, "#f59e0b",
       sidebar_icon("<circle cx=\"12\" cy=\"12\" r=\"4\"/>"
                    "<line x1=\"12\" y1=\"2.5\" x2=\"12\" y2=\"5\"/>"
                    "<line x1=\"12\" y1=\"19\" x2=\"12\" y2=\"21.5\"/>"
                    "<line x1=\"2.5\" y1=\"12\" x2=\"5\" y2=\"12\"/>"
                    "<line x1=\"19\" y1=\"12\" x2=\"21.5\" y2=\"12\"/>"
                    "<line x1=\"5.2\" y1=\"5.2\" x2=\"6.9\" y2=\"6.9\"/>"
                    "<line x1=\"17.1\" y1=\"17.1\" x2=\"18.8\" y2=\"18.8\"/>"
                    "<line x1=\"5.2\" y1=\"18.8\" x2=\"6.9\" y2=\"17.1\"/>"
                    "<line x1=\"17.1\" y1=\"6.9\" x2=\"18.8\" y2=\"5.2\"/>"),
       false},
      {"Upcoming", v::kUpcoming, "#38bdf8",
       sidebar_icon("<circle cx=\"12\" cy=\"12\" r=\"9\"/><polyline points=\"12 7 12 12 15.5 14\"/>"), false},
      {"Analytics", v::kAnalytics, "#10b981",
       sidebar_icon("<line x1=\"6\" y1=\"20\" x2=\"6\" y2=\"13\"/><line x1=\"12\" y1=\"20\" x2=\"12\" "
                    "y2=\"9\"/><line x1=\"18\" y1=\"20\" x2=\"18\" y2=\"5\"/>"),
       false},
      {"Clips", v::kClips, "#fb923c",
       sidebar_icon("<circle cx=\"6\" cy=\"6\" r=\"2.5\"/><circle cx=\"6\" cy=\"18\" r=\"2.5\"/><line "
                    "x1=\"20\" y1=\"4\" x2=\"8.1\" y2=\"15.9\"/><line x1=\"14.5\" y1=\"14.5\" x2=\"20\" "
                    "y2=\"20\"/><line x1=\"8.1\" y1=\"8.1\" x2=\"12\" y2=\"12\"/>"),
       false},
      {"Music clips", v::kMusicClips, "#8b5cf6",
       sidebar_icon("<path d=\"M9 18V5l12-2v13\"/><circle cx=\"6\" cy=\"18\" r=\"3\"/><circle cx=\"18\" "
                    "cy=\"16\" r=\"3\"/>"),
       false},
      {"Trailers", v::kTrailers, "#ef4444",
       sidebar_icon("<rect x=\"3\" y=\"6\" width=\"18\" height=\"12\" rx=\"1.5\" ry=\"1.5\"/><line "
                    "x1=\"3\" y1=\"10\" x2=\"21\" y2=\"10\"/>"
                    "<line x1=\"7\" y1=\"6\" x2=\"5.5\" y2=\"10\"/>"
                    "<line x1=\"11\" y1=\"6\" x2=\"9.5\" y2=\"10\"/>"
                    "<line x1=\"15\" y1=\"6\" x2=\"13.5\" y2=\"10\"/>"
                    "<line x1=\"19\" y1=\"6\" x2=\"17.5\" y2=\"10\"/>"),
       false},
      {"Teasers", v::kTeasers, "#facc15",
       sidebar_icon("<path d=\"M12 3 13.6 8.4 19 10l-5.4 1.6L12 17l-1.6-5.4L5 10l5.4-1.6z\"/><path "
                    "d=\"M19 14l.7 1.8 1.8.7-1.8.7L19 19l-.7-1.8-1.8-.7 1.8-.7z\"/>"),
       false},
      {"Data viz", v::kDataViz, "#34d399",
       sidebar_icon("<polyline points=\"3 17 9 11 13 15 21 6\"/><polyline points=\"15 6 21 6 21 12\"/>"),
       false},
      {"Videos", v::kVideos, "#a855f7",
       sidebar_icon("<rect x=\"3\" y=\"6\" width=\"14\" height=\"12\" rx=\"2\" ry=\"2\"/><polygon "
                    "points=\"17 10 22 7 22 17 17 14\"/>"),
       true},
      {"Audio", v::kAudio, "#ec4899",
       sidebar_icon("<line x1=\"4\" y1=\"10\" x2=\"4\" y2=\"14\"/><line x1=\"8\" y1=\"7\" x2=\"8\" "
                    "y2=\"17\"/><line x1=\"12\" y1=\"4\" x2=\"12\" y2=\"20\"/><line x1=\"16\" y1=\"7\" "
                    "x2=\"16\" y2=\"17\"/><line x1=\"20\" y1=\"10\" x2=\"20\" y2=\"14\"/>"),
       true},
      {"Images", v::kImages, "#06b6d4",
       sidebar_icon("<rect x=\"3\" y=\"4\" width=\"18\" height=\"16\" rx=\"2\" ry=\"2\"/><circle "
                    "cx=\"8.5\" cy=\"9.5\" r=\"1.6\"/><polyline points=\"21 16 16 11 5 20\"/>"),
       true},
  };
  for (const NavRow& r : rows)
    if (r.view == view) return r;
  // A view without an entry gets Today's label, icon and colour, while nav_item still compares and
  // navigates with the number it was given. A new view that is to have a row therefore needs its
  // own entry above.
  return rows[0];
}

}  // namespace

// Reading the current view here subscribes the rendering component, so the mark moves when the
// view changes. The click handler copies the inputs and the flag, because it runs long after this
// call has returned.
El nav_item(const SidebarInputs& in, std::uint8_t view) {
  const NavRow& r = row(view);
  // The Posts page has no row of its own: it is the page Today's "New post"
  // opens, so Today stays marked while it shows.
  const std::uint8_t shown = in.current_view.read();
  const bool active = shown == view || (view == v::kToday && shown == v::kPosts);
  El item = el("div")
                .cls(active ? "sidebar-item active" : "sidebar-item")
                .style(fmt::format("--nav-icon-color: {};", r.color))
                .on("click", [in, view, closes = r.closes_video](Event&) { navigate(in, view, closes); })
                .children(el("span").cls("sidebar-item-icon").inner_html(r.icon),
                          el("span").cls("sidebar-item-label").text(r.label));
  return item;
}

// Failed posts take precedence over pending ones: with 2 failed and 5 pending the badge shows 2 in
// the failed style and the 5 is not shown. With both at zero, or with no counts callback, the row
// stays as nav_item made it.
El upcoming_item(const SidebarInputs& in) {
  const UpcomingCounts counts = in.upcoming_counts ? in.upcoming_counts() : UpcomingCounts{};
  El item = nav_item(in, v::kUpcoming);
  // A peek is enough, as nav_item has already read the same signal in this render.
  const bool active = in.current_view.peek() == v::kUpcoming;
  if (counts.failed > 0) {
    // The whole class string is written out again, active included, so it has to stay in step with
    // the one in nav_item.
    item.cls(active ? "sidebar-item imports-pill active" : "sidebar-item imports-pill");
    item.child(el("span").cls("sidebar-badge failed").text(std::to_string(counts.failed)));
  } else if (counts.pending > 0) {
    item.cls(active ? "sidebar-item imports-pill active" : "sidebar-item imports-pill");
    item.child(el("span").cls("sidebar-badge").text(std::to_string(counts.pending)));
  }
  return item;
}

El sidebar_section(const char* title) {
  return el("div").cls("sidebar-section").text(title);
}

}  // namespace tv
