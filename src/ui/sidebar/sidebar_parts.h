#pragma once
// The pieces sidebar_pane puts together, one file each.

#include <cstdint>

#include "reactive/element.h"
#include "ui/sidebar/sidebar.h"

namespace tv {

// An icon in the rows' common frame.
rx::SharedText sidebar_icon(const char* shapes);

rx::El nav_item(const SidebarInputs& in, std::uint8_t view);
rx::El upcoming_item(const SidebarInputs& in);
rx::El sidebar_section(const char* title);

rx::El workspace_header(const SidebarInputs& in, SidebarState& state);

rx::El imports_pill(const SidebarInputs& in, SidebarState& state);
rx::El update_pill(const SidebarInputs& in, SidebarState& state);
rx::El sidebar_footer(const SidebarInputs& in, SidebarState& state);

rx::El resize_handle(const SidebarInputs& in, SidebarState& state);

}  // namespace tv
