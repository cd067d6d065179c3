/*
 * Draws the composer's media row and runs the work its buttons start. The post's own video comes
 * before a library video, and either one replaces the image chips. Clicks spawn coroutines on the
 * composer's handle; these hand blocking calls to run_blocking and write each result back through
 * update_composer_image. The image list is shared by the chips and the tasks, so it can change at
 * every co_await and entries are found again by id, never by position. The session is read when
 * work is started and then carried along by value.
 */
#include "ui/social/composer/media_section.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "desktop/platform.h"
#include "media/images/image_files.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/common/file_patterns.h"
#include "ui/social/composer/composer_preview.h"
#include "ui/widgets/dropdown_flat.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

desktop::FileDialogOptions image_dialog() {
  desktop::FileDialogOptions o;
  o.multiple = true;
  desktop::FileFilter f{"Image", {}};
  for (const char* ext : {"jpg", "jpeg", "png", "gif", "webp"}) f.patterns.push_back(any_case_pattern(ext));
  o.filters.push_back(std::move(f));
  return o;
}

// Both arguments are taken by value because the coroutine outlives the click handler that spawned
// it: it stays suspended for as long as the file dialog is open.
rx::Task<void> pick_images(MediaSectionInput in, Session session) {
  auto picked = co_await desktop::choose_files(image_dialog());
  if (picked.empty()) co_return;  // cancelled
  co_await add_composer_images(std::move(picked), ImageSource::Picked, in, std::move(session));
}

// The crop runs on the library copy; its result replaces the image's file,
// thumbnail and upload.
rx::Task<void> crop_image(std::string id, std::filesystem::path path, CropShape shape, MediaSectionInput in,
                          Session session) {
  // Each job's lambda holds its own share of the services, so they stay alive while the job runs.
  auto services = in.services;
  auto crop_job = rx::run_blocking([services, path, shape] { return services->crop_image(path, shape); });
  auto cropped = co_await crop_job;
  // A job's result has two layers: the outer one fails when the job itself could not be joined,
  // the inner one when the crop failed. Both are only logged, and the image keeps its file,
  // preview and upload state.
  if (!cropped.ok()) {
    base::diag("posts", "crop join err: {}", cropped.error().message);
    co_return;
  }
  if (!cropped.value().ok()) {
    base::diag("posts", "crop err: {}", cropped.value().error().chain());
    co_return;
  }
  CropVariant variant = std::move(cropped.value()).value();
  // Tells whether the image was still attached when the crop ended; if it was removed meanwhile,
  // the cropped file is not uploaded.
  bool present = false;
  update_composer_image(in.images, id, [&](ComposerImage& i) {
    present = true;
    i.preview = variant.preview;
    i.path = variant.path;
    // A Ready state would still carry the key of the uncropped picture, so it is replaced in the
    // same change as the file.
    i.status = upload::Uploading{};
  });
  if (!present) co_return;
  auto upload_job =
      rx::run_blocking([services, session, file = variant.path] { return services->upload_image(session, file); });
  auto uploaded = co_await upload_job;
  // A failed upload shows on the chip, while the cropped preview and path stay in place.
  update_composer_image(in.images, id, [&](ComposerImage& i) { i.status = upload_state_of(uploaded); });
}

// Returns an empty element until the image has a library path and there is a session. A picked
// image gets its path only after import_image succeeds; an entry made by drain_pastes is given
// none there, so it offers no crop.
El crop_menu(const ComposerImage& image, const MediaSectionInput& in) {
  const auto session = in.session.peek();
  if (!image.path || !session) return {};
  DropdownFlatProps menu;
  menu.options.push_back({"", "Crop…"});
  for (const CropShape& shape : kCropShapes) menu.options.push_back({std::string(shape.value), std::string(shape.label)});
  menu.title = "Crop this image to an aspect ratio";
  // The handler owns copies of the id, path and session from this render, since the image
  // reference is gone by the time it runs. The chosen value is matched against kCropShapes again,
  // and a value that matches no shape starts nothing.
  menu.on_change = rx::Callback<void(std::string)>::of([in, id = image.id, path = *image.path, s = *session](std::string v) {
    for (const CropShape& shape : kCropShapes)
      if (shape.value == v) in.owner.spawn(crop_image(id, path, shape, in, s));
  });
  return rx::component(DropdownFlat, std::move(menu), "DropdownFlat");
}

