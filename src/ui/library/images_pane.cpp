/*
 * Renders the library's Images pane: toolbar, selection bar, dialogs, image groups and a footer
 * with the count. On a render, ImagesPane takes the kept listing, gets its index, applies the
 * filter and sort held in the root's cells, and hands the resulting positions to the card grid.
 * The controls do not change the pane directly: their callbacks set cells or call the image
 * actions, and the cells read here bring the next render. The callbacks hold a raw pointer to the
 * RootCells, which therefore has to outlive them.
 */
#include "ui/library/images_pane.h"

#include <cmath>
#include <memory>
#include <utility>
#include <vector>

#include "app/backend/online.h"
#include "base/encoding.h"
#include "reactive/reactive.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/image_actions.h"
#include "ui/library/image_card_grid.h"
#include "ui/library/image_index.h"
#include "ui/library/image_list.h"
#include "ui/library/image_listing.h"
#include "ui/library/toolbar_parts.h"
#include "ui/library/video_card_grid.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/dialogs.h"
#include "ui/widgets/dropdown_flat.h"
#include "ui/widgets/formatting.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

// Made once per root, so the dropdowns, the bar and the dialogs given them
// are skipped while nothing else of theirs changes.
struct PaneCallbacks {
  // Captures the pointer rather than any cell's value, so callbacks made once still act on the
  // current state when they run.
  explicit PaneCallbacks(const RootCells* cp)
      : filter(choice(
            [cp](std::string v) { change_collection_filter(image_collection_cells(*cp), v); })),
        sort(choice([cp](std::string v) { cp->images_sort.set(parse_enum<ImageSort>(v)); })),
        grouping(choice([cp](std::string v) {
          // Receives the option values that toolbar() lists for this dropdown, "Flat" or
          // "ByCollection".
          cp->images_grouping.set(parse_library_grouping_for_library(v));
        })),
        add_selection(choice([cp](std::string v) { add_image_selection_to_collection(*cp, v); })),
        create_collection(choice([cp](std::string name) {
          create_collection_from_prompt(image_collection_cells(*cp), name);
        })),
        cancel_prompt(action([cp] { cp->images_new_collection_open.set(std::nullopt); })),
        clear_selection(action([cp] { clear_image_selection(*cp); })),
        request_delete(action([cp] { request_image_delete(*cp); })),
        cancel_delete(action([cp] { cancel_image_delete(*cp); })),
        confirm_delete(action([cp] { delete_pending_images(*cp); })) {}
  rx::Callback<void(std::string)> filter, sort, grouping, add_selection, create_collection;
  rx::Callback<void()> cancel_prompt, clear_selection, request_delete, cancel_delete,
      confirm_delete;
};

// Built on the first call for a root and kept in that root's state; later calls return the same
// object, so the callbacks passed as props stay the same from render to render.
const PaneCallbacks& callbacks(const RootCells& c) {
  auto& held = per_root_state<std::unique_ptr<PaneCallbacks>>(c);
  if (!held) held = std::make_unique<PaneCallbacks>(&c);
  return *held;
}

void open_import(const RootCells& c) {
  c.import_dialog_open.set(true);
}

// Stands in for the whole pane when the library holds no images. A filter that matches nothing
// does not lead here; that case keeps the toolbar, so the filter can be changed back.
El empty_images(const RootCells& c) {
  return el("div")
      .cls("scenes-pane")
      .children(
          el("div")
              .cls("library-empty")
              .children(
                  el("p").cls("library-empty-title").text("No images yet."),
                  el("p")
                      .cls("library-empty-sub")
                      .text("Import to add some \u2014 or paste an image into the post composer."),
                  el("button")
                      .cls("primary library-empty-cta")
                      .text("Import images")
                      .on("click", [cp = &c](rx::Event&) { open_import(*cp); })));
}

