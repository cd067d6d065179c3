#pragma once
// Images pasted anywhere in the page while the composer is open become
// attached images, one after another: each is written to a temporary file,
// added to the image library and uploaded, and its temporary file removed
// whatever the outcome.

#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "reactive/event.h"
#include "ui/social/composer/media_section.h"

namespace tv {

// What a pasted file is: not an image at all (skipped), an image to attach
// with this extension, or an image that cannot be attached, with the reason
// its entry shows.
struct PasteSkipped {
  bool operator==(const PasteSkipped&) const = default;
};
struct PasteImage {
  std::string extension;
  bool operator==(const PasteImage&) const = default;
};
struct PasteFailed {
  std::string message;
  bool operator==(const PasteFailed&) const = default;
};
using PasteCheck = std::variant<PasteSkipped, PasteImage, PasteFailed>;
PasteCheck check_pasted_file(const rx::EventFile& file);

// The pastes waiting for their turn, and whether one is being handled.
struct PasteQueue {
  std::deque<rx::EventFile> waiting;
  bool draining = false;
};

// The composer's paste handler: queues the event's image files and starts
// handling them unless that already runs.
void receive_pasted_images(rx::Event& event, const std::shared_ptr<PasteQueue>& queue, const MediaSectionInput& in);

}  // namespace tv