// Any state other than Ready or Failed is shown as uploading.
El status_of(const ImageUploadState& s) {
  if (const auto* ready = std::get_if<upload::Ready>(&s)) {
    (void)ready;
    return el("span").cls("posts-img-status ok").text("Ready");
  }
  if (const auto* failed = std::get_if<upload::Failed>(&s))
    return el("span").cls("posts-img-status err").text(failed->message);
  return el("span").cls("posts-img-status").text("Uploading…");
}

// Builds one chip for position `i` of `n`. The move buttons work on positions from this render,
// the remove button and the crop on the id.
El image_chip(const ComposerImage& image, std::size_t i, std::size_t n, const MediaSectionInput& in) {
  const rx::Signal<std::vector<ComposerImage>>& images = in.images;
  El chip = el("div").cls("posts-img-chip").key(image.id);
  if (!image.preview.empty()) chip.child(composer_img("posts-img-thumb", image.preview));
  chip.child(el("div").cls("posts-img-meta").children(el("span").cls("posts-img-name").text(image.name),
                                                      status_of(image.status)));
  chip.child(crop_menu(image, in));
  // Callers pass neighbours with `a` below `b`, so checking `b` covers both. The check matters
  // because the list may have shrunk since the positions were captured: with two images left, a
  // click meant for 1 and 2 does nothing.
  auto swap = [images](std::size_t a, std::size_t b) {
    auto list = images.write();
    if (b < list->size()) std::swap((*list)[a], (*list)[b]);
  };
  chip.child(el("button").cls("posts-img-move").attr("title", "Move up").text("↑").flag("disabled", i == 0).on(
      "click", [swap, i](Event&) {
        // The positions are unsigned, so `i - 1` at 0 would wrap round to a huge index.
        if (i > 0) swap(i - 1, i);
      }));
  chip.child(el("button").cls("posts-img-move").attr("title", "Move down").text("↓").flag("disabled", i + 1 >= n).on(
      "click", [swap, i](Event&) { swap(i, i + 1); }));
  chip.child(el("button").cls("posts-img-remove").text("✕").on("click", [images, id = image.id](Event&) {
    // Erasing by id removes the right image even if the list was reordered after this render. Work
    // still running for it then finds no entry to change.
    std::erase_if(*images.write(), [&](const ComposerImage& m) { return m.id == id; });
  }));
  return chip;
}

// The library's thumbnail beside an image, when it has one.
std::optional<std::filesystem::path> existing_thumb(const std::filesystem::path& image) {
  auto thumb = image_thumb_path(image);
  // The overload taking an error code reports an unreadable path as "no file" instead of throwing.
  std::error_code ec;
  if (thumb && std::filesystem::is_regular_file(*thumb, ec)) return thumb;
  return std::nullopt;
}

// One video row: the label and a chip telling how its upload goes.
El video_chip(const std::string& name, const VideoUploadState& state, bool idle_shows_uploading) {
  if (const auto* ready = std::get_if<upload::Ready>(&state)) {
    (void)ready;
    return el("div").cls("posts-img-chip").text(fmt::format("📹  {} — ready", name));
  }
  if (const auto* failed = std::get_if<upload::Failed>(&state))
    return el("div").cls("posts-img-chip err").text(fmt::format("📹  {} — {}", name, failed->message));
  // An idle state means different things to the two callers: for the post's own video there is no
  // upload to report, so no chip appears, while an attached library video is shown as uploading
  // from the start.
  if (std::holds_alternative<upload::Idle>(state) && !idle_shows_uploading) return {};
  return el("div").cls("posts-img-chip").text(fmt::format("📹  {} — uploading…", name));
}

El post_video_row(const MediaVideos& v) {
  return el("div").cls("posts-row").children(el("span").cls("posts-label").text("Video"),
                                             video_chip(v.video_name, v.clip_video_upload.read(), false));
}

El library_video_row(const MediaVideos& v) {
  return el("div").cls("posts-row").children(
      el("span").cls("posts-label").text("Video"),
      el("div").cls("posts-images").children(
          video_chip(v.video_name, v.library_video_upload.read(), true),
          el("button").cls("ghost posts-attach").text("Remove video").on("click", [v](Event&) {
            // Clearing the path brings media_section back to the images. The upload state is reset
            // with it, so that a video attached next does not begin with this one's key or error.
            v.library_video.set(std::nullopt);
            v.library_video_upload.set(upload::Idle{});
          })));
}

}  // namespace

