#pragma once
// The workspace's images as the Images pane reads them on every render, kept
// between renders. The listing reads every sidecar and picture header; here
// it is made again only when something in the folder changed since: on a
// local filesystem the kernel says so (an inotify watch on the folder, so an
// unchanged folder costs one read of its queue); elsewhere, or when the
// folder holds links, every entry's stamp (size, modification time to the
// nanosecond, inode) is compared, a directory read and a stat per file.

#include <memory>
#include <vector>

#include "media/images/image_library.h"

namespace tv {

using ImageListing = std::shared_ptr<const std::vector<LibraryImage>>;

// What `list_images` gives for the current workspace; the same object while
// nothing in the folder changed.
ImageListing list_images_kept();

// Drops what was kept (benchmarks measure a first listing with it).
void forget_image_listing();

}  // namespace tv
