/*
 * Draws a clip's card and turns its clicks into changes of the root's cells: the selection, the
 * favorites, the clip waiting for deletion or the open clip. Range clicks go through the shared
 * VisibleClipIds, which is asked for its keys at the click rather than at render, so a range
 * follows the list shown at that moment. The trash button only names a target; no file is removed
 * here.
 */
#include "ui/library/clip_card.h"

#include <string_view>
#include <unordered_set>
#include <utility>

#include "reactive/reactive.h"
#include "ui/home/home_clip_card.h"
#include "ui/library/clip_list.h"
#include "ui/library/video_card_grid.h"
#include "ui/widgets/icons.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// erase returns how many entries it removed: 1 means the clip was a favorite and is now off, 0
// means it was not and gets inserted. The cell changes at once, and the saver receives the same
// set.
void toggle_favorite(const RootCells& c, const std::string& uuid) {
  Favorites f = c.favorites.peek();
  if (!f.clips.erase(uuid)) f.clips.insert(uuid);
  c.favorites.set(f);
  favorites_saver().submit(std::move(f));
}

}  // namespace

std::vector<std::string> VisibleClipIds::ids() const {
  std::vector<std::string> out;
  if (!shown) return out;
  out.reserve(shown->size());
  for (const ListedClip& l : *shown) out.push_back(l.clip->uuid);
  return out;
}

// Keys fit only the list whose address they report as their id. The pane's keys win when they
// match; otherwise a set is made once and reused until `shown` points elsewhere. The cached keys
// own their list, so a new list cannot reuse its address and pass for the old one.
std::shared_ptr<const ShownKeys> VisibleClipIds::keys() const {
  if (!shown) return nullptr;
  if (pane_keys && pane_keys->id() == shown.get()) return pane_keys;
  if (!made_ || made_->id() != shown.get()) made_ = std::make_shared<ShownClipKeys>(shown);
  return made_;
}

// The answer is kept in the shared listing object, where an empty optional means "not asked yet",
// so other keys over the same listing reuse it. For uuids A, B, A the third insert fails and the
// scan stops with true. If the whole listing has no repeat, no filtered part of it has one;
// without a listing the base class answers.
bool ShownClipKeys::may_repeat() const {
  if (!listing_ || !listing_->listing) return ShownKeys::may_repeat();
  if (!listing_->repeat) {
    std::unordered_set<std::string_view> seen;
    seen.reserve(listing_->listing->size());
    bool repeat = false;
    for (const ListedClip& l : *listing_->listing)
      if (!seen.insert(l.clip->uuid).second) {
        repeat = true;
        break;
      }
    listing_->repeat = repeat;
  }
  return *listing_->repeat;
}

std::shared_ptr<VisibleClipIds> visible_clip_ids_holder(const RootCells& cells) {
  auto& holder = per_root_state<std::shared_ptr<VisibleClipIds>>(cells);
  if (!holder) holder = std::make_shared<VisibleClipIds>();
  return holder;
}

void open_clip_in_editor(const RootCells& c, const Clip& clip, const std::string& video_path) {
  PlayerRequests& player = player_requests();
  player.mark_open_click();
  touch_clip_in_background(clip.video_uuid, clip.uuid);
  player.set_desired_range(clip.start_ms, clip.end_ms);
  // No file found: nothing is built, rather than a player for an empty path.
  player.set_desired_video(video_path.empty() ? std::nullopt
                                              : std::optional<std::filesystem::path>(video_path));
  // Set last, after the player has its range and video, and also when the path is empty: the clip
  // opens even if its video was not found.
  c.open_clip.set(OpenClip{video_path, clip});
}

El ClipCard(rx::Cx&, const ClipCardProps& p) {
  const RootCells* cells = p.cells;
  const Clip& clip = *p.clip;
  const bool selected = cells->clip_selection.read().contains_at(p.list.get(), p.at, clip.uuid);
  auto on_card = [cells, shared = p.clip, path = p.video_path, visible = p.visible](rx::Event& e) {
    const RootCells& c = *cells;
    if (e.shift) return select_clip_range(visible->keys(), shared->uuid, c.clip_selection_anchor, c.clip_selection);
    // Looked up at the click, not at render: with two clips selected, a plain click on a third
    // changes the selection instead of opening the editor.
    if (!c.clip_selection.peek().empty())
      return toggle_selected(shared->uuid, c.clip_selection_anchor, c.clip_selection);
    open_clip_in_editor(c, *shared, path);
  };
  auto on_checkbox = [cells, uuid = clip.uuid, visible = p.visible](rx::Event& e) {
    // Without this the click would go on to on_card, which would find the selection no longer
    // empty and toggle the same clip a second time.
    e.stop_propagation();
    const RootCells& c = *cells;
    if (e.shift) return select_clip_range(visible->keys(), uuid, c.clip_selection_anchor, c.clip_selection);
    toggle_selected(uuid, c.clip_selection_anchor, c.clip_selection);
  };
  auto on_star = [cells, uuid = clip.uuid](rx::Event& e) {
    e.stop_propagation();
    toggle_favorite(*cells, uuid);
  };
  // Holds copies of the two ids, so the request stays valid whatever happens to the card before
  // the dialog is answered.
  auto on_trash = [cells, target = ClipDeleteTarget{clip.video_uuid, clip.uuid}](rx::Event& e) {
    e.stop_propagation();
    cells->clip_pending_delete.set(target);
  };
  El thumb = el("div").cls("thumb-wrap").style("aspect-ratio: 16 / 9;");
  thumb.child(el("img").attr("src", clip_cover_url(clip, p.cover_version)).attr("alt", "Clip cover"));
  if (p.has_exports) thumb.child(el("span").cls("card-export").attr("title", "Has exports").text("E"));
  thumb.child(el("input").cls("card-checkbox").attr("type", "checkbox").checked(selected).on("click", on_checkbox));
  thumb.child(el("button")
                  .cls(p.favorite ? "card-fav active" : "card-fav")
                  .attr("title", p.favorite ? "Unfavorite" : "Favorite")
                  .text(p.favorite ? "\u2605" : "\u2606")
                  .on("click", on_star));
  thumb.child(el("button")
                  .cls("card-trash")
                  .attr("title", "Delete clip")
                  .on("click", on_trash)
                  .children(el("span").cls("icon-trash").inner_html(icons::trash())));
  return el("div")
      .cls(selected ? "scene-card selected" : "scene-card")
      .on("click", on_card)
      .children(std::move(thumb),
                el("div").cls("scene-meta").children(
                    el("div").cls("scene-title clip-card-title").text(home_clip_label(clip)),
                    el("div").cls("scene-range").text(clip_length_text(p.length_ms))));
}

}  // namespace tv
