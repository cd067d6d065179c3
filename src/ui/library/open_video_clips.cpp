/*
 * Builds the pane for the open video in one pass. The file's stem gives the uuid, the uuid gives
 * the video's clips, and the shared filter cells narrow these to the ones shown. That narrowed
 * list feeds the card grid, the footer's count and the bulk delete dialog, so all three agree
 * within a render.
 */
#include "ui/library/open_video_clips.h"

#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/common/empty_note.h"
#include "ui/library/clip_delete.h"
#include "ui/library/clip_list_pane.h"
#include "ui/library/clip_list_view.h"
#include "ui/library/video_list.h"

namespace tv {

using rx::El;
using rx::el;

El open_video_clips_pane(const RootCells& c) {
  const auto& open = c.open_video.read();
  if (!open) return el("div").cls("scenes-pane").children(empty_note("Open a video to see its clips."));
  // The value is dropped: the read is there to make the pane depend on the revision, so that a
  // bump renders it again.
  c.clips_revision.read();
  const std::string uuid = video_file_stem(open->path);
  if (uuid.empty())
    return el("div").cls("scenes-pane").children(el("p").cls("err").text("Couldn't resolve this video's UUID."));
  const std::vector<ListedClip> all = listed_video_clips(uuid);
  // Both lists are kept because an empty `shown` has two meanings: no clips at all, or none that
  // pass the filter.
  const std::vector<ListedClip> shown = shown_clips(all, clip_list_choices(c), c.favorites.read());

  El content;
  El footer;
  if (shown.empty()) {
    content = all.empty() ? empty_note("No clips yet. Select transcript words and click ",
                                       el("strong").text("Create clip"), ".")
                          : empty_note("No clips match this filter.");
  } else {
    // The card callback captures by value and shares this list, so it stays usable after the
    // function's locals are gone.
    auto clips = std::make_shared<const std::vector<ListedClip>>(shown);
    const ClipGridContext grid = clip_grid_context(c, clips);
    auto item = [grid, clips, path = open->path.string()](std::size_t i) {
      return clip_card(grid, (*clips)[i], path, clips, i);
    };
    content = el("div").cls("scene-groups").children(zoomed_card_grid(grid.zoom, clips->size(), std::move(item)));
    footer = clip_count_footer(shown.size());
  }
  return el("div").cls("scenes-pane").children(clip_list_toolbar(c), clip_list_bulk_bar(c), std::move(content),
                                               std::move(footer), clip_bulk_delete_dialog(c, shown),
                                               clip_delete_dialog(c));
}

}  // namespace tv
