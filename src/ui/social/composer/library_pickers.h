#pragma once
// The composer's two library dialogs: images picked in order up to the places
// left, and one local video. Each only collects a choice for the composer's
// handler and renders nothing while closed. The library is listed on the pool
// each time a dialog opens, not while it renders.

#include <cstddef>
#include <filesystem>
#include <memory>
#include <vector>

#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/social/composer/composer_state.h"

namespace tv {

struct LibraryPickerProps {
  std::vector<std::filesystem::path> attached;  // offered, but not again
  rx::Signal<bool> show;
  rx::Callback<void(std::vector<std::filesystem::path>)> on_pick;  // in pick order
  std::size_t remaining = 0;  // images the composer still takes
  std::shared_ptr<const ComposerServices> services;
  bool operator==(const LibraryPickerProps&) const = default;
};
rx::El LibraryPickerModal(rx::Cx& cx, const LibraryPickerProps& props);

struct LibraryVideoPickerProps {
  rx::Signal<bool> show;
  rx::Callback<void(std::filesystem::path)> on_pick;
  std::shared_ptr<const ComposerServices> services;
  bool operator==(const LibraryVideoPickerProps&) const = default;
};
rx::El LibraryVideoPickerModal(rx::Cx& cx, const LibraryVideoPickerProps& props);

// The image picker's count line for `selected` of `remaining`.
std::string library_pick_count(std::size_t selected, std::size_t remaining);

}  // namespace tv
