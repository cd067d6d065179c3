#pragma once
// The composer's images: one chip per attached image (thumbnail, name,
// upload state, move and remove) and "Add images". Each image is uploaded as
// soon as it is attached, one after another, so publishing only collects the
// keys of those that are ready. Background work finds its image again by id:
// an image removed meanwhile simply drops the result.

#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "reactive/element.h"
#include "reactive/handle.h"
#include "reactive/signal.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

// Images a post may carry.
inline constexpr std::size_t kMaxPostImages = 4;

// Changes the image with `id`, when it is still attached: background work
// never keeps list positions.
template <class F>
void update_composer_image(const rx::Signal<std::vector<ComposerImage>>& images, const std::string& id, F change) {
  auto list = images.write();
  for (ComposerImage& i : *list)
    if (i.id == id) {
      change(i);
      return;
    }
}

// An image's state once its upload job has ended.
template <class J>
ImageUploadState upload_state_of(J& joined) {
  if (!joined.ok()) return upload::Failed{"join error: " + joined.error().message};
  if (!joined.value().ok()) return upload::Failed{joined.value().error().message()};
  return upload::Ready{joined.value().value()};
}

struct MediaSectionInput {
  rx::Signal<std::vector<ComposerImage>> images;
  rx::Signal<std::optional<Session>> session;
  std::shared_ptr<const ComposerServices> services;
  rx::Handle owner;  // the composer: its tasks end with it
};
rx::El media_section(const MediaSectionInput& in);

// Attaches files chosen outside the library, in order, while places are
// left: each gets its thumbnail, its library copy and its upload before the
// next one is looked at.
rx::Task<void> add_picked_images(std::vector<std::filesystem::path> paths, MediaSectionInput in, Session session);

}  // namespace tv
