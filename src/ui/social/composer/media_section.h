#pragma once
// What the post carries besides its text: its own video (the clip being
// published, or the edited post's), a video attached from the library, or up
// to four images, each a chip (thumbnail, name, upload state, crop, move and
// remove) with the buttons that add more. Each image is uploaded as soon as
// it is attached, one after another, so publishing only collects the keys of
// those that are ready. Background work finds its image again by id: an image
// removed meanwhile simply drops the result.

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
// The video side of the section, owned by the composer.
struct MediaVideos {
  bool post_video = false;  // the clip's or the edited post's; it stays
  std::string video_name;   // of the video shown, as the preview names it
  rx::Signal<VideoUploadState> clip_video_upload;
  rx::Signal<std::optional<std::filesystem::path>> library_video;
  rx::Signal<VideoUploadState> library_video_upload;
  rx::Signal<bool> show_library_picker;
  rx::Signal<bool> show_video_picker;
};
rx::El media_section(const MediaSectionInput& in, const MediaVideos& videos);

// Where attached paths come from: files picked on disk, which get their
// thumbnail and a library copy first, or images already in the library.
enum class ImageSource { Picked, Library };

// Attaches the files in order while places are left, each completely (its
// thumbnail, library copy and upload) before the next one is looked at.
rx::Task<void> add_composer_images(std::vector<std::filesystem::path> paths, ImageSource source,
                                   MediaSectionInput in, Session session);

}  // namespace tv
