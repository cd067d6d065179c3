#include "ui/library/open_video_clips.h"

#include <memory>
#include <utility>

#include "base/log.h"
#include "clips/exports.h"
#include "reactive/reactive.h"
#include "ui/library/clip_card.h"
#include "ui/library/video_list.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/dropdown_flat.h"
#include "ui/widgets/formatting.h"
#include "ui/widgets/library_filters.h"
#include "ui/library/toolbar_parts.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// The clip list's toolbar until its own lands: search, favourites and order.
El clips_toolbar(const RootCells& c) {
  const RootCells* cp = &c;
  std::vector<DropdownOption> sort_opts;
  for (const auto& v : variants(ClipSort{})) sort_opts.push_back({std::string(v.name), std::string(v.label)});
  return el("div").cls("library-toolbar").children(
      library_search_field(c.clip_list_query, c.clip_list_scope), favorites_only_button(c.clip_list_favorites_only),
      el("div").cls("tb-spacer"),
      rx::component(DropdownFlat,
                    DropdownFlatProps{std::string(enum_name(c.clip_sort.read())), std::move(sort_opts),
                                      std::nullopt, std::nullopt, std::nullopt,
                                      rx::Callback<void(std::string)>::of(
                                          [cp](std::string v) { cp->clip_sort.set(parse_enum<ClipSort>(v)); })},
                    "DropdownFlat"));
}

void delete_clips_of(const RootCells& c, const std::string& video_uuid, const std::vector<std::string>& uuids) {
  for (const std::string& uuid : uuids)
    if (auto done = delete_clip(video_uuid, uuid); !done)
      base::diag("clips", "delete err for {}: {}", uuid, done.error().chain());
  c.clips_revision.set(c.clips_revision.peek() + 1);
}

El bulk_delete_dialog(const RootCells& c, const std::string& video_uuid, const std::vector<Clip>& shown) {
  if (!c.clip_bulk_delete_open.read()) return {};
  const RootCells* cp = &c;
  std::vector<std::string> doomed;
  for (const Clip& clip : shown)
    if (c.clip_selection.read().contains(clip.uuid)) doomed.push_back(clip.uuid);
  const std::string title =
      doomed.size() == 1 ? "Delete 1 clip?" : fmt::format("Delete {} clips?", doomed.size());
  auto close = [cp] { cp->clip_bulk_delete_open.set(false); };
  return rx::component(
      ConfirmDialog,
      ConfirmDialogProps{title, "This can't be undone.", "Delete", "Cancel", true, rx::Callback<void()>::of(close),
                         rx::Callback<void()>::of([cp, video_uuid, doomed, close] {
                           delete_clips_of(*cp, video_uuid, doomed);
                           cp->clip_selection.set({});
                           cp->clip_selection_anchor.set(std::nullopt);
                           close();
                         })},
      "ConfirmDialog");
}

El single_delete_dialog(const RootCells& c, const std::string& video_uuid) {
  const auto& pending = c.clip_pending_delete.read();
  if (!pending) return {};
  const RootCells* cp = &c;
  const std::string uuid = *pending;
  auto close = [cp] { cp->clip_pending_delete.set(std::nullopt); };
  return rx::component(
      ConfirmDialog,
      ConfirmDialogProps{"Delete clip?", "This can't be undone.", "Delete", "Cancel", true,
                         rx::Callback<void()>::of(close), rx::Callback<void()>::of([cp, video_uuid, uuid, close] {
                           delete_clips_of(*cp, video_uuid, {uuid});
                           close();
                         })},
      "ConfirmDialog");
}

El empty_body(std::size_t total) {
  if (total == 0)
    return el("p").cls("empty").children("No clips yet. Select transcript words and click ",
                                         el("strong").text("Create clip"), ".");
  return el("p").cls("empty").text("No clips match this filter.");
}

}  // namespace

ShownClips shown_video_clips(const std::string& video_uuid, const ClipListChoices& ch, const Favorites& favorites) {
  ShownClips out;
  std::vector<ClipEntry> entries;
  for (Clip& clip : list_clips(video_uuid)) {
    const std::uint64_t modified = clip.modified_at_unix;
    entries.push_back({std::move(clip), modified});
  }
  out.total = entries.size();
  filter_sort_clips(entries, ch.query, ch.search_text, ch.favorites_only, favorites, ch.sort);
  if (ch.exported_only)
    std::erase_if(entries, [](const ClipEntry& e) {
      auto file = read_exports_file(e.clip.video_uuid, e.clip.uuid);
      return !file || file->exports.empty();
    });
  seeded_shuffle(entries, ch.shuffle_seed);
  for (ClipEntry& e : entries) out.shown.push_back(std::move(e.clip));
  return out;
}

El open_video_clips_pane(const RootCells& c) {
  const auto& open = c.open_video.read();
  if (!open) return {};
  c.clips_revision.read();
  const std::string uuid = video_file_stem(open->path);
  if (uuid.empty())
    return el("div").cls("scenes-pane").children(el("p").cls("err").text("Couldn't resolve this video's UUID."));
  ClipListChoices ch;
  ch.query = c.clip_list_query.read();
  ch.search_text = c.clip_list_scope.read() == "title-transcript";
  ch.favorites_only = c.clip_list_favorites_only.read();
  ch.sort = c.clip_sort.read();
  ch.exported_only = clip_exported_only.load();
  ch.shuffle_seed = c.clip_shuffle_seed.read();
  const ShownClips clips = shown_video_clips(uuid, ch, c.favorites.read());

  auto shown_uuids = std::make_shared<std::vector<std::string>>();
  for (const Clip& clip : clips.shown) shown_uuids->push_back(clip.uuid);

  El body;
  if (clips.shown.empty()) {
    body = empty_body(clips.total);
  } else {
    std::vector<El> cards;
    for (const Clip& clip : clips.shown)
      cards.push_back(rx::component(ClipCard, ClipCardProps{clip, uuid, &c, shown_uuids}, "ClipCard").key(clip.uuid));
    body = el("div").cls("scene-groups").children(
        el("div")
            .cls("scene-grid")
            .style(fmt::format("--grid-card-min-w: {}px;", c.clip_list_zoom.read()))
            .children_list(std::move(cards)),
        rx::component(ChromeFooter, ChromeFooterProps{count_label(clips.shown.size(), "Clip", "Clips"), false},
                      "ChromeFooter"));
  }
  const RootCells* cp = &c;
  return el("div").cls("scenes-pane").children(
      clips_toolbar(c),
      rx::component(BulkActionBar,
                    BulkActionBarProps{c.clip_selection.read().size(), "clip", "clips", El(),
                                       rx::Callback<void()>::of([cp] { cp->clip_selection.set({}); }),
                                       rx::Callback<void()>::of([cp] { cp->clip_bulk_delete_open.set(true); })},
                    "BulkActionBar"),
      std::move(body), bulk_delete_dialog(c, uuid, clips.shown), single_delete_dialog(c, uuid));
}

}  // namespace tv
