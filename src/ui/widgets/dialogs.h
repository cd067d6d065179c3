#pragma once
// The two modal cards every screen uses: a confirmation and a one-line
// prompt. Both are presentational: the parent renders them while its own
// state says so and closes them in its handlers; a dialog never closes
// itself. A click on the backdrop cancels; clicks inside the card stop there.

#include <string>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

struct ConfirmDialogProps {
  std::string title;
  std::string message;
  std::string confirm_label;
  std::string cancel_label;
  bool danger = false;
  rx::Callback<void()> on_cancel;  // the backdrop and the cancel button
  rx::Callback<void()> on_confirm;
  bool operator==(const ConfirmDialogProps&) const = default;
};
rx::El ConfirmDialog(rx::Cx& cx, const ConfirmDialogProps& props);

struct PromptDialogProps {
  std::string title;
  std::string placeholder;
  std::string confirm_label;
  std::string cancel_label;
  rx::Callback<void()> on_cancel;
  rx::Callback<void(std::string)> on_confirm;  // the text, trimmed, never blank
  bool operator==(const PromptDialogProps&) const = default;
};
rx::El PromptDialog(rx::Cx& cx, const PromptDialogProps& props);

}  // namespace tv
