#include "ui/social/composer/media_section.h"

#include <fmt/format.h>

#include <algorithm>
#include <utility>

#include "base/encoding.h"
#include "base/log.h"
#include "base/unicode.h"
#include "desktop/platform.h"
#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/common/file_patterns.h"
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

rx::Task<void> pick_images(MediaSectionInput in, Session session) {
  auto picked = co_await desktop::choose_files(image_dialog());
  if (picked.empty()) co_return;  // cancelled
  co_await add_picked_images(std::move(picked), in, std::move(session));
}

// The crop runs on the library copy; its result replaces the image's file,
// thumbnail and upload.
rx::Task<void> crop_image(std::string id, std::filesystem::path path, CropShape shape, MediaSectionInput in,
                          Session session) {
  auto services = in.services;
  auto crop_job = rx::run_blocking([services, path, shape] { return services->crop_image(path, shape); });
  auto cropped = co_await crop_job;
  if (!cropped.ok()) {
    base::diag("posts", "crop join err: {}", cropped.error().message);
    co_return;
  }
  if (!cropped.value().ok()) {
    base::diag("posts", "crop err: {}", cropped.value().error().chain());
    co_return;
  }
  CropVariant variant = std::move(cropped.value()).value();
  bool present = false;
  update_composer_image(in.images, id, [&](ComposerImage& i) {
    present = true;
    i.preview = variant.preview;
    i.path = variant.path;
    i.status = upload::Uploading{};
  });
  if (!present) co_return;
  auto upload_job =
      rx::run_blocking([services, session, file = variant.path] { return services->upload_image(session, file); });
  auto uploaded = co_await upload_job;
  update_composer_image(in.images, id, [&](ComposerImage& i) { i.status = upload_state_of(uploaded); });
}

El crop_menu(const ComposerImage& image, const MediaSectionInput& in) {
  const auto session = in.session.peek();
  if (!image.path || !session) return {};
  DropdownFlatProps menu;
  menu.options.push_back({"", "Crop…"});
  for (const CropShape& shape : kCropShapes) menu.options.push_back({std::string(shape.value), std::string(shape.label)});
  menu.title = "Crop this image to an aspect ratio";
  menu.on_change = rx::Callback<void(std::string)>::of([in, id = image.id, path = *image.path, s = *session](std::string v) {
    for (const CropShape& shape : kCropShapes)
      if (shape.value == v) in.owner.spawn(crop_image(id, path, shape, in, s));
  });
  return rx::component(DropdownFlat, std::move(menu), "DropdownFlat");
}

El status_of(const ImageUploadState& s) {
  if (const auto* ready = std::get_if<upload::Ready>(&s)) {
    (void)ready;
    return el("span").cls("posts-img-status ok").text("Ready");
  }
  if (const auto* failed = std::get_if<upload::Failed>(&s))
    return el("span").cls("posts-img-status err").text(failed->message);
  return el("span").cls("posts-img-status").text("Uploading…");
}

El image_chip(const ComposerImage& image, std::size_t i, std::size_t n, const MediaSectionInput& in) {
  const rx::Signal<std::vector<ComposerImage>>& images = in.images;
  El chip = el("div").cls("posts-img-chip").key(image.id);
  if (!image.preview.empty()) chip.child(el("img").cls("posts-img-thumb").attr("src", image.preview));
  chip.child(el("div").cls("posts-img-meta").children(el("span").cls("posts-img-name").text(image.name),
                                                      status_of(image.status)));
  chip.child(crop_menu(image, in));
  auto swap = [images](std::size_t a, std::size_t b) {
    auto list = images.write();
    if (b < list->size()) std::swap((*list)[a], (*list)[b]);
  };
  chip.child(el("button").cls("posts-img-move").attr("title", "Move up").text("↑").flag("disabled", i == 0).on(
      "click", [swap, i](Event&) {
        if (i > 0) swap(i - 1, i);
      }));
  chip.child(el("button").cls("posts-img-move").attr("title", "Move down").text("↓").flag("disabled", i + 1 >= n).on(
      "click", [swap, i](Event&) { swap(i, i + 1); }));
  chip.child(el("button").cls("posts-img-remove").text("✕").on("click", [images, id = image.id](Event&) {
    std::erase_if(*images.write(), [&](const ComposerImage& m) { return m.id == id; });
  }));
  return chip;
}

}  // namespace

rx::Task<void> add_picked_images(std::vector<std::filesystem::path> paths, MediaSectionInput in, Session session) {
  auto services = in.services;
  for (const std::filesystem::path& path : paths) {
    if (in.images.peek().size() >= kMaxPostImages) co_return;
    const std::string file_name = base::text::lossy_utf8(path.filename().string());
    ComposerImage image{upload::Uploading{}, base::uuid_v4(), file_name.empty() ? "image" : file_name, "",
                        std::nullopt};
    const std::string id = image.id;
    in.images.write()->push_back(std::move(image));

    auto preview_job = rx::run_blocking([services, path] { return services->image_preview(path); });
    auto preview = co_await preview_job;
    if (preview.ok() && preview.value().ok())
      update_composer_image(in.images, id, [&](ComposerImage& i) { i.preview = preview.value().value(); });

    auto import_job = rx::run_blocking([services, path] { return services->import_image(path); });
    auto imported = co_await import_job;
    if (!imported.ok())
      base::diag("posts", "add-to-images join err: {}", imported.error().message);
    else if (!imported.value().ok())
      base::diag("posts", "add-to-images err: {}", imported.value().error().chain());
    else
      update_composer_image(in.images, id, [&](ComposerImage& i) { i.path = imported.value().value(); });

    auto upload_job = rx::run_blocking([services, session, path] { return services->upload_image(session, path); });
    auto uploaded = co_await upload_job;
    if (!uploaded.ok())
      base::diag("composer", "image upload join error: {}", uploaded.error().message);
    else if (!uploaded.value().ok())
      base::diag("composer", "image upload failed: {}", uploaded.value().error().chain());
    update_composer_image(in.images, id, [&](ComposerImage& i) { i.status = upload_state_of(uploaded); });
  }
}

El media_section(const MediaSectionInput& in) {
  const std::vector<ComposerImage>& images = in.images.read();
  std::vector<El> parts;
  for (std::size_t i = 0; i < images.size(); ++i) parts.push_back(image_chip(images[i], i, images.size(), in));
  if (images.size() < kMaxPostImages)
    parts.push_back(el("button").cls("ghost posts-attach").text(images.empty() ? "Add images" : "Add more").on(
        "click", [in](Event&) {
          const auto session = in.session.peek();
          if (session) in.owner.spawn(pick_images(in, *session));
        }));
  parts.push_back(el("span").cls("posts-hint").text(fmt::format("Up to {} images, or attach a video.", kMaxPostImages)));
  return el("div").cls("posts-row").children(el("span").cls("posts-label").text("Images"),
                                             el("div").cls("posts-images").children_list(std::move(parts)));
}

}  // namespace tv
