#pragma once
// Where the shared widgets and the sidebar mount in the root, and what the
// root hands them. Each widget's own folder declares and defines it.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "clips/clip_record.h"
#include "reactive/callback.h"
#include "reactive/element.h"
#include "ui/home/home_clip_card.h"
#include "ui/root/root_cells.h"
#include "ui/sidebar/sidebar.h"
#include "ui/widgets/chrome.h"
#include "ui/widgets/copy_widgets.h"
#include "ui/widgets/dialogs.h"

namespace tv::rx {
class Cx;
}

namespace tv {

// ---- Sidebar and widgets ------------------------------------------------------
// Declared by their own folders; the root maps its cells onto the sidebar's
// inputs here.
SidebarInputs sidebar_inputs(const RootCells& cells);

}  // namespace tv
