/*
 * Builds the workspace dropdown at the top of the sidebar and carries out what is picked in it.
 * workspace_header lists the known workspaces under their display names and hands a choice to
 * on_workspace_pick, which either opens the preferences or switches the workspace and then resets
 * what was open.
 */
#include "app/workspaces.h"
#include "base/log.h"
#include "base/unicode.h"
#include "reactive/reactive.h"
#include "ui/sidebar/sidebar.h"
#include "ui/sidebar/sidebar_parts.h"
#include "ui/widgets/dropdown_flat.h"
#include "ui/workspace_epoch.h"

namespace tv {

using rx::El;
using rx::el;

namespace {
// Shares the dropdown's values with the workspace ids, so on_workspace_pick tests for it before it
// treats a value as an id.
constexpr const char* kSettingsValue = "__settings__";
}

std::string workspace_avatar_text(const std::string& display_name) {
  if (display_name.empty()) return "?";
  // Decoded first so that a character of several bytes stays whole: "école" gives "É", not half a
  // letter.
  const std::u32string chars = base::text::decode(display_name);
  return base::text::to_upper(base::text::encode(chars.front()));
}

std::string workspace_display_name(const std::string& id) {
  std::string name = read_workspace_name(id);
  // The trim only decides whether the name is blank; a name with spaces around it is returned as
  // stored.
  if (base::text::trim(name).empty()) return id;
  return name;
}

void on_workspace_pick(const SidebarInputs& in, const std::string& current_id,
                       const std::string& value) {
  if (value == kSettingsValue) {
    in.show_preferences.set(true);
    return;
  }
  if (value == current_id) return;
  // The reset below runs only after the switch succeeded; on a failure the clip, the video and the
  // view stay as they were.
  if (auto st = set_current_workspace(value); !st) {
    base::diag("workspace", "switch failed: {}", st.error().chain());
    return;
  }
  bump_workspace_epoch();
  // Whether or not anything was playing.
  if (in.release_playback) in.release_playback();
  if (in.close_clip) in.close_clip();
  if (in.close_video) in.close_video();
  in.current_view.set(sidebar_view::kVideos);
}

El workspace_header(const SidebarInputs& in, SidebarState& state) {
  // Read only to render again after a workspace change and every second,
  // so folders made elsewhere appear without a message.
  in.workspace_changed.read();
  state.switcher_tick.read();
  const std::string current = current_workspace_id();
  DropdownFlatProps dd;
  dd.value = current;
  std::string current_name;
  for (const std::string& id : known_workspace_ids()) {
    std::string name = workspace_display_name(id);
    // Copied before the move below empties it. When the current id is not among the known ones
    // this stays empty, and the avatar shows "?".
    if (id == current && current_name.empty()) current_name = name;
    dd.options.push_back({id, std::move(name), false});
  }
  dd.options.push_back({kSettingsValue, "Settings…", false});
  dd.width = "100%";
  dd.on_change = rx::Callback<void(std::string)>::of(
      [in, current](std::string value) { on_workspace_pick(in, current, value); });
  return el("div")
      .cls("workspace-switcher-header")
      .children(el("div").cls("workspace-avatar").text(workspace_avatar_text(current_name)),
                el("div").cls("workspace-switcher-header-body").child(
                    el("div").cls("workspace-switcher").child(
                        rx::component(DropdownFlat, std::move(dd), "WorkspaceSwitcher"))));
}

}  // namespace tv
