#include "ui/library/clip_card.h"

#include <algorithm>
#include <utility>

#include "reactive/reactive.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

void toggle_clip(const RootCells& c, const std::string& uuid) {
  auto selection = c.clip_selection.peek();
  if (!selection.erase(uuid)) selection.insert(uuid);
  c.clip_selection.set(std::move(selection));
  c.clip_selection_anchor.set(uuid);
}

void clip_range(const RootCells& c, const std::string& uuid, const std::vector<std::string>& shown) {
  auto selection = c.clip_selection.peek();
  const auto& anchor = c.clip_selection_anchor.peek();
  auto at = [&](const std::string& u) { return std::find(shown.begin(), shown.end(), u); };
  auto from = anchor ? at(*anchor) : shown.end();
  auto to = at(uuid);
  if (from != shown.end() && to != shown.end()) {
    if (to < from) std::swap(from, to);
    selection.insert(from, to + 1);
  } else {
    selection.insert(uuid);
    c.clip_selection_anchor.set(uuid);
  }
  c.clip_selection.set(std::move(selection));
}

}  // namespace

El ClipCard(rx::Cx&, const ClipCardProps& p) {
  const RootCells& c = *p.cells;
  const RootCells* cp = p.cells;
  const Clip clip = p.clip;
  const bool selected = c.clip_selection.read().contains(clip.uuid);
  const bool favorite = c.favorites.read().clips.contains(clip.uuid);
  const auto shown = p.shown_uuids;
  const double secs = static_cast<double>(clip.end_ms - clip.start_ms) / 1000.0;
  return el("div")
      .cls(selected ? "scene-card clip-card selected" : "scene-card clip-card")
      .on("click",
          [cp, clip, shown](rx::Event& e) {
            if (e.shift) return clip_range(*cp, clip.uuid, *shown);
            if (!cp->clip_selection.peek().empty()) return toggle_clip(*cp, clip.uuid);
            if (auto video = video_path_for_uuid(clip.video_uuid))
              cp->open_clip.set(OpenClip{*video, clip});
          })
      .children(
          el("input").cls("card-checkbox").attr("type", "checkbox").checked(selected).on(
              "click",
              [cp, uuid = clip.uuid, shown](rx::Event& e) {
                e.stop_propagation();
                if (e.shift) return clip_range(*cp, uuid, *shown);
                toggle_clip(*cp, uuid);
              }),
          el("button")
              .cls(favorite ? "card-star fav" : "card-star")
              .attr("title", "Toggle favorite")
              .text(favorite ? "\u2605" : "\u2606")
              .on("click",
                  [cp, uuid = clip.uuid](rx::Event& e) {
                    e.stop_propagation();
                    Favorites f = cp->favorites.peek();
                    if (!f.clips.erase(uuid)) f.clips.insert(uuid);
                    cp->favorites.set(f);
                    favorites_saver().submit(std::move(f));
                  }),
          el("div").cls("scene-meta").children(
              el("div").cls("scene-title").text(clip.title.value_or(clip.text)),
              el("div").cls("scene-range").text(format_duration(secs))),
          el("button").cls("clip-card-delete").attr("title", "Delete clip").text("\u00d7").on(
              "click", [cp, uuid = clip.uuid](rx::Event& e) {
                e.stop_propagation();
                cp->clip_pending_delete.set(uuid);
              }));
}

}  // namespace tv
