#pragma once
// The question a link download asks when it finds a live broadcast: how much
// of it to capture. The dialog is always mounted and draws nothing while no
// question waits; its chosen length stays between questions, so a second
// broadcast starts with the previous choice.

#include <optional>

#include "clips/import/link_import_cells.h"
#include "media/import/import_events.h"
#include "reactive/element.h"
#include "reactive/signal.h"

namespace tv {

struct LiveDurationDialogProps {
  rx::Signal<std::optional<LiveDurationPrompt>> prompt;
  bool operator==(const LiveDurationDialogProps&) const = default;
};
rx::El LiveDurationDialog(rx::Cx& cx, const LiveDurationDialogProps& props);

// Takes the waiting question out of `prompt` (the dialog empties) and wakes
// its download with `minutes` (nothing: what has been published so far).
// Without a waiting question, or once its reply was used, it does nothing.
void answer_live_duration(const rx::Signal<std::optional<LiveDurationPrompt>>& prompt,
                          LiveMinutes minutes);

}  // namespace tv
