/*
 * Hands out the inner markup of four icons; three are built on the first call and kept for the
 * life of the program, so later calls return the same text.
 */
#include "ui/editor/template/style_icons.h"

#include "ui/widgets/icons.h"

namespace tv::style_icons {

const rx::SharedText& reset_arrow() {
  static const rx::SharedText icon = icons::stroked(
      14, "2", "<polyline points=\"1 4 1 10 7 10\"/><path d=\"M3.51 15a9 9 0 1 0 2.13-9.36L1 10\"/>");
  return icon;
}

// Forwards to the shared icon set instead of keeping markup of its own here.
const rx::SharedText& pencil() { return icons::pencil(); }

const rx::SharedText& trash() {
  static const rx::SharedText icon = icons::stroked(
      16, "2",
      "<path d=\"M3 6h18\"/><path d=\"M19 6v14a2 2 0 0 1-2 2H7a2 2 0 0 1-2-2V6\"/>"
      "<path d=\"M8 6V4a2 2 0 0 1 2-2h4a2 2 0 0 1 2 2v2\"/>"
      "<line x1=\"10\" y1=\"11\" x2=\"10\" y2=\"17\"/><line x1=\"14\" y1=\"11\" x2=\"14\" y2=\"17\"/>");
  return icon;
}

const rx::SharedText& back_chevron() {
  static const rx::SharedText icon = icons::stroked(14, "2", "<polyline points=\"15 18 9 12 15 6\"/>");
  return icon;
}

}  // namespace tv::style_icons
