/*
 * Builds the Videos pane's element tree from the root's cells. Each render gathers what the row
 * order depends on into a VisibleOrder and compares it with the one kept for the root; when they
 * differ, the listing is filtered, sorted and grouped again and the kept order is replaced. The
 * sections and the footer's count then come from the kept order, whether it was just made or
 * reused. The toolbar, selection bar and dialogs read their own cells and share one set of
 * callbacks per root.
 */
#include "ui/library/videos_pane.h"

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "app/backend/online.h"
#include "base/encoding.h"
#include "base/log.h"
#include "reactive/reactive.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/import_progress.h"
#include "ui/library/library_listing.h"
#include "ui/library/toolbar_parts.h"
#include "ui/library/video_actions.h"
#include "ui/library/video_card_grid.h"
#include "ui/library/video_list.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/dropdown_flat.h"
#include "ui/widgets/formatting.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// The pane's callbacks, made once per root: they hold nothing but the root's
// cells, so the same objects serve every render, and the dropdowns, the bar
// and the dialogs given them are skipped while nothing else of theirs changes.
struct PaneCallbacks {
  // The lambdas keep the raw pointer, not a copy of the cells, so the cells must stay at that
  // address for as long as one of these callbacks can still run.
  explicit PaneCallbacks(const RootCells* cp)
      : filter(choice([cp](std::string v) { change_video_collection_filter(*cp, v); })),
        sort(choice([cp](std::string v) { cp->videos_sort.set(parse_enum<VideoSort>(v)); })),
        grouping(choice([cp](std::string v) { cp->videos_grouping.set(parse_library_grouping_for_library(v)); })),
        add_selection(choice([cp](std::string v) { add_video_selection_to_collection(*cp, v); })),
        create_collection(choice([cp](std::string name) { create_video_collection(*cp, name); })),
        cancel_prompt(action([cp] { cancel_video_collection_prompt(*cp); })),
        clear_selection(action([cp] { clear_video_selection(*cp); })),
        request_delete(action([cp] { request_video_delete(*cp); })),
        cancel_delete(action([cp] { cancel_video_delete(*cp); })),
        confirm_delete(action([cp] { delete_pending_videos(*cp); })) {}
  rx::Callback<void(std::string)> filter, sort, grouping, add_selection, create_collection;
  rx::Callback<void()> cancel_prompt, clear_selection, request_delete, cancel_delete, confirm_delete;
};

// The first call for a root makes the callbacks from the address of its cells; later calls return
// the same objects. Building them afresh would hand the dropdowns and dialogs new callbacks on
// each render, and they would no longer be skipped.
const PaneCallbacks& callbacks(const RootCells& c) {
  auto& held = per_root_state<std::unique_ptr<PaneCallbacks>>(c);
  if (!held) held = std::make_unique<PaneCallbacks>(&c);
  return *held;
}

// Takes the place of the whole pane, toolbar included, so there is nothing to search or filter
// until a finished video can be listed.
El empty_library(const RootCells& c) {
  auto open_import = [c_ = &c](rx::Event&) { c_->import_dialog_open.set(true); };
  return el("div").cls("scenes-pane").children(el("div").cls("library-empty").children(
      el("p").cls("library-empty-title").text("Your library is empty."),
      el("p").cls("library-empty-sub").text("Import a video to get started."),
      el("button").cls("primary library-empty-cta").text("Import a video").on("click", open_import)));
}

El toolbar(const RootCells& c) {
  const auto& collections = c.video_collections.read();

  std::vector<DropdownOption> filter_opts = collection_filter_options(collections);
  // No filter is held as an empty optional but shown to the dropdown as the value "all".
  const auto& filter = c.videos_collection_filter.read();

  // The option values are the enum's own names: enum_name gives the selected one below and the
  // sort callback parses the picked one back, so the three must agree on the spelling.
  std::vector<DropdownOption> sort_opts;
  for (const auto& v : variants(VideoSort{}))
    sort_opts.push_back({std::string(v.name), std::string(v.label)});

  return el("div").cls("library-toolbar").children(
      library_search_field(c.videos_query, c.videos_search_scope), favorites_only_button(c.videos_favorites_only),
      rx::component(DropdownFlat,
                    DropdownFlatProps{filter.value_or("all"), std::move(filter_opts), std::nullopt,
                                      std::nullopt, "Filter by collection",
                                      callbacks(c).filter},
                    "DropdownFlat"),
      el("div").cls("tb-spacer"),
      rx::component(DropdownFlat,
                    DropdownFlatProps{std::string(enum_name(c.videos_sort.read())), std::move(sort_opts),
                                      std::nullopt, std::nullopt, std::nullopt,
                                      callbacks(c).sort},
                    "DropdownFlat"),
      rx::component(DropdownFlat,
                    DropdownFlatProps{c.videos_grouping.read() == LibraryGrouping::ByCollection ? "ByCollection"
                                                                                                : "Flat",
                                      {{"Flat", "View: Flat"}, {"ByCollection", "View: By collection"}},
                                      std::nullopt, std::nullopt, "Group videos by collection",
                                      callbacks(c).grouping},
                    "DropdownFlat"),
      zoom_slider(c.videos_zoom, "140", zoom_text(c.videos_zoom.read())),
      import_button(c.import_dialog_open, "Import new videos"));
}

