/*
 * Mounts the root frame on a headless host and lets a test steer it through one shared state.
 * SetUp publishes that state through a global before anything is mounted; the component reads it
 * when it renders and hands back the address of its cells. Sources, panes and the automation flag
 * are therefore set before mounting, while the restore values are read through callbacks and may
 * change later.
 */
#pragma once
// The root's frame mounted headlessly: its cells from fixed sources, its real
// hooks, the frame drawn from the panes a test chooses, on a virtual clock.

#include <gtest/gtest.h>

#include "app/session.h"
#include "app/update/available_update.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/root/automation_triggers.h"
#include "ui/root/layout.h"
#include "ui/root/root_cells.h"
#include "ui/root/root_hooks.h"

namespace tv {

using rx::headless::HeadlessHost;

struct HarnessState {
  RootCellSources sources;
  RootPanes panes = default_root_panes();
  bool restoring = false;
  std::pair<std::uint64_t, std::uint64_t> progress{0, 0};
  // Null until the first render, so cells() may be called only after mount().
  RootCells* cells = nullptr;
  int first_renders = 0;
  bool automation = false;
};
inline HarnessState* g = nullptr;

inline rx::El Harness(rx::Cx& cx) {
  RootCells& c = use_root_cells(cx, g->sources);
  g->cells = &c;
  const RootHooks hooks = use_root_hooks(cx, c);
  use_automation_triggers(cx, c, g->automation);
  return root_content(c, hooks, g->panes,
                      RestoreSource{[] { return g->restoring; }, [] { return g->progress; }});
}

// The lambdas copy the session and the width, so the sources stay usable after the arguments are
// gone.
inline RootCellSources fixed_sources(std::optional<Session> session, std::optional<std::uint32_t> width) {
  RootCellSources s;
  s.session = [session] { return session; };
  s.saved_sidebar_width = [width] { return width; };
  s.favorites = [] { return Favorites{}; };
  s.video_collections = [] { return std::vector<Collection>{}; };
  s.image_collections = [] { return std::vector<Collection>{}; };
  s.x_drafts = [] { return std::vector<Draft>{}; };
  return s;
}

class RootHarnessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state_.sources = fixed_sources(Session{"dev", "ref", "a@b.c", std::nullopt, std::nullopt}, {});
    g = &state_;
  }
  void TearDown() override {
    // The component and its restore callbacks read g, so the tree must be gone before g becomes
    // null.
    host_.runtime().unmount_all();
    g = nullptr;
    // A find a test made stays in the process-wide store for the next root.
    forget_available_update();
  }
  void mount() { host_.mount(rx::component(Harness, "Harness")); }
  RootCells& cells() { return *state_.cells; }
  std::string text(std::string_view sel) { return rx::headless::text_content(host_.get(sel)); }

  // Declared first, so it is in place before the host is built and is destroyed last.
  testsupport::TempHome home_;
  testsupport::DiagCapture diag_;
  HarnessState state_;
  HeadlessHost host_;
};

}  // namespace tv
