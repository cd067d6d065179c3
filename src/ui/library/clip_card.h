#pragma once
// The card of one clip in both clip lists: cover, export badge, selection
// checkbox, star, delete button, title and length. A click on the body opens
// the clip in the editor, or changes the selection while one exists; the
// checkbox, star and delete button act on the clip without opening it.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "clips/clip_record.h"
#include "ui/library/clip_record_cache.h"
#include "ui/library/item_selection.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

// The shown clips in display order, for Shift ranges. One holder per root,
// pointed at the list's shown clips whenever they change, so a card's props
// stay equal while the card itself does not change. The uuids are gathered
// only when a range asks for them: ten thousand copies a keystroke would be
// most of its cost.
struct VisibleClipIds {
  std::shared_ptr<const std::vector<ListedClip>> shown;
  // The pane's keys of `shown` when it has them (they know whether uuids
  // repeat in the whole listing); `keys()` makes others when they are not
  // `shown`'s.
  std::shared_ptr<const ShownKeys> pane_keys;
  std::vector<std::string> ids() const;
  // `shown` for a selection's run, the same object while `shown` is.
  std::shared_ptr<const ShownKeys> keys() const;

 private:
  mutable std::shared_ptr<const ShownKeys> made_;
};
std::shared_ptr<VisibleClipIds> visible_clip_ids_holder(const RootCells& cells);

// Shown clips as a selection's run reads them: by uuid. With `listing` (the
// clips `shown` was filtered from), whether a uuid repeats is asked of the
// listing once, whatever order or filter shows it.
class ShownClipKeys final : public ShownKeys {
 public:
  struct ListingUuids {
    ListedClips listing;
    mutable std::optional<bool> repeat;
  };
  explicit ShownClipKeys(std::shared_ptr<const std::vector<ListedClip>> shown,
                         std::shared_ptr<const ListingUuids> listing = nullptr)
      : shown_(std::move(shown)), listing_(std::move(listing)) {}
  std::size_t size() const override { return shown_->size(); }
  const std::string& key(std::size_t i) const override { return (*shown_)[i].clip->uuid; }
  const void* id() const override { return shown_.get(); }
  bool may_repeat() const override;

 private:
  std::shared_ptr<const std::vector<ListedClip>> shown_;
  std::shared_ptr<const ListingUuids> listing_;
};

struct ClipCardProps {
  const RootCells* cells = nullptr;
  // The listing hands an unchanged clip on as the same object and never
  // changes one in place: the card compares it by identity.
  std::shared_ptr<const Clip> clip;
  std::string video_path;  // the parent video's file; empty when none was found
  bool has_exports = false;
  bool favorite = false;
  std::shared_ptr<VisibleClipIds> visible;
  std::int64_t cover_version = 0;  // ListedClip's
  std::int64_t length_ms = 0;      // ListedClip's: the length Trim and the exports have
  // The list the card was made from and its place there: the card reads
  // the selection itself, so that a change of the selection renders the
  // cards alone, and by its place reads a run over that list without a
  // lookup. Not compared: a card moved by a new order is the same card,
  // and its old place still tells truly where it stood in that list (held
  // here, so that no other list takes its address).
  std::shared_ptr<const void> list;
  std::size_t at = 0;
  bool operator==(const ClipCardProps& o) const {
    return cells == o.cells && clip == o.clip && video_path == o.video_path &&
           has_exports == o.has_exports && favorite == o.favorite && visible == o.visible &&
           cover_version == o.cover_version && length_ms == o.length_ms;
  }
};
rx::El ClipCard(rx::Cx& cx, const ClipCardProps& props);

// Opening a clip: the player is told of the click, the clip's window and its
// video (in that order), clip.json's time moves to now off the window's
// thread, then the editor opens it.
void open_clip_in_editor(const RootCells& cells, const Clip& clip, const std::string& video_path);

}  // namespace tv