El collection_prompt(const RootCells& c) {
  if (!c.videos_pending_collection.read()) return {};
  return rx::component(PromptDialog,
                       PromptDialogProps{"New collection", "Name (e.g. \u201cTravel\u201d)", "Create", "Cancel",
                                         callbacks(c).cancel_prompt, callbacks(c).create_collection},
                       "PromptDialog");
}

// The bar is handed the count even at zero, but the "Add to collection" dropdown is built only
// when something is selected; otherwise its slot stays an empty element.
El selection_bar(const RootCells& c) {
  const auto count = c.video_selection.read().size();
  El slot;
  if (count > 0) {
    slot = rx::component(DropdownFlat,
                         DropdownFlatProps{"", add_to_collection_options(c.video_collections.read()),
                                           "Add to collection\u2026", std::nullopt,
                                           "Add the current selection to a collection",
                                           callbacks(c).add_selection},
                         "DropdownFlat");
  }
  return rx::component(BulkActionBar,
                       BulkActionBarProps{count, "video", "videos", std::move(slot),
                                          callbacks(c).clear_selection, callbacks(c).request_delete},
                       "BulkActionBar");
}

// The filtered, sorted rows and what they were worked out from, kept per
// root: a render that changes none of it (a star, the selection, import
// progress) filters and sorts nothing again.
struct VisibleOrder {
  LibraryListing listing;  // the same object while no folder changed
  std::string query;
  std::string scope;
  bool favorites_only = false;
  std::set<std::string> favorites;  // read only with favorites_only
  std::optional<std::string> collection;
  std::vector<Collection> collections;  // read only with a collection filter
  VideoSort sort = VideoSort::DateDesc;
  LibraryGrouping grouping = LibraryGrouping::Flat;
  std::vector<Collection> grouped_by;  // read only in the collection view
  std::set<std::string> removing;  // videos whose removal runs, not shown
  // These two are results, not inputs, so same_inputs leaves them out; the freshly gathered order
  // has both empty when it is compared.
  std::vector<SharedVideo> sorted;
  std::vector<VideoSection> sections;

  // A new setting that affects which rows show, or their order, must be compared here as well, or
  // a change to it would go on showing the old rows.
  bool same_inputs(const VisibleOrder& o) const {
    return listing == o.listing && query == o.query && scope == o.scope && favorites_only == o.favorites_only &&
           favorites == o.favorites && collection == o.collection && collections == o.collections &&
           sort == o.sort && grouping == o.grouping && grouped_by == o.grouped_by && removing == o.removing;
  }
};

// Transcripts are not part of the listing: a search that reads them is
// worked out on every render (their texts are kept by stamp).
bool reusable(const VisibleOrder& inputs) {
  // With transcripts in scope, a query that yields no terms reads none of them, so its order can
  // be kept like that of a title search. Once there is a term, the answer is no even if all inputs
  // are equal, because a transcript may have changed without the listing changing.
  return inputs.scope != "title-transcript" || tokenize_query(inputs.query).empty();
}

}  // namespace

El video_delete_confirmation(const RootCells& c) {
  const auto& pending = c.videos_pending_delete.read();
  if (!pending) return {};
  VideoDeleteTexts t = video_delete_texts(pending->paths.size(), pending->clip_count);
  return rx::component(ConfirmDialog,
                       ConfirmDialogProps{std::move(t.title), std::move(t.message), "Delete", "Cancel", true,
                                          callbacks(c).cancel_delete, callbacks(c).confirm_delete},
                       "ConfirmDialog");
}

