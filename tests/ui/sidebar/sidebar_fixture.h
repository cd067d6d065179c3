/*
 * Lets tests mount the sidebar without the real root. The component turns a FakeRoot into
 * SidebarInputs on each render, feeds them to the state hook and passes both to the pane. A test
 * drives it by setting signals or plain fields, then reads the cells and the log. The callbacks
 * point back into the FakeRoot, so it must stay in place and outlive the host that renders it.
 */
#pragma once
// A root stand-in for the sidebar: the cells it reads and writes, the
// actions on the root's own cells written into one log (so order shows), and
// a component that calls the sidebar's hooks and renders it as the root does.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/session.h"
#include "reactive/headless/headless_host.h"
#include "reactive/reactive.h"
#include "support/testsupport.h"
#include "ui/sidebar/sidebar.h"

namespace tv::sidebar_test {

struct FakeRoot {
  rx::Signal<std::uint8_t> view{std::uint8_t{9}};
  rx::Signal<std::uint32_t> width{std::uint32_t{200}};
  rx::Signal<UpcomingCounts> upcoming{UpcomingCounts{}};
  rx::Signal<std::optional<Manifest>> update{std::nullopt};
  rx::Signal<bool> prefs{false};
  rx::Signal<bool> device{false};
  rx::Signal<std::optional<std::uint64_t>> local{std::nullopt};
  rx::Signal<std::optional<Session>> session{std::nullopt};
  rx::Signal<std::uint64_t> workspace_changed{std::uint64_t{0}};
  // These are plain fields, not signals: changing one wakes nobody. The sidebar sees the new value
  // the next time it calls the matching input.
  bool clip_open = false;
  bool video_open = false;
  std::uint64_t playback_epoch = 0;
  std::vector<std::string> log;
  std::vector<std::string> downloads;
  std::uint8_t phase = 0;
  // A test that wants other hooks replaces these before mounting.
  UpdateHooks hooks = default_update_hooks();

  SidebarInputs inputs() {
    SidebarInputs in;
    in.current_view = view;
    in.sidebar_width = width;
    // The signal handle is captured by value, and the read happens when the sidebar calls this,
    // not when the inputs are built.
    in.upcoming_counts = [u = upcoming] { return u.read(); };
    in.available_update = update;
    in.show_preferences = prefs;
    in.show_device_usage = device;
    in.local_usage_bytes = local;
    in.session = session;
    in.workspace_changed = workspace_changed;
    in.clip_open = [this] { return clip_open; };
    in.close_clip = [this] {
      clip_open = false;
      log.push_back("close clip");
    };
    in.close_video = [this] {
      video_open = false;
      log.push_back("close video");
    };
    in.release_playback = [this] {
      ++playback_epoch;
      log.push_back("release");
    };
    in.read_progress = [] {};
    in.running_downloads = [this] { return downloads; };
    in.sync_phase = [this] { return phase; };
    return in;
  }
};

struct HostProps {
  // Props compare by pointer, so the same root counts as unchanged props whatever its cells hold.
  FakeRoot* root;
  bool operator==(const HostProps&) const = default;
};

inline rx::El SidebarRoot(rx::Cx& cx, const HostProps& p) {
  SidebarInputs in = p.root->inputs();
  auto state = use_sidebar_state(cx, in, p.root->hooks);
  return sidebar_pane(in, *state);
}

inline void mount(rx::headless::HeadlessHost& host, FakeRoot& root) {
  host.mount(rx::component(SidebarRoot, HostProps{&root}, "SidebarRoot"));
}

}  // namespace tv::sidebar_test
