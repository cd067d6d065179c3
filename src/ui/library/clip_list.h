#pragma once
// The clip lists' rules apart from any rendering: which clips a list shows
// and in what order, the groups under their parent videos, the Shift range
// over the shown clips, the shuffle's seed and the card's two texts. Both
// clip lists (every ready clip, and the open video's) use them with one set
// of root cells.

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "app/collections.h"
#include "clips/clip_record.h"
#include "clips/export_format.h"
#include "clips/view_enums.h"
#include "reactive/signal.h"
#include "ui/library/clip_listing.h"
#include "ui/library/item_selection.h"

namespace tv {

// Show only clips that have exports; one switch for every clip list. It
// re-renders nothing by itself: whoever flips it also bumps `clips_revision`.
inline std::atomic<bool> clip_exported_only{false};

struct ClipListChoices {
  std::string query;
  bool search_text = false;  // the scope is "title-transcript"
  bool favorites_only = false;
  ClipSort sort = ClipSort::DateDesc;
  bool exported_only = false;
  std::uint64_t shuffle_seed = 0;
  bool operator==(const ClipListChoices&) const = default;
};

// The clips filtered by the query and favourites, sorted (stably), cut to the
// exported ones when asked and shuffled by the seed (the same seed over the
// same input always gives the same order).
std::vector<ListedClip> shown_clips(const std::vector<ListedClip>& clips,
                                    const ClipListChoices& choices, const Favorites& favorites);

// The same in steps, so that a new order over ten thousand clips judges
// none of them again, and a shuffle sorts nothing again: the places in
// `clips` of those the query, the favourites and the exported switch keep,
// in the listing's order (the choices' sort and seed are not read) ...
std::vector<std::uint32_t> kept_clips(const std::vector<ListedClip>& clips, const ClipListChoices& choices,
                                      const Favorites& favorites);
// ... those places' clips in `sort`'s order (stable), then `seeded_shuffle`.
std::vector<ListedClip> sorted_clips(const std::vector<ListedClip>& clips, const std::vector<std::uint32_t>& kept,
                                     ClipSort sort);

struct ClipGroup {
  std::string video_uuid;  // empty for the one flat group
  std::string label;       // empty: no header
  std::vector<ListedClip> clips;
};

// One group per parent video, in the order of each video's first clip, each
// keeping the list's order; labelled by the video's title, or its uuid when
// `titles` (video uuid -> title) has no entry for it.
std::vector<ClipGroup> clip_groups_by_video(const std::vector<ListedClip>& shown,
                                            const std::map<std::string, std::string>& titles);

// Shift-click: with the anchor and the clicked clip both shown, adds every
// clip between them (both included, either direction) and keeps the anchor;
// otherwise adds the clicked clip alone and anchors there. Never removes one.
// The range is kept as a run of `shown` (see ItemSelection), not as its keys.
void select_clip_range(const std::shared_ptr<const ShownKeys>& shown, const std::string& clicked,
                       const rx::Signal<std::optional<std::string>>& anchor,
                       const rx::Signal<ItemSelection>& selection);

// Shuffle's seed from the wall clock in milliseconds: nanoseconds since the
// epoch (wrapping), never 0 (1 before the epoch).
std::uint64_t shuffle_seed_at(std::int64_t unix_ms);

// A card's length: whole seconds, the fraction dropped ("1:00" for 60,500 ms),
// as the Trim step writes the same length.
std::string clip_length_text(std::int64_t length_ms);

// "/clip-covers/{video}/{clip}", each id percent-encoded.
std::string clip_cover_url(const Clip& clip);
// With the cover's version (ListedClip::cover_version) as "?v=N" when not 0:
// a new address when the cover appears or changes.
std::string clip_cover_url(const Clip& clip, std::int64_t cover_version);
// The format an export's file name tells ("export-9x16-<time>.mp4"), if any.
std::optional<ExportFormat> export_file_format(const std::filesystem::path& export_file);
// The cover of an export of the clip: its format's own picture (the export's
// first frame) when the render left one, else the clip's cover. The format
// comes from the export's file name ("export-9x16-<time>.mp4"); any other
// name gives the clip's cover.
std::string export_cover_url(const Clip& clip, const std::filesystem::path& export_file);

}  // namespace tv
