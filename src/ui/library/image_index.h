#pragma once
// What the Images pane's filter and orders read of each image, worked out
// once per listing rather than on every render: at twenty thousand images
// the stems, the lower-cased names and copies of every image were most of a
// star toggle's or a zoom step's time. The pane filters and orders positions
// into the listing; only the cards in view copy an image.

#include <array>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/collections.h"
#include "clips/view_enums.h"
#include "ui/library/image_list.h"
#include "ui/library/image_listing.h"

namespace tv {

struct ImageKey {
  std::string stem;        // image_stem: the id favourites and collections hold
  std::string lower_name;  // the file name lower-cased, as the search compares it
  std::string path;        // the path as the selection holds it
};

// Positions into the listing.
using ImageOrder = std::shared_ptr<const std::vector<std::uint32_t>>;

class ImageIndex {
 public:
  explicit ImageIndex(ImageListing listing);

  std::size_t size() const { return keys_.size(); }
  const LibraryImage& image(std::uint32_t i) const { return (*listing_)[i]; }
  const ImageKey& key(std::uint32_t i) const { return keys_[i]; }
  const ImageListing& listing() const { return listing_; }

  // Every image in `sort`'s order, made on first ask. Stable: date orders
  // break ties by file name byte by byte; name orders compare lower-cased
  // names and keep ties in the listing's order.
  // Filtering this order keeps it: the sorts are stable, so the filtered
  // images sorted are the sorted images filtered.
  ImageOrder order(ImageSort sort) const;

 private:
  ImageListing listing_;
  std::vector<ImageKey> keys_;
  mutable std::mutex orders_mu_;  // roots may render on their own threads
  mutable std::array<ImageOrder, 4> orders_;
};

// The index of `listing`, the same object while the listing is (one kept).
std::shared_ptr<const ImageIndex> image_index_of(const ImageListing& listing);

// A favourite when asked, a member of the chosen collection when one is (an
// unknown uuid lets nothing pass), and `lower_query` (the query trimmed and
// lower-cased) inside the lower-cased file name. Sidecar titles are never
// searched.
bool image_key_passes(const ImageKey& key, const ImageFilter& filter, const std::string& lower_query,
                      const Favorites& favorites, const std::vector<Collection>& collections);

// The images passing `filter`, in `sort`'s order. With nothing to filter by,
// the order itself (no copy).
ImageOrder shown_images(const ImageIndex& index, const ImageFilter& filter, ImageSort sort,
                        const Favorites& favorites, const std::vector<Collection>& collections);

struct ImageIndexGroup {
  std::string name;  // empty in the flat view
  ImageOrder images;
};

// Flat: one unnamed group holding `shown` itself (also when empty). By
// collection: one group per collection with members among the shown images
// (an image in several shows in each), then "Uncategorized" for the rest; no
// images, no groups.
std::vector<ImageIndexGroup> image_index_groups(const ImageIndex& index, const ImageOrder& shown,
                                                LibraryGrouping grouping,
                                                const std::vector<Collection>& collections);

}  // namespace tv
