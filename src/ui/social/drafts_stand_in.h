#pragma once
// The Posts page's list of saved drafts until the composer's own drafts panel
// arrives: the same properties and the same markup ("drafts-panel", a
// "Drafts" header with its count, one row per draft with "Open" and a delete
// button titled "Delete draft"), so that swapping it out changes one line.
// With no drafts it draws nothing.

#include <string>
#include <vector>

#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/root/cell_types.h"
#include "app/social/drafts.h"

namespace tv {

struct DraftsStandInProps {
  rx::Signal<std::vector<Draft>> drafts;
  rx::Callback<void(DraftToOpen)> on_open;
  rx::Callback<void(std::string)> on_delete;
  bool operator==(const DraftsStandInProps&) const = default;
};
rx::El DraftsStandIn(rx::Cx& cx, const DraftsStandInProps& props);

// What the composer starts from: the draft's id, account, text and images
// (its video and timestamps stay behind).
DraftToOpen draft_seed(const Draft& draft);

}  // namespace tv
