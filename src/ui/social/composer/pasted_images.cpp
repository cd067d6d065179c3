/*
 * Turns pasted files into attached images, one at a time. receive_pasted_images puts an event's
 * files in the shared queue and starts drain_pastes unless one is already running; that task
 * checks each file, adds an entry to the composer's image list and awaits upload_pasted_image on
 * the pool. The `draining` flag is what keeps a single task on the queue, so it must be set before
 * the task is spawned and cleared only once the queue is empty.
 */
#include "ui/social/composer/pasted_images.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <system_error>
#include <utility>

#include "base/encoding.h"
#include "base/log.h"
#include "media/images/image_size.h"
#include "reactive/async/blocking.h"

namespace tv {

namespace {

// Goes by the declared type alone. Types not listed fall back to png, so "image/bmp" gets it as
// well as "image/png".
std::string extension_for(std::string_view type) {
  if (type == "image/jpg" || type == "image/jpeg") return "jpg";
  if (type == "image/gif") return "gif";
  if (type == "image/webp") return "webp";
  if (type == "image/heic" || type == "image/heif") return "heic";
  return "png";
}

// Written under a fresh name that no other file has: created exclusively,
// readable by the user only.
base::Result<std::filesystem::path> write_temporary(const std::string& bytes, const std::string& extension) {
  std::error_code ec;
  const auto dir = std::filesystem::temp_directory_path(ec);
  if (ec) return base::Error("no temporary folder");
  const auto path = dir / ("tessarvolde-paste-" + base::uuid_v4() + "." + extension);
  // O_EXCL makes the open fail if the name already exists, rather than write into another file.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return base::Error("write pasted image to " + path.string());
  std::size_t done = 0;
  // A single write may take only part of the bytes, so the loop goes on from `done`: after 4096 of
  // 10000 bytes, the next call offers the remaining 5904.
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) break;
    done += static_cast<std::size_t>(n);
  }
  const bool ok = done == bytes.size() && ::close(fd) == 0;
  if (!ok) {
    std::filesystem::remove(path, ec);
    return base::Error("write pasted image to " + path.string());
  }
  return path;
}

// Blocking: the pasted bytes to a storage key. The temporary file goes
// once the upload has ended, whatever its outcome; the library keeps its
// own copy.
base::Result<std::string> upload_pasted_image(const ComposerServices& services, const Session& session,
                                              const std::string& bytes, const std::string& extension) {
  auto file = write_temporary(bytes, extension);
  if (!file.ok()) return file.error();
  auto imported = services.import_image(file.value());
  // Only logged: a picture that could not be added to the library is still uploaded for the post.
  if (!imported.ok()) base::diag("posts", "paste -> images err: {}", imported.error().chain());
  // Reads the temporary file, so the removal has to come after it.
  auto key = services.upload_image(session, file.value());
  std::error_code ec;
  std::filesystem::remove(file.value(), ec);
  return key;
}

rx::Task<void> drain_pastes(std::shared_ptr<PasteQueue> queue, MediaSectionInput in) {
  // The queue is tested again after each upload, so files pasted during one are handled by this
  // same run.
  while (!queue->waiting.empty()) {
    rx::EventFile file = std::move(queue->waiting.front());
    // Taken off before any `continue`, or a skipped file would be looked at forever.
    queue->waiting.pop_front();
    const auto session = in.session.peek();
    // Without a session or a free place the file is dropped, not kept for later.
    if (!session || in.images.peek().size() >= kMaxPostImages) continue;
    const PasteCheck check = check_pasted_file(file);
    if (std::holds_alternative<PasteSkipped>(check)) continue;
    const std::string id = base::uuid_v4();
    if (const auto* failed = std::get_if<PasteFailed>(&check)) {
      // A file that cannot be attached still gets an entry, which shows the reason and takes up a
      // place until it is removed.
      in.images.write()->push_back(
          ComposerImage{upload::Failed{failed->message}, id, "pasted-" + id.substr(0, 8), "", std::nullopt});
      continue;
    }
    const std::string extension = std::get<PasteImage>(check).extension;
    // The check has already made sure that there are bytes. They are moved into shared storage so
    // that the preview and the upload job use one copy.
    auto bytes = std::make_shared<const std::string>(std::move(*file.bytes));
    // The entry holds the served picture: removing the image, or the form
    // cleared after posting, stops serving it and frees the bytes.
    in.images.write()->push_back(ComposerImage{upload::Uploading{}, id, "pasted-" + id.substr(0, 8) + "." + extension,
                                               PreviewAddress(PastedPicture::hold(bytes, extension)), std::nullopt});
    auto services = in.services;
    auto job = rx::run_blocking([services, s = *session, bytes, extension] {
      return upload_pasted_image(*services, s, *bytes, extension);
    });
    auto joined = co_await job;
    update_composer_image(in.images, id, [&](ComposerImage& i) { i.status = upload_state_of(joined); });
  }
  queue->draining = false;
}

}  // namespace

PasteCheck check_pasted_file(const rx::EventFile& file) {
  if (!file.type.starts_with("image/")) return PasteSkipped{};
  // Tested before the bytes, because a refused file without any would otherwise be skipped with no
  // message.
  if (file.refused) return PasteFailed{"Pasted image is too large."};
  if (!file.bytes || file.bytes->empty()) return PasteSkipped{};
  if (!sniff_image_size(*file.bytes)) return PasteFailed{"Pasted data is not an image."};
  return PasteImage{extension_for(file.type)};
}

void receive_pasted_images(rx::Event& event, const std::shared_ptr<PasteQueue>& queue, const MediaSectionInput& in) {
  // Files of every kind are queued here; drain_pastes sorts out those that are not images.
  for (rx::EventFile& f : event.files) queue->waiting.push_back(std::move(f));
  if (queue->draining || queue->waiting.empty()) return;
  queue->draining = true;
  in.owner.spawn(drain_pastes(queue, in));
}

}  // namespace tv
