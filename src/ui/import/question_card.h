#pragma once
// The card a background job's question is shown in: a backdrop whose click
// dismisses the question, and a card (clicks inside stay there) with the
// title, the message, the question's own controls and its buttons.

#include <string>
#include <vector>

#include "reactive/callback.h"
#include "reactive/element.h"

namespace tv {

rx::El question_card(const std::string& title, const std::string& message,
                     std::vector<rx::El> controls, std::vector<rx::El> buttons,
                     const rx::Callback<void()>& on_dismiss);

}  // namespace tv
