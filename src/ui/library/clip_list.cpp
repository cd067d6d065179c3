/*
 * Turns a clip listing into the sequence a list displays, and answers the small questions its
 * cards and clicks raise. Filtering yields places in the listing rather than clips, sorting turns
 * those places into copied entries, and a seeded shuffle comes last, so a caller can redo a late
 * step without the earlier ones. Grouping then splits that sequence by parent video. The functions
 * keep no state of their own; range selection writes only to the two signals it is handed.
 */
#include "ui/library/clip_list.h"

#include <algorithm>
#include <unordered_map>
#include <utility>

#include "base/encoding.h"
#include "render/formats.h"
#include "ui/library/video_list.h"
#include "ui/widgets/formatting.h"
#include "ui/widgets/library_filters.h"

namespace tv {

std::vector<std::uint32_t> kept_clips(const std::vector<ListedClip>& clips, const ClipListChoices& ch,
                                      const Favorites& favorites) {
  // Tokenized once here, since the same terms are tested against each clip in the loop.
  const std::vector<QueryTerm> terms = tokenize_query(ch.query);
  std::vector<std::uint32_t> kept;
  kept.reserve(clips.size());
  for (std::size_t i = 0; i < clips.size(); ++i) {
    const ListedClip& c = clips[i];
    if ((!ch.exported_only || c.has_exports) &&
        clip_passes(*c.clip, c.lowered_title.get(), terms, ch.search_text, ch.favorites_only, favorites))
      kept.push_back(static_cast<std::uint32_t>(i));
  }
  return kept;
}

std::vector<ListedClip> sorted_clips(const std::vector<ListedClip>& clips, const std::vector<std::uint32_t>& kept,
                                     ClipSort sort) {
  // Ordered where they are kept: the listed objects go on as they are, so
  // cards compare their clip by pointer. Each clip's key beside its place in
  // `clips`: the pair orders by key and keeps the listing's order among equal
  // keys, as a stable sort would.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> keyed;
  keyed.reserve(kept.size());
  // A place past the end of `clips` is skipped, so places taken from a longer listing shorten the
  // result instead of reading out of bounds. The sort below is ascending for each `sort` value, so
  // `clip_sort_key` has to carry the direction itself.
  for (std::uint32_t i : kept)
    if (i < clips.size()) keyed.emplace_back(clip_sort_key(*clips[i].clip, clips[i].clip->modified_at_unix, sort), i);
  std::sort(keyed.begin(), keyed.end());
  std::vector<ListedClip> out;
  out.reserve(keyed.size());
  for (const auto& [key, at] : keyed) out.push_back(clips[at]);
  return out;
}

std::vector<ListedClip> shown_clips(const std::vector<ListedClip>& clips, const ClipListChoices& ch,
                                    const Favorites& favorites) {
  std::vector<ListedClip> out = sorted_clips(clips, kept_clips(clips, ch, favorites), ch.sort);
  seeded_shuffle(out, ch.shuffle_seed);
  return out;
}

std::vector<ClipGroup> clip_groups_by_video(const std::vector<ListedClip>& shown,
                                            const std::map<std::string, std::string>& titles) {
  std::vector<ClipGroup> groups;
  std::unordered_map<std::string, std::size_t> index;
  for (const ListedClip& c : shown) {
    const std::string& video = c.clip->video_uuid;
    // `groups.size()` is taken before the push below, so a new video maps to the place its group
    // is about to get. Clips of videos A, B, A give A place 0 with two clips and B place 1 with
    // one.
    auto [it, added] = index.try_emplace(video, groups.size());
    if (added) {
      auto title = titles.find(video);
      groups.push_back({video, title != titles.end() ? title->second : video, {}});
    }
    groups[it->second].clips.push_back(c);
  }
  return groups;
}

void select_clip_range(const std::shared_ptr<const ShownKeys>& shown, const std::string& clicked,
                       const rx::Signal<std::optional<std::string>>& anchor,
                       const rx::Signal<ItemSelection>& selection) {
  // The first place a uuid stands, as the range has always taken it; a pass
  // over the list, not a lookup made for two keys.
  auto position = [&](const std::string& uuid) -> std::optional<std::size_t> {
    if (!shown) return std::nullopt;
    for (std::size_t i = 0; i < shown->size(); ++i)
      if (shown->key(i) == uuid) return i;
    return std::nullopt;
  };
  // Peeked, not read, so the click handler does not subscribe to the anchor.
  const std::optional<std::string> from = anchor.peek();
  const auto i = from ? position(*from) : std::nullopt;
  const auto k = position(clicked);
  // No anchor yet, or an end that the current filter hides: there is no range to take, and the
  // clicked clip starts the next one.
  if (!i || !k) {
    selection.update([&](ItemSelection& s) { s.insert(clicked); });
    anchor.set(clicked);
    return;
  }
  // The ends are put in order first: anchor at 5 and click at 2 give the run 2 to 5. The anchor
  // stays, so a further Shift-click measures from the same clip.
  selection.update([&](ItemSelection& s) { s.insert_run(shown, std::min(*i, *k), std::max(*i, *k)); });
}

std::uint64_t shuffle_seed_at(std::int64_t unix_ms) {
  if (unix_ms < 0) return 1;
  // Multiplied as unsigned, where overflow wraps by definition. The product can still be 0, as at
  // the epoch itself, and the pane takes a seed of 0 to mean no shuffle, hence the 1 below.
  const std::uint64_t seed = static_cast<std::uint64_t>(unix_ms) * 1'000'000ULL;
  return seed == 0 ? 1 : seed;
}

std::string clip_length_text(std::int64_t length_ms) {
  return format_duration_ms(length_ms);
}

std::string clip_cover_url(const Clip& clip) {
  return "/clip-covers/" + base::percent_encode(clip.video_uuid) + "/" +
         base::percent_encode(clip.uuid);
}

std::optional<ExportFormat> export_file_format(const std::filesystem::path& export_file) {
  const std::string name = export_file.filename().string();
  // The dash after the key is part of the match, so a key that merely begins another one is not
  // taken for it.
  for (ExportFormat f : kAllExportFormats)
    if (name.starts_with("export-" + std::string(render::format_key(f)) + "-")) return f;
  return std::nullopt;
}

std::string export_cover_url(const Clip& clip, const std::filesystem::path& export_file) {
  // Judged by the file name alone; nothing here looks for the picture on disk.
  if (const auto f = export_file_format(export_file))
    return clip_cover_url(clip) + "/" + std::string(render::format_key(*f));
  return clip_cover_url(clip);
}

std::string clip_cover_url(const Clip& clip, std::int64_t cover_version) {
  // Version 0 is what the record cache gives a clip without a cover file; one with a cover gets at
  // least 1.
  if (cover_version == 0) return clip_cover_url(clip);
  return clip_cover_url(clip) + "?v=" + std::to_string(cover_version);
}

}  // namespace tv