rx::Task<void> add_composer_images(std::vector<std::filesystem::path> paths, ImageSource source,
                                   MediaSectionInput in, Session session) {
  auto services = in.services;
  for (const std::filesystem::path& path : paths) {
    // Checked again for every path, because images can be added or removed while the previous one
    // is awaited. With three attached and three paths given, the first takes the fourth place and
    // the second ends the loop, unless a place was freed meanwhile.
    if (in.images.peek().size() >= kMaxPostImages) co_return;
    const std::string file_name = base::text::lossy_utf8(path.filename().string());
    ComposerImage image{upload::Uploading{}, base::uuid_v4(), file_name.empty() ? "image" : file_name, "",
                        std::nullopt};
    // Copied before the entry is moved into the list, as the steps after each co_await need it.
    const std::string id = image.id;
    std::filesystem::path upload_file = path;
    if (source == ImageSource::Library) {
      // Already in the library: shown and uploaded from its thumbnail when it
      // has one, which is small enough for a post.
      const auto thumb = existing_thumb(path);
      const std::string shown = thumb ? base::text::lossy_utf8(thumb->filename().string()) : image.name;
      // The name becomes part of a URL path, so characters such as spaces must be encoded.
      image.preview = "/images/" + base::percent_encode(shown);
      image.path = path;
      upload_file = thumb.value_or(path);
      in.images.write()->push_back(std::move(image));
    } else {
      // Added before the first co_await, so the chip appears at once and its place counts against
      // the limit.
      in.images.write()->push_back(std::move(image));
      auto preview_job = rx::run_blocking([services, path] { return services->image_preview(path); });
      auto preview = co_await preview_job;
      // A failed preview is not an error for the post: the chip simply has no thumbnail.
      if (preview.ok() && preview.value().ok())
        update_composer_image(in.images, id, [&](ComposerImage& i) { i.preview = preview.value().value(); });

      auto import_job = rx::run_blocking([services, path] { return services->import_image(path); });
      auto imported = co_await import_job;
      // A failed library copy does not stop the upload, which reads the picked file itself. The
      // image just keeps no path and therefore no crop menu.
      if (!imported.ok())
        base::diag("posts", "add-to-images join err: {}", imported.error().message);
      else if (!imported.value().ok())
        base::diag("posts", "add-to-images err: {}", imported.value().error().chain());
      else
        update_composer_image(in.images, id, [&](ComposerImage& i) { i.path = imported.value().value(); });
    }

    auto upload_job =
        rx::run_blocking([services, session, upload_file] { return services->upload_image(session, upload_file); });
    auto uploaded = co_await upload_job;
    // Failures are logged here and also stored in the entry below, and the loop goes on to the
    // next path.
    if (!uploaded.ok())
      base::diag("composer", "image upload join error: {}", uploaded.error().message);
    else if (!uploaded.value().ok())
      base::diag("composer", "image upload failed: {}", uploaded.value().error().chain());
    update_composer_image(in.images, id, [&](ComposerImage& i) { i.status = upload_state_of(uploaded); });
  }
}

El media_section(const MediaSectionInput& in, const MediaVideos& videos) {
  // The post's own video is tested first and its row has no remove button, so nothing here can
  // take it off the post.
  if (videos.post_video) return post_video_row(videos);
  if (videos.library_video.read()) return library_video_row(videos);
  const std::vector<ComposerImage>& images = in.images.read();
  std::vector<El> parts;
  for (std::size_t i = 0; i < images.size(); ++i) parts.push_back(image_chip(images[i], i, images.size(), in));
  // At the limit all three add buttons go away, the video one included; removing an image brings
  // them back.
  if (images.size() < kMaxPostImages) {
    parts.push_back(el("button").cls("ghost posts-attach").text(images.empty() ? "Add images" : "Add more").on(
        "click", [in](Event&) {
          const auto session = in.session.peek();
          if (session) in.owner.spawn(pick_images(in, *session));
        }));
    parts.push_back(el("button").cls("ghost posts-attach").attr("title", "Attach images already in your library")
                        .text("From library").on("click", [show = videos.show_library_picker](Event&) { show.set(true); }));
    parts.push_back(el("button").cls("ghost posts-attach")
                        .attr("title", "Attach a raw video from your library instead of images")
                        .text("Attach video").on("click", [show = videos.show_video_picker](Event&) { show.set(true); }));
  }
  parts.push_back(el("span").cls("posts-hint").text(fmt::format("Up to {} images, or attach a video.", kMaxPostImages)));
  return el("div").cls("posts-row").children(el("span").cls("posts-label").text("Images"),
                                             el("div").cls("posts-images").children_list(std::move(parts)));
}

}  // namespace tv
