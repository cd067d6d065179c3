/*
 * Draws the two dialogs that attach images or one video from the local library. Both work alike:
 * list_when_open fills a listing signal from the pool while the dialog is shown, clicks on tiles
 * change a selection signal, and the confirm button passes the selection to on_pick and then
 * closes. picker_card gives both the same frame. Closing clears the selection, and the effect
 * drops the listing, so each opening starts afresh.
 */
#include "ui/social/composer/library_pickers.h"

#include <fmt/format.h>

#include <algorithm>
#include <optional>
#include <utility>

#include "reactive/async/blocking.h"
#include "reactive/reactive.h"
#include "ui/common/stop_propagation.h"

namespace tv {

using rx::El;
using rx::el;
using rx::Event;

namespace {

// Lists on the pool as the dialog opens; a listing that ends after it closed
// is dropped.
template <class T, class List>
void list_when_open(rx::Cx& cx, const rx::Signal<bool>& show, const rx::Signal<std::optional<T>>& listing,
                    List list) {
  const rx::Handle self = cx.handle();
  // Only show is followed. The listing is peeked, so that writing it does not run the effect
  // again.
  cx.effect([self, show, listing, list] {
    if (!show.read()) {
      // The old list is dropped on closing, so the next opening does not show outdated files while
      // the new listing runs.
      if (listing.peek()) listing.set(std::nullopt);
      return;
    }
    // The coroutine takes its values as parameters and captures nothing. Parameters are copied
    // into its frame, whereas captures would live in the temporary lambda, which is gone once the
    // task suspends.
    self.spawn([](rx::Signal<bool> show, rx::Signal<std::optional<T>> listing, List list) -> rx::Task<void> {
      auto job = rx::run_blocking(list);
      auto joined = co_await job;
      if (!show.peek()) co_return;
      // A job that failed counts as an empty listing, so the dialog shows its empty text instead
      // of a blank body.
      listing.set(joined.ok() ? std::move(joined).value() : T{});
    }(show, listing, list));
  });
}

El picker_card(const char* title, El body, El count, El confirm, std::function<void()> close) {
  return el("div").cls("confirm-backdrop").on("click", [close](Event&) { close(); }).children(
      el("div").cls("library-picker-card").on("click", stop_propagation_handler).children(
          el("div").cls("library-picker-title").text(title), std::move(body),
          el("div").cls("library-picker-footer").children(
              std::move(count),
              el("div").cls("library-picker-actions").children(
                  el("button").cls("ghost").text("Cancel").on("click", [close](Event&) { close(); }),
                  std::move(confirm)))));
}

}  // namespace

std::string library_pick_count(std::size_t selected, std::size_t remaining) {
  // A full composer comes first, whatever is selected. Otherwise 0 selected with 4 remaining gives
  // "Pick up to 4." and 2 selected gives "2 of 4 selected".
  if (remaining == 0) return "Composer is full — remove an image to attach more.";
  if (selected == 0) return fmt::format("Pick up to {}.", remaining);
  return fmt::format("{} of {} selected", selected, remaining);
}

El LibraryPickerModal(rx::Cx& cx, const LibraryPickerProps& p) {
  auto selection = cx.signal<std::vector<std::filesystem::path>>({});
  auto listing = cx.signal<std::optional<std::vector<LibraryImage>>>(std::nullopt);
  // Has to stay above the return for a closed dialog, because it is this effect that notices the
  // opening.
  list_when_open(cx, p.show, listing, [services = p.services] { return services->list_images(); });
  if (!p.show.read()) return {};

  auto close = [selection, show = p.show] {
    selection.set({});
    show.set(false);
  };
  const std::vector<std::filesystem::path>& picked = selection.read();
  El body;
  // Until the listing has arrived the body stays an empty element, which keeps "still loading"
  // apart from "library is empty".
  if (const auto& images = listing.read()) {
    if (images->empty()) {
      body = el("div").cls("library-picker-empty").text(
          "Your library is empty. Import images from the Images pane first.");
    } else {
      std::vector<El> tiles;
      tiles.reserve(images->size());
      for (const LibraryImage& image : *images) {
        const fs::path image_path = image.path;
        const bool taken = std::ranges::find(p.attached, image_path) != p.attached.end();
        const auto at = std::ranges::find(picked, image_path);
        const bool selected = at != picked.end();
        std::string cls = "library-picker-tile";
        if (selected) cls += " selected";
        if (taken) cls += " taken";
        El tile = el("div").cls(cls).key(image.path)
                      .attr("title", taken ? fmt::format("{} — already attached", image.file_name) : image.file_name)
                      .children(el("img").attr("src", image.thumb_url.value_or(image.url)).attr("alt", image.file_name));
        // The badge shows the place in the order of picking, counted from 1. After picking C and
        // then A, C shows 1 and A shows 2; unpicking C turns A into 1.
        if (selected)
          tile.child(el("span").cls("library-picker-badge").text(std::to_string(at - picked.begin() + 1)));
        // An image already attached gets no click handler, so it cannot be picked again.
        if (!taken)
          tile.on("click", [selection, path = image_path, remaining = p.remaining](Event&) {
            auto list = selection.write();
            // If something was erased, the click was on a picked image and has unpicked it.
            // Otherwise the image is added only while there is room: with 2 remaining, a third
            // pick changes nothing until one is taken back.
            if (std::erase(*list, path) > 0) return;
            if (list->size() < remaining) list->push_back(path);
          });
        tiles.push_back(std::move(tile));
      }
      body = el("div").cls("library-picker-grid").children_list(std::move(tiles));
    }
  }
  const std::size_t n = picked.size();
  El confirm = el("button").cls("primary").flag("disabled", n == 0 || p.remaining == 0)
                   .text(n == 0 ? std::string("Add") : fmt::format("Add {}", n))
                   .on("click", [selection, close, on_pick = p.on_pick](Event&) {
                     if (selection.peek().empty()) return;
                     // The pick is handed over before close, which empties the selection. The
                     // paths go out in the order they were picked.
                     on_pick(selection.peek());
                     close();
                   });
  return picker_card("Add images from your library", std::move(body),
                     el("span").cls("library-picker-count").text(library_pick_count(n, p.remaining)),
                     std::move(confirm), close);
}

El LibraryVideoPickerModal(rx::Cx& cx, const LibraryVideoPickerProps& p) {
  auto selection = cx.signal<std::optional<std::filesystem::path>>(std::nullopt);
  auto listing = cx.signal<std::optional<std::vector<LibraryVideo>>>(std::nullopt);
  list_when_open(cx, p.show, listing, [services = p.services] { return services->list_local_videos(); });
  if (!p.show.read()) return {};

  auto close = [selection, show = p.show] {
    selection.set(std::nullopt);
    show.set(false);
  };
  const std::optional<std::filesystem::path>& picked = selection.read();
  El body;
  if (const auto& videos = listing.read()) {
    if (videos->empty()) {
      body = el("div").cls("library-picker-empty").text("No locally available videos. Import a video first.");
    } else {
      std::vector<El> tiles;
      for (const LibraryVideo& video : *videos) {
        // The selection holds at most one path, so picking another video moves the mark instead of
        // adding a second.
        const bool selected = picked == video.path;
        El tile = el("div").cls(selected ? "library-picker-tile selected" : "library-picker-tile")
                      .key(video.path.string()).attr("title", video.title);
        tile.child(video.cover_url ? el("img").attr("src", *video.cover_url).attr("alt", video.title)
                                   : el("div").cls("library-picker-no-thumb").text("🎬"));
        if (selected) tile.child(el("span").cls("library-picker-badge").text("✓"));
        tile.on("click", [selection, path = video.path](Event&) {
          // A click on the selected video clears the choice, and one on any other replaces it.
          if (selection.peek() == path)
            selection.set(std::nullopt);
          else
            selection.set(path);
        });
        tiles.push_back(std::move(tile));
      }
      body = el("div").cls("library-picker-grid").children_list(std::move(tiles));
    }
  }
  El confirm = el("button").cls("primary").flag("disabled", !picked).text("Attach").on(
      "click", [selection, close, on_pick = p.on_pick](Event&) {
        // A copy is taken, so the path does not depend on the signal that close resets.
        const auto path = selection.peek();
        if (!path) return;
        on_pick(*path);
        close();
      });
  return picker_card("Attach video from library", std::move(body),
                     el("span").cls("library-picker-count").text(picked ? "1 video selected" : "Select a video."),
                     std::move(confirm), close);
}

}  // namespace tv
