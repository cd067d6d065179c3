#pragma once
// The root's cells, hooks and frame as the window draws them, without App's
// window set-up (menu, deep links, token refresh): what page tests mount to
// see a screen in its real place. `root_frame_cells` points at the cells once
// the first render has made them.

#include "reactive/reactive.h"
#include "ui/root/app.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"
#include "ui/root/stylesheet.h"

namespace tv {

inline RootCells* root_frame_cells = nullptr;

inline rx::El RootFrame(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, real_root_cell_sources());
  root_frame_cells = &c;
  cx.on_unmount([] { root_frame_cells = nullptr; });
  const RootHooks hooks = use_root_hooks(cx, c);
  static const RootPanes panes = default_root_panes();
  return rx::frag(rx::style_el(global_stylesheet()),
                  root_content(c, hooks, panes, real_restore_source()));
}

}  // namespace tv
