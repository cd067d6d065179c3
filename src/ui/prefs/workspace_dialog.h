#pragma once
// The small modal that names a new workspace or renames one. The root mounts
// it once, for good; it shows itself while its request is not Closed and
// closes itself by putting Closed back.

#include <string>

#include "reactive/callback.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

// Closed, create a workspace, or rename the workspace `id` now called `name`.
struct WorkspaceDialogRequest {
  enum class Kind { Closed, Create, Rename } kind = Kind::Closed;
  std::string id;
  std::string name;
  bool operator==(const WorkspaceDialogRequest&) const = default;
};

struct WorkspaceDialogProps {
  rx::Signal<WorkspaceDialogRequest> request;
  // Called once a new workspace is current, just before the dialog closes.
  // Not compared: the root makes a new one each render, doing the same thing.
  rx::Callback<void()> on_created;
  // Registers a new workspace with the backend in the background.
  rx::Callback<void(std::string)> register_workspace;
  bool operator==(const WorkspaceDialogProps& o) const {
    return request == o.request && register_workspace == o.register_workspace;
  }
};
rx::El WorkspaceDialog(rx::Cx& cx, const WorkspaceDialogProps& props);

}  // namespace tv
