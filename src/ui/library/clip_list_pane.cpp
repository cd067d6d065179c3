#include "ui/library/clip_list_pane.h"

#include <cmath>
#include <map>
#include <memory>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/clock.h"
#include "base/encoding.h"
#include "reactive/reactive.h"
#include "reactive/window_list.h"
#include "ui/common/empty_note.h"
#include "ui/library/card_grid_zoom.h"
#include "ui/library/clip_card.h"
#include "ui/library/clip_delete.h"
#include "ui/library/clip_list.h"
#include "ui/library/clip_list_view.h"
#include "ui/library/library_listing.h"
#include "ui/library/toolbar_parts.h"
#include "ui/library/video_card_grid.h"
#include "ui/library/video_list.h"
#include "ui/root/layout.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;

namespace {

struct ToolbarCallbacks {
  explicit ToolbarCallbacks(const RootCells* cp)
      : status(rx::Callback<void(std::string)>::of([](std::string) {})),
        grouping(rx::Callback<void(std::string)>::of(
            [cp](std::string v) { cp->clip_grouping.set(parse_library_grouping_for_clips(v)); })),
        sort(rx::Callback<void(std::string)>::of([cp](std::string v) {
          cp->clip_sort.set(parse_enum<ClipSort>(v));
          cp->clip_shuffle_seed.set(0);  // choosing an order, even the current one, ends a shuffle
        })) {}
  rx::Callback<void(std::string)> status, grouping, sort;
};

const ToolbarCallbacks& toolbar_callbacks(const RootCells& c) {
  auto& held = per_root_state<std::unique_ptr<ToolbarCallbacks>>(c);
  if (!held) held = std::make_unique<ToolbarCallbacks>(&c);
  return *held;
}

El exported_button(const RootCells& c) {
  // The switch is process-wide, not a cell: reading the revision makes the
  // button follow it, and its click bumps the revision.
  c.clips_revision.read();
  const bool on = clip_exported_only.load();
  return el("button")
      .cls(on ? "tb-btn active" : "tb-btn")
      .attr("title", "Exported only")
      .on("click",
          [cp = &c](rx::Event&) {
            clip_exported_only.store(!clip_exported_only.load());
            cp->clips_revision.set(cp->clips_revision.peek() + 1);
          })
      .children(el("span").cls("tb-export-badge").text("E"));
}

std::vector<DropdownOption> sort_options() {
  std::vector<DropdownOption> out;
  for (const auto& v : variants(ClipSort{}))
    out.push_back({std::string(v.name), std::string(v.label)});
  return out;
}

// The Clips view's list item: a click on the card body also shows the clip's
// video as the open one (the checkbox, star and bin stop theirs).
El open_video_item(const RootCells& c, El card, const std::string& video_path) {
  auto on_click = [cp = &c, video_path](rx::Event&) {
    if (video_path.empty()) return;
    const std::filesystem::path path(video_path);
    const auto& open = cp->open_video.peek();
    if (open && open->path == path) return;
    cp->open_video.set(OpenVideo{path, video_page_url(path)});
  };
  return el("div").on("click", on_click).children(std::move(card));
}

}  // namespace

std::string shortest_zoom_text(double zoom) {
  if (!std::isfinite(zoom)) return "220";
  return fmt::format("{}", zoom);
}

