#pragma once
// "Past renders": every export of the clip other than its formats' newest,
// newest first, with what can still be done with each.

#include <string>
#include <vector>

#include "reactive/callback.h"
#include "reactive/element.h"
#include "ui/editor/share/share_model.h"

namespace tv::share {

struct PastRenderActions {
  rx::Callback<void(std::string)> reveal;
  rx::Callback<void(ExportFormat, std::string)> save_copy;
  rx::Callback<void(std::string)> publish_x;
  rx::Callback<void(std::string)> publish_zernio;
  rx::Callback<void(std::string)> remove;
};

// Nothing at all without rows.
rx::El past_renders_list(const std::vector<PastRender>& rows, const PastRenderActions& actions);

}  // namespace tv::share