El videos_pane(const RootCells& c) {
  // The value is dropped on purpose: the read ties this render to the revision, and the listing is
  // fetched after it.
  c.library_revision.read();
  const LibraryListing listing = list_library();
  const auto& removing = videos_being_removed().read();
  // `native()`, not `string()`: asked twice per row per render, a copy of every path showed in profiles.
  auto shown = [&](const ListedVideo& v) { return v.finished && !removing.contains(v.video->path.native()); };
  // Asked before any filter is applied: a search that matches nothing still gets the toolbar,
  // where it can be undone, while a library whose videos are all unfinished or being removed
  // counts as empty.
  if (std::none_of(listing->begin(), listing->end(), shown)) return empty_library(c);

  VisibleOrder wanted;
  wanted.listing = listing;
  wanted.query = c.videos_query.read();
  wanted.scope = c.videos_search_scope.read();
  wanted.favorites_only = c.videos_favorites_only.read();
  wanted.collection = c.videos_collection_filter.read();
  wanted.sort = c.videos_sort.read();
  wanted.grouping = c.videos_grouping.read();
  wanted.removing = removing;
  const Favorites& favorites = c.favorites.read();
  const auto& collections = c.video_collections.read();
  // The next three lists are copied only when they matter and otherwise stay empty on both sides
  // of the comparison. With favorites_only off, starring a video leaves the inputs equal and the
  // order is reused.
  if (wanted.favorites_only) wanted.favorites = favorites.videos;
  if (wanted.collection) wanted.collections = collections;
  if (wanted.grouping == LibraryGrouping::ByCollection) wanted.grouped_by = collections;

  VisibleOrder& kept = per_root_state<VisibleOrder>(c);
  // The holder is shared with the grid and outlives the render. When the order is reused its paths
  // are left alone, since they still match the kept rows.
  std::shared_ptr<VisiblePaths> visible = visible_paths_holder(c);
  if (!kept.same_inputs(wanted) || !reusable(wanted)) {
    VideoFilter filter;
    filter.terms = tokenize_query(wanted.query);
    filter.search_transcripts = wanted.scope == "title-transcript";
    filter.favorites_only = wanted.favorites_only;
    filter.collection = wanted.collection;
    const TranscriptReader transcripts = cached_transcript_text;
    // Plain pointers into the listing, which the local handle keeps alive to the end of the
    // render; sorting moves these pointers and no rows.
    std::vector<const ListedVideo*> passing;
    for (const ListedVideo& v : *listing)
      if (shown(v) && video_matches_filter(*v.video, filter, favorites, collections, transcripts, &v.lowered_title))
        passing.push_back(&v);
    sort_videos(passing, wanted.sort, [](const ListedVideo* v) -> const VideoSortKey& { return v->sort_key; });
    wanted.sorted.reserve(passing.size());
    for (const ListedVideo* v : passing) wanted.sorted.push_back(v->video);
    // Grouped after sorting, because sections take their rows in the given order and do no sorting
    // of their own.
    wanted.sections = video_sections(wanted.sorted, wanted.grouping, collections);
    // The paths follow the sorted list and not the sections, so a video shown in two collections
    // appears here once.
    std::vector<std::string> paths;
    paths.reserve(wanted.sorted.size());
    for (const SharedVideo& v : wanted.sorted) paths.push_back(v->path.string());
    // Kept only once complete, so a render that throws leaves nothing half made.
    visible->paths = std::move(paths);
    // Nothing may use the gathered order after this move. An order that is not reusable is stored
    // too, as the code below reads its rows and sections from the kept one.
    kept = std::move(wanted);
  }
  // The footer counts these rows, not the cards: one video in two collections makes two cards in
  // the collection view but still counts as 1.
  const std::vector<SharedVideo>& sorted = kept.sorted;

  VideoGridContext grid;
  grid.cells = &c;
  grid.zoom = grid_zoom(c.videos_zoom.read());
  grid.visible = std::move(visible);
  grid.progress = pipeline_progress(c);
  grid.online = ONLINE.load();

  // Each section is keyed by its name, so it can be told apart from its neighbours when another
  // one appears or goes; the flat view's unnamed section gets the bare "section:".
  El groups = el("div").cls("scene-groups");
  for (const VideoSection& s : kept.sections)
    groups.child(video_section(s, grid).key("section:" + s.name));

  return el("div").cls("scenes-pane").children(
      toolbar(c), collection_prompt(c), selection_bar(c), video_delete_confirmation(c), std::move(groups),
      rx::component(ChromeFooter, ChromeFooterProps{count_label(sorted.size(), "Video", "Videos"), false},
                    "ChromeFooter"));
}

}  // namespace tv