// A plain function, not a component, so the cells it reads subscribe ImagesPane: a new sort,
// grouping, collection filter or zoom renders the pane. The query goes to SearchField as a signal,
// and ImagesPane reads it for itself.
El toolbar(const RootCells& c) {
  const PaneCallbacks& cb = callbacks(c);
  std::vector<DropdownOption> filter_opts = collection_filter_options(c.image_collections.read());
  std::vector<DropdownOption> sort_opts;
  // The option value is the enum's name, the same text that enum_name gives for the current choice
  // and that the sort callback parses back. The label is only what is displayed.
  for (const auto& v : variants(ImageSort{}))
    sort_opts.push_back({std::string(v.name), std::string(v.label)});
  return el("div")
      .cls("library-toolbar")
      .children(rx::component(SearchField,
                              SearchFieldProps{{}, "Search", c.images_query, c.images_search_scope},
                              "SearchField"),
                favorites_only_button(c.images_favorites_only),
                rx::component(DropdownFlat,
                              DropdownFlatProps{c.images_collection_filter.read().value_or("all"),
                                                std::move(filter_opts), std::nullopt, std::nullopt,
                                                "Filter by collection", cb.filter},
                              "DropdownFlat"),
                el("div").cls("tb-spacer"),
                rx::component(DropdownFlat,
                              DropdownFlatProps{std::string(enum_name(c.images_sort.read())),
                                                std::move(sort_opts), std::nullopt, std::nullopt,
                                                std::nullopt, cb.sort},
                              "DropdownFlat"),
                rx::component(
                    DropdownFlat,
                    DropdownFlatProps{
                        c.images_grouping.read() == LibraryGrouping::ByCollection ? "ByCollection"
                                                                                  : "Flat",
                        {{"Flat", "View: Flat"}, {"ByCollection", "View: By collection"}},
                        std::nullopt,
                        std::nullopt,
                        "Group images by collection",
                        cb.grouping},
                    "DropdownFlat"),
                zoom_slider(c.images_zoom, "140", zoom_text(c.images_zoom.read())),
                import_button(c.import_dialog_open, "Import new images"));
}

// Compares by the address of the cells, which stays the same for a root, so a render of the pane
// alone gives the bar no reason to render; its own cell reads do that.
struct SelectionBarProps {
  const RootCells* cells = nullptr;
  bool operator==(const SelectionBarProps&) const = default;
};

// A component of its own: a change of the selection renders the bar and the
// cards, not the pane around them, whose render would also move the cards'
// window to the page's latest measure.
El SelectionBar(rx::Cx&, const SelectionBarProps& p) {
  const RootCells& c = *p.cells;
  // Reading the selection here subscribes the bar, which is why ImagesPane itself does not read
  // it.
  const auto count = c.image_selection.read().size();
  const PaneCallbacks& cb = callbacks(c);
  El slot;
  // Without a selection there is nothing to add, so the slot stays an empty element and the
  // collections are not read.
  if (count > 0) {
    // The current value is passed as empty because a pick here is an action on the selection, not
    // a setting that is kept.
    slot = rx::component(
        DropdownFlat,
        DropdownFlatProps{"", add_to_collection_options(c.image_collections.read()),
                          "Add to collection\u2026", std::nullopt,
                          "Add the current selection to a collection", cb.add_selection},
        "DropdownFlat");
  }
  return rx::component(BulkActionBar,
                       BulkActionBarProps{count, "image", "images", std::move(slot),
                                          cb.clear_selection, cb.request_delete},
                       "BulkActionBar");
}

El selection_bar(const RootCells& c) {
  return rx::component(SelectionBar, SelectionBarProps{&c}, "SelectionBar");
}

// Shown while the cell holds a value; cancelling resets it to nullopt, and the next render returns
// an empty element.
El collection_prompt(const RootCells& c) {
  if (!c.images_new_collection_open.read()) return {};
  const PaneCallbacks& cb = callbacks(c);
  return rx::component(
      PromptDialog,
      PromptDialogProps{"New collection", "Name (e.g. \u201cTravel\u201d)", "Create", "Cancel",
                        cb.cancel_prompt, cb.create_collection},
      "PromptDialog");
}