El clip_list_toolbar(const RootCells& c) {
  const ToolbarCallbacks& cb = toolbar_callbacks(c);
  const RootCells* cp = &c;
  auto on_shuffle = [cp](rx::Event&) {
    cp->clip_shuffle_seed.set(shuffle_seed_at(base::clock().now_unix_ms()));
  };
  return el("div")
      .cls("library-toolbar")
      .children(
          library_search_field(c.clip_list_query, c.clip_list_scope),
          favorites_only_button(c.clip_list_favorites_only), exported_button(c),
          rx::component(DropdownFlat,
                        DropdownFlatProps{"all",
                                          {{"all", "Status: All"}},
                                          std::nullopt,
                                          std::nullopt,
                                          "Status filter \u2014 coming soon",
                                          cb.status,
                                          true},
                        "DropdownFlat"),
          rx::component(DropdownFlat,
                        DropdownFlatProps{
                            c.clip_grouping.read() == LibraryGrouping::ByVideo ? "ByVideo" : "Flat",
                            {{"Flat", "View: Flat"}, {"ByVideo", "View: By video"}},
                            std::nullopt,
                            std::nullopt,
                            "Group clips by parent video",
                            cb.grouping},
                        "DropdownFlat"),
          el("div").cls("tb-spacer"),
          rx::component(
              DropdownFlat,
              DropdownFlatProps{std::string(enum_name(c.clip_sort.read())), sort_options(),
                                std::nullopt, std::nullopt, std::nullopt, cb.sort},
              "DropdownFlat"),
          el("button")
              .cls("tb-btn")
              .attr("title", "Shuffle the current results")
              .text("Shuffle")
              .on("click", on_shuffle),
          zoom_slider(c.clip_list_zoom, "140", shortest_zoom_text(c.clip_list_zoom.read())));
}

