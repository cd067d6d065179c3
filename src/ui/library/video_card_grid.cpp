/*
 * Builds the cards of a video section and carries out their clicks. Each render compares a
 * section's rows with the selection, the favorites and the open video, and packs the result into
 * props, so a card whose props are equal can be skipped. Click handlers work on the root cells and
 * get the visible order through the shared holder. The selection changes themselves are made by
 * helpers that take the selection and its anchor as plain signals, whatever kind of path those
 * hold.
 */
#include "ui/library/video_card_grid.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <utility>

#include "base/log.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/library/card_controls.h"
#include "ui/library/import_progress.h"
#include "ui/library/video_actions.h"
#include "ui/root/layout.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Index of the first visible path equal to `p`, as paths.
std::optional<std::size_t> visible_index(const std::vector<std::string>& visible,
                                         const std::string& p) {
  // A linear scan with a path comparison per entry, so it is meant for single clicks, not for use
  // once per card.
  for (std::size_t i = 0; i < visible.size(); ++i)
    if (same_path(visible[i], p)) return i;
  return std::nullopt;
}

void toggle_and_anchor(const RootCells& cells, const std::string& path) {
  toggle_path_and_anchor(cells.video_selection, cells.video_selection_anchor, path);
}

// All that a card's output depends on has to be in these props and in the comparison below; a
// field left out of the comparison would let a card go on showing its old value. The video pointer
// must not be null, since the card dereferences it at once.
struct VideoCardProps {
  const RootCells* cells = nullptr;
  SharedVideo video;
  bool selected = false;
  bool favorite = false;
  bool online = true;
  std::vector<ImportStep> steps;
  std::shared_ptr<VisiblePaths> visible;
  // The listing hands an unchanged row on as the same object, and rows are
  // never changed in place, so the row compares by identity: a row read
  // again renders its card once (the page gets only what differs), and a
  // card kept with the props it was skipped with would otherwise compare
  // every field of its row on every later render.
  bool operator==(const VideoCardProps& o) const {
    return cells == o.cells && video == o.video && selected == o.selected && favorite == o.favorite &&
           online == o.online && steps == o.steps && visible == o.visible;
  }
};

// Draws one card from its props alone and reads no signal itself: selection, star and online state
// were settled by the section that built the props. The handlers own copies of the row pointer,
// path and stem, but hold the root cells by plain pointer, so the cells must outlive the card.
El VideoCard(rx::Cx&, const VideoCardProps& p) {
  const LibraryVideo& v = *p.video;
  const RootCells* cells = p.cells;
  const std::string path = v.path.string();
  const std::string stem = video_id(v);
  El thumb = el("div")
                 .cls("thumb-wrap")
                 .style("aspect-ratio: " + video_aspect_text(v.source_size) + ";")
                 .children(video_cover(v));
  if (!v.has_local_file) thumb.child(cloud_badge(p.online));
  El progress;
  if (!p.steps.empty()) {
    progress = el("div").cls("card-progress");
    for (const ImportStep& s : p.steps) progress.child(card_progress_row(s));
  }
  El card = el("div").cls(p.selected ? "scene-card selected" : "scene-card");
  if (!v.file_name.empty()) card.attr("title", v.file_name);
  // The list of visible paths is looked up through the holder when the click happens, not copied
  // at render time. A card that was skipped in later renders therefore still extends a range over
  // the current order, while the online flag stays the one the card was drawn with.
  return std::move(card)
      .on("click",
          [cells, row = p.video, online = p.online, visible = p.visible](rx::Event& e) {
            video_card_click(*cells, *row, e.shift, online, visible->paths);
          })
      .children(
          card_checkbox(p.selected,
                        [cells, path, visible = p.visible](bool shift) {
                          video_checkbox_click(*cells, path, shift, visible->paths);
                        }),
          card_star(p.favorite, "Toggle favorite", [cells, stem] { toggle_video_card_favorite(*cells, stem); }),
          std::move(thumb), std::move(progress),
          el("div").cls("scene-meta").children(
              el("div").cls("scene-title").text(v.title),
              el("div").cls("scene-range").text(v.duration_secs ? format_duration(*v.duration_secs) : "\u2014")));
}

}  // namespace

// A missing size or a zero side falls back to 16 / 9, so the style never gets a ratio with a zero
// in it.
std::string video_aspect_text(const std::optional<std::pair<std::uint32_t, std::uint32_t>>& size) {
  if (!size || size->first == 0 || size->second == 0) return "16 / 9";
  return fmt::format("{} / {}", size->first, size->second);
}

El video_cover(const LibraryVideo& v) {
  if (v.cover_url) return el("img").attr("src", *v.cover_url).attr("alt", v.title);
  return el("div").cls("thumb-empty").text("No cover");
}

// The same pointer comes back on each call for one root, which keeps the holder field of the card
// props equal from render to render.
std::shared_ptr<VisiblePaths> visible_paths_holder(const RootCells& cells) {
  auto& holder = per_root_state<std::shared_ptr<VisiblePaths>>(cells);
  if (!holder) holder = std::make_shared<VisiblePaths>();
  return holder;
}

