/*
 * Shows one open image in a modal card and lets its title and description be edited.
 * ImageDetailModal reads the open path and mounts an ImageDetailCard for it. The card reads the
 * sidecar and, when the image file is not on disk, spawns await_fetch, whose `fetched` counter
 * renders the card again once the fetch ends. Edits go from the inputs into two signals and from
 * there, on commit, into a copy of the sidecar record that is saved in the background. Closing
 * clears the shared path signal, after which the modal renders nothing.
 */
#include "ui/library/image_detail_modal.h"

#include <ctime>
#include <filesystem>
#include <utility>

#include "base/encoding.h"
#include "base/unicode.h"
#include "media/images/image_files.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"
#include "ui/library/image_fetch.h"
#include "ui/library/image_list.h"
#include "ui/widgets/formatting.h"
#include "ui/widgets/text_input.h"

namespace tv {

using rx::El;
using rx::el;

namespace fs = std::filesystem;

namespace {

struct ImageDetailProps {
  std::string path;
  rx::Signal<std::optional<std::string>> open_image_path;
  bool operator==(const ImageDetailProps&) const = default;
};

// The error_code overload keeps a failed stat from throwing in the middle of a render; a missing
// file and a directory both give false.
bool file_exists(const fs::path& p) {
  std::error_code ec;
  return fs::is_regular_file(p, ec);
}

// Gives 0 when the size cannot be read, for example when the file vanishes after file_exists saw
// it.
std::uint64_t local_size(const fs::path& p) {
  std::error_code ec;
  const auto size = fs::file_size(p, ec);
  return ec ? 0 : size;
}

// Takes `path` by value because the coroutine can outlive the render that spawned it. The status
// is dropped: fetch_image_file logs a failure itself, and the counter goes up either way.
rx::Task<void> await_fetch(fs::path path, rx::Signal<std::uint64_t> fetched) {
  std::shared_future<base::Status> fetch = fetch_image_file(path);
  // get() blocks until the download ends, so it goes through run_blocking while the coroutine is
  // suspended.
  auto job = rx::run_blocking([fetch] { return fetch.get(); });
  co_await job;
  fetched.set(fetched.peek() + 1);  // the next render finds the file (or the thumbnail again)
}

El stat_row(const char* key, std::string value) {
  return el("div")
      .cls("image-detail-stat")
      .children(el("span").cls("image-detail-stat-key").text(key),
                el("span").cls("image-detail-stat-val").text(std::move(value)));
}

// The card of one open image; keyed by its path, so another image gets fresh
// field state seeded from its own sidecar.
El ImageDetailCard(rx::Cx& cx, const ImageDetailProps& p) {
  const fs::path path(p.path);
  const ImageMeta meta = read_image_meta(path);
  rx::Signal<std::string> title = cx.signal<std::string>([&] { return meta.title; });
  rx::Signal<std::string> description = cx.signal<std::string>([&] { return meta.description; });
  rx::Signal<std::uint64_t> fetched = cx.signal<std::uint64_t>(0);
  // The value itself is not used; reading it subscribes the card, so the increment in await_fetch
  // brings a new render.
  fetched.read();
  // The fetch this card waits on; later renders join it rather than start another.
  std::shared_ptr<bool> waiting = cx.cell<bool>(false);

  const std::string name_raw = path.filename().string();
  const std::string file_name = name_raw.empty() ? "image" : base::text::lossy_utf8(name_raw);
  const std::string stem_raw = path.stem().string();
  const std::string stem = base::text::is_valid_utf8(stem_raw) ? stem_raw : "";
  const bool local = file_exists(path);
  // After a failed fetch the flag stays true, so the render that follows does not start another
  // fetch and loop.
  if (!local && !*waiting) {
    *waiting = true;
    cx.spawn(await_fetch(path, fetched));
  }
  // Cleared once the file is there, so a later render that finds it gone again can fetch it again.
  if (local) *waiting = false;
  const std::uint64_t size = local ? local_size(path) : meta.orig_bytes;
  // Before encoding, a local `ab.png` is requested as `ab.png` and a missing one as
  // `ab-small.webp`. The raw name is encoded rather than the lossy one, which is for display and
  // may differ from the name on disk.
  const std::string src = local ? "/images/" + base::percent_encode(name_raw)
                                : "/images/" + base::percent_encode(stem + "-small.webp");

  // The committed text is ignored: both fields come from their signals, so committing one also
  // saves what was typed in the other.
  auto save = cx.callback<void(std::string)>([path, meta, title, description](std::string) {
    ImageMeta record = meta;  // tags, dates and file facts as this render read them
    record.title = title.peek();
    record.description = description.peek();
    save_image_meta_in_background(path, std::move(record));
  });
  auto on_title =
      cx.callback<void(std::string)>([title](std::string v) { title.set(std::move(v)); });
  auto on_description = cx.callback<void(std::string)>(
      [description](std::string v) { description.set(std::move(v)); });

  UncontrolledInputProps title_field;
  // peek does not subscribe, so typing, which sets the signal through on_input, does not render
  // the card again.
  title_field.initial_value = title.peek();
  title_field.cls = "image-detail-input";
  title_field.placeholder = file_name;
  title_field.on_input = on_title;
  title_field.on_commit = save;
  UncontrolledInputProps description_field;
  description_field.initial_value = description.peek();
  description_field.multiline = true;
  description_field.cls = "image-detail-input image-detail-textarea";
  description_field.placeholder = "Notes about this image\u2026";
  description_field.on_input = on_description;
  description_field.on_commit = save;

  auto close = [open = p.open_image_path](rx::Event&) { open.set(std::nullopt); };
  // A click on the backdrop closes the modal. The card stops its own clicks from bubbling up here,
  // or a click into a field would close it too.
  return el("div")
      .cls("confirm-backdrop image-detail-backdrop")
      .on("click", close)
      .children(
          el("div")
              .cls("image-detail-card")
              .on("click", stop_propagation_handler)
              .children(
                  el("div")
                      .cls("image-detail-canvas")
                      .children(el("img")
                                    .cls("image-detail-img")
                                    .attr("src", src)
                                    .attr("alt", file_name)),
                  el("div")
                      .cls("image-detail-meta")
                      .children(
                          el("div").cls("image-detail-meta-title").text("Image"),
                          el("label")
                              .cls("image-detail-field")
                              .children(el("span").cls("image-detail-label").text("Title"),
                                        rx::component(UncontrolledInput, std::move(title_field),
                                                      "UncontrolledInput")),
                          el("label")
                              .cls("image-detail-field")
                              .children(
                                  el("span").cls("image-detail-label").text("Description"),
                                  rx::component(UncontrolledInput, std::move(description_field),
                                                "UncontrolledInput")),
                          el("div")
                              .cls("image-detail-stats")
                              .children(
                                  stat_row("Filename", file_name),
                                  stat_row("Size", format_byte_size(size)),
                                  stat_row("Imported", image_imported_text(meta.imported_at))),
                          el("button").cls("ghost").text("Close").on("click", close))));
}

}  // namespace

std::string image_imported_text(std::uint64_t secs) {
  // Compared before the cast, since a value above the time_t maximum would not survive the
  // conversion.
  if (secs == 0 || secs > static_cast<std::uint64_t>(std::numeric_limits<std::time_t>::max()))
    return "\u2014";
  const std::time_t t = static_cast<std::time_t>(secs);
  std::tm local{};
  if (!localtime_r(&t, &local)) return "\u2014";
  char out[64];
  // strftime returns the length without the terminator, 16 for "2024-03-05 14:07", and 0 when the
  // text does not fit the buffer.
  const std::size_t n = std::strftime(out, sizeof out, "%Y-%m-%d %H:%M", &local);
  if (n == 0) return "\u2014";
  return std::string(out, n);
}

El ImageDetailModal(rx::Cx&, const ImageDetailModalProps& p) {
  const auto& open = p.open_image_path.read();
  if (!open) return {};
  return rx::component(ImageDetailCard, ImageDetailProps{*open, p.open_image_path},
                       "ImageDetailCard")
      .key(*open);
}

}  // namespace tv
