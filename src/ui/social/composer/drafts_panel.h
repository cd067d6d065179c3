#pragma once
// The saved drafts of the workspace, one row each with a short preview, the
// time of its last change and a note on its media. The Posts page owns what
// Open and Delete do; the panel only reports the chosen draft. With no
// drafts it draws nothing.

#include <string>
#include <vector>

#include "app/social/drafts.h"
#include "reactive/callback.h"
#include "reactive/cx.h"
#include "reactive/element.h"
#include "reactive/signal.h"
#include "ui/social/composer/post_seeds.h"

namespace tv {

struct DraftsPanelProps {
  rx::Signal<std::vector<Draft>> drafts;
  rx::Callback<void(DraftToOpen)> on_open;
  rx::Callback<void(std::string)> on_delete;
  bool operator==(const DraftsPanelProps&) const = default;
};
rx::El DraftsPanel(rx::Cx& cx, const DraftsPanelProps& props);

// What the composer continues from: the draft's id, account, text and
// images (its video and times stay behind).
DraftToOpen draft_seed(const Draft& draft);

// The row's preview: the first 80 characters, "…" when more follow.
std::string draft_preview(const std::string& text);
// "3 images", "1 image", "video" or "" (images win over a video).
std::string draft_media_chip(const Draft& draft);

}  // namespace tv