// Stands between the bar's delete button and the deletion: delete_pending_images is reached
// through this dialog's confirm callback. While nothing is pending it returns an empty element.
El delete_confirmation(const RootCells& c) {
  const auto& pending = c.images_pending_delete.read();
  if (!pending) return {};
  const PaneCallbacks& cb = callbacks(c);
  // The count picks the wording: 1 gives "Delete image?", 3 gives "Delete 3 images?".
  const std::size_t n = pending->size();
  std::string title = n == 1 ? "Delete image?" : fmt::format("Delete {} images?", n);
  std::string message =
      n == 1 ? "This removes the image from your library. This can't be undone."
             : fmt::format("This removes {} images from your library. This can't be undone.", n);
  return rx::component(ConfirmDialog,
                       ConfirmDialogProps{std::move(title), std::move(message), "Delete", "Cancel",
                                          true, cb.cancel_delete, cb.confirm_delete},
                       "ConfirmDialog");
}

// No ==: the pane renders whenever the root does, as the listing and the
// network state it shows are no cells. A change of its own cells renders the
// pane alone, not the sidebar and header around it.
struct ImagesPaneProps {
  // Has to be set before rendering, as ImagesPane dereferences it without a check.
  const RootCells* cells = nullptr;
};

El ImagesPane(rx::Cx&, const ImagesPaneProps& p) {
  const RootCells& c = *p.cells;
  // Asked for on each render; while the folder is unchanged this is the same object, which lets
  // image_index_of return the same index with its finished sorts.
  const ImageListing listing = list_images_kept();
  // Returns before any cell is read, so an empty pane is not subscribed to the filter, sort or
  // zoom.
  if (listing->empty()) return empty_images(c);

  ImageFilter filter;
  filter.query = c.images_query.read();
  filter.favorites_only = c.images_favorites_only.read();
  filter.collection = c.images_collection_filter.read();
  const Favorites& favorites = c.favorites.read();
  const auto& collections = c.image_collections.read();
  const std::shared_ptr<const ImageIndex> index = image_index_of(listing);
  // With no filter set this is the index's kept order itself, so it is shared and must not be
  // modified.
  const ImageOrder shown = shown_images(*index, filter, c.images_sort.read(), favorites, collections);

  ImageGridContext grid;
  grid.cells = &c;
  grid.zoom = grid_zoom(c.images_zoom.read());
  grid.visible = visible_image_paths_holder(c);
  grid.online = ONLINE.load();
  // The holder is obtained by root and gets the index and the order together, because the
  // positions in one are meaningless against another index. It describes the images that pass the
  // filter, not just those scrolled into view.
  grid.visible->index = index;
  grid.visible->order = shown;

  El groups = el("div").cls("scene-groups");
  std::size_t n = 0;  // collections may share a name
  // The counter makes the keys "group:0", "group:1" and so on, so they follow a group's place in
  // the list rather than its collection.
  for (const ImageIndexGroup& g :
       image_index_groups(*index, shown, c.images_grouping.read(), collections))
    groups.child(image_group(g, index, grid).key("group:" + std::to_string(n++)));

  // The footer counts shown images, not cards: with 3 images shown and one of them in two
  // collections, the groups hold 4 entries and the footer still says 3.
  return el("div")
      .cls("scenes-pane images-pane")
      .children(
          toolbar(c), selection_bar(c), collection_prompt(c), delete_confirmation(c),
          std::move(groups),
          rx::component(ChromeFooter,
                        ChromeFooterProps{count_label(shown->size(), "Image", "Images"), false},
                        "ChromeFooter"));
}

}  // namespace

// Wrapping the pane in a component makes its cell reads subscribe the pane rather than the caller.
// Only the address of `c` is stored, so it must stay valid while the pane is mounted.
El images_pane(const RootCells& c) {
  return rx::component(ImagesPane, ImagesPaneProps{&c}, "ImagesPane");
}

}  // namespace tv