namespace {

// What the cards are made from: the shown clips, their groups and each
// video's file. Filtering and ordering ten thousand clips is most of a
// render, and a star, a selection or a zoom step changes none of it; a new
// order or a shuffle filters nothing again.
struct PaneList {
  std::shared_ptr<const std::vector<ListedClip>> shown;
  // `shown` for the selection's runs, made once with the list.
  std::shared_ptr<const ShownClipKeys> keys;
  struct Group {
    std::string video_uuid, label;
    std::shared_ptr<const std::vector<ListedClip>> clips;
  };
  std::vector<Group> groups;
  std::shared_ptr<const std::unordered_map<std::string, std::string>> paths;
};

// What each step is made from. Listings come back as the same object while
// nothing changed on disk, and each step's result is a new object only when
// it was made again, so they compare by identity; the stars count only while
// they filter.
struct KeptInputs {
  ListedClips ready;
  ClipListChoices choices;  // without the order and the seed
  std::optional<Favorites> filtering_favorites;
  bool operator==(const KeptInputs&) const = default;
};
using KeptClips = std::shared_ptr<const std::vector<std::uint32_t>>;

struct SortInputs {
  ListedClips ready;
  KeptClips kept;
  ClipSort sort = ClipSort::DateDesc;
  bool operator==(const SortInputs&) const = default;
};

// Whether a uuid repeats is asked of the listing, once, whatever order or
// filter later shows it: the listing stays the same object while no clip
// changed on disk.
std::shared_ptr<const ShownClipKeys::ListingUuids> listing_uuids(const RootCells& c, const ListedClips& ready) {
  auto& held = per_root_state<std::shared_ptr<const ShownClipKeys::ListingUuids>>(c);
  if (!held || held->listing != ready)
    held = std::make_shared<const ShownClipKeys::ListingUuids>(ShownClipKeys::ListingUuids{ready, std::nullopt});
  return held;
}

struct ShuffleInputs {
  ListedClips sorted;
  std::uint64_t seed = 0;
  bool operator==(const ShuffleInputs&) const = default;
};

struct GroupInputs {
  LibraryListing library;
  ListedClips shown;
  LibraryGrouping grouping = LibraryGrouping::Flat;
  bool operator==(const GroupInputs&) const = default;
};

PaneList pane_list(const GroupInputs& in, std::shared_ptr<const ShownClipKeys::ListingUuids> uuids) {
  PaneList out;
  out.shown = in.shown;
  out.keys = std::make_shared<const ShownClipKeys>(out.shown, std::move(uuids));
  auto paths = std::make_shared<std::unordered_map<std::string, std::string>>();
  std::map<std::string, std::string> titles;
  for (const ListedVideo& v : *in.library) {
    paths->emplace(v.video->id, v.video->path.string());
    titles.emplace(v.video->id, v.video->title);
  }
  out.paths = std::move(paths);
  if (in.grouping == LibraryGrouping::ByVideo) {
    for (ClipGroup& g : clip_groups_by_video(*in.shown, titles))
      out.groups.push_back({std::move(g.video_uuid), std::move(g.label),
                            std::make_shared<const std::vector<ListedClip>>(std::move(g.clips))});
  } else {
    out.groups.push_back({"", "", out.shown});
  }
  return out;
}

struct ClipListPaneProps {
  const RootCells* cells = nullptr;
  bool operator==(const ClipListPaneProps&) const = default;
};

// A component of its own, so that a change inside the pane (a keystroke, a
// star, the selection) renders the pane alone and not the whole window.
El ClipListPane(rx::Cx& cx, const ClipListPaneProps& p) {
  const RootCells& c = *p.cells;
  // Files change under the pane (imports, syncs, other windows): it looks
  // again as often as the window's own clock ticks.
  c.half_second_tick.read();
  c.clips_revision.read();
  const LibraryListing library = list_library();
  KeptInputs filter;
  filter.ready = listed_ready_clips(*library);
  filter.choices = clip_list_choices(c);
  SortInputs order{filter.ready, nullptr, filter.choices.sort};
  ShuffleInputs shuffle{nullptr, filter.choices.shuffle_seed};
  filter.choices.sort = ClipSort::DateDesc;
  filter.choices.shuffle_seed = 0;
  const Favorites& favorites = c.favorites.read();
  if (filter.choices.favorites_only) filter.filtering_favorites = favorites;
  order.kept = cx.memo(filter, [&] {
    return std::make_shared<const std::vector<std::uint32_t>>(
        kept_clips(*filter.ready, filter.choices, filter.filtering_favorites ? *filter.filtering_favorites : Favorites{}));
  });
  shuffle.sorted = cx.memo(order, [&]() -> ListedClips {
    return std::make_shared<const std::vector<ListedClip>>(sorted_clips(*order.ready, *order.kept, order.sort));
  });
  const GroupInputs grouping{library, cx.memo(shuffle, [&]() -> ListedClips {
                               if (shuffle.seed == 0) return shuffle.sorted;
                               auto shuffled = std::make_shared<std::vector<ListedClip>>(*shuffle.sorted);
                               seeded_shuffle(*shuffled, shuffle.seed);
                               return shuffled;
                             }),
                             c.clip_grouping.read()};
  const ClipGridContext grid = clip_grid_cells(c);
  const PaneList& list = cx.memo(grouping, [&] { return pane_list(grouping, listing_uuids(c, filter.ready)); });
  // Cheap to point again, and the open video's list shares the holder.
  grid.visible->shown = list.shown;
  grid.visible->pane_keys = list.keys;
  const std::vector<ListedClip>& shown = *list.shown;

  El content;
  El footer;
  if (shown.empty()) {
    content = filter.ready->empty() ? empty_note("No clips yet. Open a video, select transcript words, and click ",
                                                 el("strong").text("Create clip"), ".")
                                    : empty_note("No clips match this filter.");
  } else {
    content = el("div").cls("scene-groups");
    // Until each grid knows where it stands, a screenful in all: many groups
    // start with a row or two each.
    const std::size_t first_cards = list.groups.size() > 1 ? 24 : 120;
    for (const PaneList::Group& g : list.groups) {
      auto item = [&c, grid, clips = g.clips, paths = list.paths](std::size_t i) {
        const ListedClip& l = (*clips)[i];
        auto it = paths->find(l.clip->video_uuid);
        const std::string path = it != paths->end() ? it->second : std::string();
        return open_video_item(c, clip_card(grid, l, path, clips, i), path)
            .key(l.clip->video_uuid + "/" + l.clip->uuid);
      };
      content.child(el("div")
                        .children(g.label.empty() ? El() : el("h3").cls("scene-section-header").text(g.label),
                                  zoomed_card_grid(grid.zoom, g.clips->size(), std::move(item), first_cards))
                        .key("group:" + g.video_uuid));
    }
    footer = clip_count_footer(shown.size());
  }
  return el("div")
      .cls("scenes-pane")
      .children(clip_list_toolbar(c), clip_list_bulk_bar(c), std::move(content), std::move(footer),
                clip_bulk_delete_dialog(c, shown), clip_delete_dialog(c));
}

}  // namespace

El clip_list_pane(const RootCells& c) {
  return rx::component(ClipListPane, ClipListPaneProps{&c}, "ClipListPane");
}

}  // namespace tv