// The item function owns the rows through a shared pointer and a copy of the grid context, but
// borrows the selection, favorites and open video by reference. It must therefore only be called
// while those values are still in place.
El video_section(const VideoSection& section, const VideoGridContext& grid) {
  const RootCells& cells = *grid.cells;
  const auto& selection = cells.video_selection.read();
  const Favorites& favorites = cells.favorites.read();
  const auto& open = cells.open_video.read();
  auto videos = std::make_shared<const std::vector<SharedVideo>>(section.videos);
  auto item = [&cells, &selection, &favorites, &open, grid, videos](std::size_t i) {
    const SharedVideo& shared = (*videos)[i];
    const LibraryVideo& v = *shared;
    // Every card of every render passes here: the path is looked at in place
    // (copied once, for the key) rather than copied per use.
    const std::string& path = v.path.native();
    const bool is_open = open && open->path == v.path;
    // The initializers follow the field order of the props. The star looks up the stored id first
    // and works the id out from the file name only when none is stored.
    VideoCardProps props{&cells,
                         shared,
                         path_selected(selection, path),
                         favorites.videos.contains(v.id.empty() ? video_id(v) : v.id),
                         grid.online,
                         video_import_steps(cells, v, is_open, grid.progress),
                         grid.visible};
    // The key is the path, not the index, so a card keeps its identity when sorting or filtering
    // moves it.
    return rx::component(VideoCard, std::move(props), "VideoCard").key(path);
  };
  return el("div").children(section.name.empty() ? El() : el("h3").cls("scene-section-header").text(section.name),
                            zoomed_card_grid(grid.zoom, videos->size(), std::move(item)));
}

// The order of the tests matters. Shift and a non-empty selection are handled before the offline
// check, so a cloud-only video can still be selected while offline; only opening it is refused.
void video_card_click(const RootCells& cells, const LibraryVideo& video, bool shift,
                      bool rendered_online, const std::vector<std::string>& visible_paths) {
  const std::string path = video.path.string();
  if (shift) return select_video_range(cells, path, visible_paths);
  if (!cells.video_selection.peek().empty()) return toggle_and_anchor(cells, path);
  if (!video.has_local_file && !rendered_online) return;
  // The video is set before the view, so the transcript view is never current while the cell still
  // holds the previous video.
  cells.open_video.set(OpenVideo{video.path, video_page_url(video.path)});
  cells.current_view.set(view::kTranscript);
}

void video_checkbox_click(const RootCells& cells, const std::string& path, bool shift,
                          const std::vector<std::string>& visible_paths) {
  if (shift) return select_video_range(cells, path, visible_paths);
  toggle_and_anchor(cells, path);
}

void select_video_range(const RootCells& cells, const std::string& path,
                        const std::vector<std::string>& visible_paths) {
  select_path_range(cells.video_selection, cells.video_selection_anchor, path, visible_paths);
}

El cloud_badge(bool online) {
  El badge = el("div")
                 .cls(online ? "cloud-badge" : "cloud-badge offline")
                 .attr("title", online ? "Stored in cloud \u2014 click to download"
                                       : "Stored in cloud \u2014 unavailable offline")
                 .text("\u2601");
  if (!online) badge.child(el("span").cls("cloud-badge-label").text("Offline"));
  return badge;
}

// The comparison is by path components and never touches the disk: "a//b" equals "a/b", but
// "a/./b" does not, and links are not resolved.
bool same_path(const std::string& a, const std::string& b) {
  return std::filesystem::path(a) == std::filesystem::path(b);
}

bool path_selected(const std::set<std::string>& selection, const std::string& path) {
  // The exact text first: comparing as paths builds two paths per entry.
  return !selection.empty() &&
         (selection.contains(path) ||
          std::any_of(selection.begin(), selection.end(), [&](const std::string& s) { return same_path(s, path); }));
}

// The set is copied, changed and set back whole. The anchor moves to the path even when the click
// deselected it, so the next Shift click starts from there.
void toggle_path_and_anchor(const rx::Signal<std::set<std::string>>& selection,
                            const rx::Signal<std::optional<std::string>>& anchor, const std::string& path) {
  auto chosen = selection.peek();
  if (!chosen.erase(path)) chosen.insert(path);
  selection.set(std::move(chosen));
  anchor.set(path);
}

// A range only adds paths; it never deselects any. With A, B, C, D visible and the anchor on C, a
// Shift click on A gives indices 2 and 0 and adds A, B and C.
void select_path_range(const rx::Signal<std::set<std::string>>& selection,
                       const rx::Signal<std::optional<std::string>>& anchor, const std::string& path,
                       const std::vector<std::string>& visible_paths) {
  auto chosen = selection.peek();
  const std::optional<std::string> from = anchor.peek();
  const auto i = from ? visible_index(visible_paths, *from) : std::nullopt;
  const auto j = visible_index(visible_paths, path);
  if (i && j) {
    for (std::size_t k = std::min(*i, *j); k <= std::max(*i, *j); ++k) chosen.insert(visible_paths[k]);
    selection.set(std::move(chosen));
    // The anchor stays put after a successful range, so further Shift clicks all measure from the
    // same card.
    return;
  }
  // Reached when there is no anchor, or when the anchor or the clicked path is not in the visible
  // list, for example after a filter hid the anchor.
  chosen.insert(path);
  selection.set(std::move(chosen));
  anchor.set(path);
}

}  // namespace tv
