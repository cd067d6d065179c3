/*
 * Bridges the root's cells and the clip lists' rendering. A render collects its filter choices and
 * a grid context from the cells, then passes that context to each card it makes. The context
 * borrows the cells and the favourites by pointer, and shares one holder of visible clips per
 * root.
 */
#include "ui/library/clip_list_view.h"

#include "reactive/reactive.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/formatting.h"

namespace tv {

ClipListChoices clip_list_choices(const RootCells& c) {
  ClipListChoices ch;
  ch.query = c.clip_list_query.read();
  ch.search_text = c.clip_list_scope.read() == "title-transcript";
  ch.favorites_only = c.clip_list_favorites_only.read();
  ch.sort = c.clip_sort.read();
  // A plain atomic, not a cell, so loading it subscribes to nothing; a render follows the switch
  // by reading `clips_revision` as well.
  ch.exported_only = clip_exported_only.load();
  ch.shuffle_seed = c.clip_shuffle_seed.read();
  return ch;
}

ClipGridContext clip_grid_cells(const RootCells& c) {
  ClipGridContext grid;
  grid.cells = &c;
  grid.zoom = grid_zoom(c.clip_list_zoom.read());
  grid.visible = visible_clip_ids_holder(c);
  // Points into the favourites cell, so a context is meant for the render that made it.
  grid.favorites = &c.favorites.read();
  return grid;
}

ClipGridContext clip_grid_context(const RootCells& c, std::shared_ptr<const std::vector<ListedClip>> shown) {
  ClipGridContext grid = clip_grid_cells(c);
  // The holder is shared, so this replaces the shown list for everyone holding it. `pane_keys` is
  // left as it was.
  grid.visible->shown = std::move(shown);
  return grid;
}

rx::El clip_card(const ClipGridContext& grid, const ListedClip& l, const std::string& video_path,
                 std::shared_ptr<const std::vector<ListedClip>> list, std::size_t at) {
  const std::string& uuid = l.clip->uuid;
  return rx::component(ClipCard,
                       ClipCardProps{grid.cells, l.clip, video_path, l.has_exports,
                                     grid.favorites->clips.contains(uuid), grid.visible, l.cover_version,
                                     l.length_ms, std::move(list), at},
                       "ClipCard")
      .key(l.clip->video_uuid + "/" + uuid);
}

rx::El clip_count_footer(std::size_t shown) {
  return rx::component(ChromeFooter, ChromeFooterProps{count_label(shown, "Clip", "Clips"), false},
                       "ChromeFooter");
}

}  // namespace tv
