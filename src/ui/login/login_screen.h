#pragma once
// What a signed-out user sees: an address field that asks the backend for a
// magic sign-in link, and a button that opens the Google sign-in page in the
// browser. Both end outside the screen, in a tessarvolde:// deep link.

#include "reactive/element.h"

namespace tv {

rx::El LoginScreen(rx::Cx& cx);

}  // namespace tv
