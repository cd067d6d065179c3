/*
 * Builds the landing page from a clip listing and the favourites. Listing and resolving videos
 * happen in list_home_clips, apart from drawing, so home_pane only sorts and cuts the listing it
 * is handed. A card reports its clip through `on_open`, and open_home_clip then sets the cell that
 * opens the editor.
 */
#include "ui/root/home_pane.h"

#include <algorithm>

#include "reactive/reactive.h"
#include "ui/root/slots.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

void sort_by_last_use(std::vector<Clip>& clips) {
  std::stable_sort(clips.begin(), clips.end(), [](const Clip& a, const Clip& b) {
    return a.modified_at_unix > b.modified_at_unix;
  });
}

El clip_grid(const std::vector<Clip>& clips, const rx::Callback<void(Clip)>& on_open) {
  std::vector<El> cards;
  cards.reserve(clips.size());
  // Cards are keyed by clip uuid, so a card is told apart by its clip and not by its place, which
  // shifts with each use.
  for (const Clip& c : clips)
    cards.push_back(
        rx::component(HomeClipCard, HomeClipCardProps{c, on_open}, "HomeClipCard").key(c.uuid));
  return el("div").cls("home-clip-grid").children_list(std::move(cards));
}

El section(std::string_view heading, const std::vector<Clip>& clips,
           const rx::Callback<void(Clip)>& on_open) {
  // No clips means no heading either.
  if (clips.empty()) return {};
  return el("section").cls("home-section").children(el("h3").text(heading),
                                                    clip_grid(clips, on_open));
}

}  // namespace

HomeListing list_home_clips(const HomeData& data) {
  HomeListing kept;
  // The loop owns the returned vector, so each kept clip is moved out of it; resolve has read the
  // uuid by then.
  for (Clip& c : data.ready_clips())
    if (data.resolve(c.video_uuid)) kept.push_back(std::move(c));
  return kept;
}

HomeSections home_sections(const HomeListing& listing, const Favorites& favorites) {
  HomeSections out;
  for (const Clip& c : listing)
    if (favorites.clips.contains(c.uuid)) out.starred.push_back(c);
  sort_by_last_use(out.starred);
  // Starred clips stay in this list too, so one clip can appear in both sections.
  out.recent = listing;
  sort_by_last_use(out.recent);
  // Cut only after sorting, so five clips leave the three newest. The size test keeps resize from
  // padding a list of two with a blank clip.
  if (out.recent.size() > kHomeRecentClips) out.recent.resize(kHomeRecentClips);
  return out;
}

HomeSections home_sections(const std::vector<Clip>& ready, const Favorites& favorites,
                           const VideoResolver& resolve) {
  return home_sections(list_home_clips(HomeData{[&] { return ready; }, resolve}), favorites);
}

El home_pane(const RootCells& cells, const rx::Callback<void(Clip)>& on_open,
             const std::shared_ptr<const HomeListing>& listing) {
  const Favorites& favorites = cells.favorites.read();
  El greeting = el("h2").text("Welcome to Tessarvolde");
  if (!listing) return el("div").cls("home-pane").children(std::move(greeting));
  const HomeSections s = home_sections(*listing, favorites);
  El hint;
  if (s.recent.empty() && s.starred.empty())
    hint = el("p").cls("muted").children("Click ", el("strong").text("Videos"),
                                         " on the left to browse your library, or ",
                                         el("strong").text("Import"),
                                         " (top right) to add a new video.");
  return el("div").cls("home-pane").children(std::move(greeting), std::move(hint),
                                             section("Recent clips", s.recent, on_open),
                                             section("Starred clips", s.starred, on_open));
}

void open_home_clip(const RootCells& cells, const VideoResolver& resolve, Clip clip) {
  // Resolved again at the click, since the listing may be older than the file's removal.
  auto video = resolve(clip.video_uuid);
  if (!video) return;
  cells.open_clip.set(OpenClip{*video, std::move(clip)});
}

}  // namespace tv
