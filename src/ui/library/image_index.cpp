/*
 * Turns an image listing into sorted, filtered and grouped views without copying images: the views
 * are vectors of positions into the listing. image_index_of keeps the index of the latest listing,
 * whose order() sorts once per sort and remembers the result. shown_images filters such an order,
 * and image_index_groups splits the outcome by collection. A position means something only
 * together with the index it came from.
 */
#include "ui/library/image_index.h"

#include <algorithm>
#include <mutex>
#include <numeric>
#include <unordered_set>
#include <utility>

#include "base/unicode.h"

namespace tv {

// `listing` must not be null. The keys are built in listing order, so keys_[i] describes
// (*listing_)[i]; the loop reads the member because the parameter has been moved from.
ImageIndex::ImageIndex(ImageListing listing) : listing_(std::move(listing)) {
  keys_.reserve(listing_->size());
  for (const LibraryImage& i : *listing_)
    keys_.push_back(ImageKey{image_stem(i.path), base::text::to_lower(i.file_name), i.path});
}

// The lock is held through the sort, so a second thread asking meanwhile waits and then gets the
// kept order instead of sorting again.
ImageOrder ImageIndex::order(ImageSort sort) const {
  std::lock_guard lk(orders_mu_);
  ImageOrder& kept = orders_[static_cast<std::size_t>(sort) % orders_.size()];
  if (kept) return kept;
  std::vector<std::uint32_t> o(keys_.size());
  std::iota(o.begin(), o.end(), 0u);
  const auto& images = *listing_;
  switch (sort) {
    case ImageSort::DateDesc:
      std::stable_sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (images[a].imported_at != images[b].imported_at)
          return images[a].imported_at > images[b].imported_at;
        // Ties go by ascending name in both date orders, so one is not the reverse of the other.
        // With a and b imported at 100 and c at 200, DateDesc gives c, a, b and DateAsc gives a,
        // b, c.
        return images[a].file_name < images[b].file_name;
      });
      break;
    case ImageSort::DateAsc:
      std::stable_sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
        if (images[a].imported_at != images[b].imported_at)
          return images[a].imported_at < images[b].imported_at;
        return images[a].file_name < images[b].file_name;
      });
      break;
    case ImageSort::NameAsc:
      std::stable_sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
        return keys_[a].lower_name < keys_[b].lower_name;
      });
      break;
    case ImageSort::NameDesc:
      std::stable_sort(o.begin(), o.end(), [&](std::uint32_t a, std::uint32_t b) {
        // The operands are swapped rather than the result negated: a negated comparison would be
        // true for equal names, which stable_sort does not allow.
        return keys_[b].lower_name < keys_[a].lower_name;
      });
      break;
  }
  kept = std::make_shared<const std::vector<std::uint32_t>>(std::move(o));
  return kept;
}

std::shared_ptr<const ImageIndex> image_index_of(const ImageListing& listing) {
  static std::mutex mu;
  static std::shared_ptr<const ImageIndex> kept;
  std::lock_guard lk(mu);
  // Listings are compared by pointer, not by content. The kept index holds its listing alive, so a
  // new listing cannot reuse that address and pass for the old one. Callers still holding a
  // replaced index keep it valid through their own pointer.
  if (!kept || kept->listing() != listing) kept = std::make_shared<const ImageIndex>(listing);
  return kept;
}

bool image_key_passes(const ImageKey& key, const ImageFilter& f, const std::string& lower_query,
                      const Favorites& favorites, const std::vector<Collection>& collections) {
  if (f.favorites_only && !favorites.images.contains(key.stem)) return false;
  if (f.collection && !collection_has_member(collections, *f.collection, key.stem)) return false;
  return lower_query.empty() || key.lower_name.find(lower_query) != std::string::npos;
}

ImageOrder shown_images(const ImageIndex& index, const ImageFilter& filter, ImageSort sort,
                        const Favorites& favorites, const std::vector<Collection>& collections) {
  ImageOrder all = index.order(sort);
  // Trimming makes a query of blanks count as no search; " Cat " is matched as "cat".
  const std::string lower_query = base::text::to_lower(base::text::trim(filter.query));
  if (lower_query.empty() && !filter.favorites_only && !filter.collection) return all;
  std::vector<std::uint32_t> out;
  for (std::uint32_t i : *all)
    if (image_key_passes(index.key(i), filter, lower_query, favorites, collections)) out.push_back(i);
  return std::make_shared<const std::vector<std::uint32_t>>(std::move(out));
}

std::vector<ImageIndexGroup> image_index_groups(const ImageIndex& index, const ImageOrder& shown,
                                                LibraryGrouping grouping,
                                                const std::vector<Collection>& collections) {
  if (grouping != LibraryGrouping::ByCollection) return {ImageIndexGroup{"", shown}};
  std::vector<ImageIndexGroup> groups;
  if (shown->empty()) return groups;
  // Sized by the whole index, not by `shown`, because it is looked up by listing position. With
  // shown 4, 1, 7, collection A holding 1 and 7 and B holding 7, the groups are A: 1, 7, then B:
  // 7, then the rest: 4.
  std::vector<bool> placed(index.size(), false);
  for (const Collection& c : collections) {
    std::vector<std::uint32_t> members;
    for (std::uint32_t i : *shown)
      if (c.members.contains(index.key(i).stem)) members.push_back(i);
    if (members.empty()) continue;
    // Has to come before the push_back below, which moves `members` away.
    for (std::uint32_t i : members) placed[i] = true;
    groups.push_back({c.name, std::make_shared<const std::vector<std::uint32_t>>(std::move(members))});
  }
  std::vector<std::uint32_t> rest;
  for (std::uint32_t i : *shown)
    if (!placed[i]) rest.push_back(i);
  if (!rest.empty())
    groups.push_back({"Uncategorized", std::make_shared<const std::vector<std::uint32_t>>(std::move(rest))});
  return groups;
}

}  // namespace tv
