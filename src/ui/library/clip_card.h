#pragma once
// The smallest clip card the clips of one video need until the clip list's
// own card lands: the title (or the clip's text), the duration, a star, the
// selection checkbox with Shift ranges over the shown clips, a delete button
// and a click that opens the clip in the editor.

#include <memory>
#include <string>
#include <vector>

#include "clips/clip_record.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "ui/root/root_cells.h"

namespace tv {

struct ClipCardProps {
  Clip clip;
  std::string video_uuid;
  const RootCells* cells = nullptr;
  std::shared_ptr<const std::vector<std::string>> shown_uuids;
  bool operator==(const ClipCardProps&) const = default;
};
rx::El ClipCard(rx::Cx& cx, const ClipCardProps& props);

}  // namespace tv
