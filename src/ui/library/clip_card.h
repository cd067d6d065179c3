#pragma once
// The card of one clip in both clip lists: cover, export badge, selection
// checkbox, star, delete button, title and length. A click on the body opens
// the clip in the editor, or changes the selection while one exists; the
// checkbox, star and delete button act on the clip without opening it.

#include <memory>
#include <string>
#include <vector>

#include "clips/clip_record.h"
#include "ui/library/clip_record_cache.h"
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
  std::vector<std::string> ids() const;
};
std::shared_ptr<VisibleClipIds> visible_clip_ids_holder(const RootCells& cells);

struct ClipCardProps {
  const RootCells* cells = nullptr;
  // The listing hands an unchanged clip on as the same object and never
  // changes one in place: the card compares it by identity.
  std::shared_ptr<const Clip> clip;
  std::string video_path;  // the parent video's file; empty when none was found
  bool has_exports = false;
  bool selected = false;
  bool favorite = false;
  std::shared_ptr<VisibleClipIds> visible;
  std::int64_t cover_version = 0;  // ListedClip's
  bool operator==(const ClipCardProps&) const = default;
};
rx::El ClipCard(rx::Cx& cx, const ClipCardProps& props);

// Opening a clip: the player is told of the click, the clip's window and its
// video (in that order), clip.json's time moves to now off the window's
// thread, then the editor opens it.
void open_clip_in_editor(const RootCells& cells, const Clip& clip, const std::string& video_path);

}  // namespace tv
